#pragma once
// The certificate a MySQL server presents, read without logging in: the greeting read, TLS asked
// for as a client asks for it, the handshake made, the certificate taken and the connection
// closed. No account name, password or statement is sent. A connection that must be encrypted
// checks the certificate first (its fingerprint pinned by IT, or only that there is one) and then
// binds its own handshake to that same certificate; the settings tool prints the fingerprint.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct ServerCertificate
{
    QByteArray der;       // the certificate as the server sent it; empty when none was read
    bool reached = false; // the connection to the server was made
    bool greeted = false; // the server greeted it (not: an error, or silence)
    bool offered = false; // the server's greeting offers TLS
    QString error;        // why no certificate was read, in the words of the layer that failed
    QString protocol;     // of the handshake made ("TLSv1.3")

    // Lower-case hexadecimal digits.
    QByteArray sha256() const;
    QByteArray sha1() const;
};

// timeoutMs bounds each step: the connect, the greeting, the handshake. caFile: when given, the
// handshake succeeds only for a certificate that chains to one of its CA certificates and names
// the host.
ServerCertificate fetchServerCertificate(const QString& host, quint16 port, int timeoutMs,
                                         const QString& caFile = QString());

// The few pieces of the MySQL protocol read here, which the tests' relays read too.
namespace MySqlPacket {
constexpr quint32 ClientSsl = 0x800; // the capability flag of TLS
// The payload's length a packet's four-byte header gives.
qint64 payloadLength(const QByteArray& header);
// Where a greeting's payload (protocol 10) holds its two bytes of capability flags, after the
// version's text, the connection id, the first part of the scramble and a filler byte; -1 when
// the payload is no such greeting.
qsizetype capabilitiesAt(const QByteArray& greeting);
} // namespace MySqlPacket

// A SHA-256 fingerprint as IT may give it ("4C:BF:DF:...", "4cbfdf...", blanks between), as 64
// lower-case hexadecimal digits; empty when the text is not one.
QByteArray normalizedSha256(const QString& text);
// The fingerprint as tools print it: upper case, the bytes joined by colons.
QString printedFingerprint(const QByteArray& hex);
