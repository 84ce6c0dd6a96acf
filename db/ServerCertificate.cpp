/*
 * Connects to a MySQL server over plain TCP, reads its greeting and sends the protocol's request
 * to switch to TLS. It then completes the handshake and keeps the certificate the server presented
 * and the TLS version; no login is sent. reached, greeted and offered record how far it got, and
 * error says why it stopped. normalizedSha256 and printedFingerprint convert between a fingerprint
 * as a person types or reads it and the lowercase hex that sha256 gives.
 */
#include "db/ServerCertificate.h"

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QStringList>
#include <QtEndian>
#include <cctype>
#include <optional>

namespace {

// Capability flags of the MySQL protocol.
constexpr quint32 ClientLongPassword = 0x1;
constexpr quint32 ClientProtocol41 = 0x200;
using MySqlPacket::ClientSsl;
constexpr quint32 ClientSecureConnection = 0x8000;

// One packet's payload; empty on a time-out or a closed connection.
QByteArray readPacket(QSslSocket& socket, int timeoutMs)
{
    // Waits for the four-byte header, then for the whole payload the header announces, and only
    // then drops the header with its sequence number; a wait that runs out returns an empty array.
    while (socket.bytesAvailable() < 4)
        if (!socket.waitForReadyRead(timeoutMs))
            return {};
    const qint64 length = MySqlPacket::payloadLength(socket.peek(4));
    while (socket.bytesAvailable() < 4 + length)
        if (!socket.waitForReadyRead(timeoutMs))
            return {};
    socket.read(4);
    return socket.read(length);
}

// The capability flags of a greeting.
std::optional<quint32> greetingCapabilities(const QByteArray& greeting)
{
    const qsizetype at = MySqlPacket::capabilitiesAt(greeting);
    if (at < 0)
        return std::nullopt;
    // Only these two bytes are read, so only flags in the lower 16 bits can be seen.
    return qFromLittleEndian<quint16>(greeting.constData() + at);
}

// A server's error packet: 0xFF, the code, then (protocol 4.1) '#' and the state, then the text.
QString errorText(const QByteArray& packet)
{
    // Skips the 0xFF and the two-byte code; a '#' and the state after it make six more bytes.
    QByteArray text = packet.mid(3);
    if (text.startsWith('#'))
        text = text.mid(6);
    return QString::fromUtf8(text);
}

} // namespace

qint64 MySqlPacket::payloadLength(const QByteArray& header)
{
    if (header.size() < 4)
        return 0;
    // Example: the bytes 0x2C 0x01 0x00 give 300.
    return quint8(header[0]) | quint8(header[1]) << 8 | quint8(header[2]) << 16;
}

qsizetype MySqlPacket::capabilitiesAt(const QByteArray& greeting)
{
    if (greeting.isEmpty() || greeting[0] != 10)
        return -1;
    const qsizetype versionEnd = greeting.indexOf('\0', 1);
    // Skips the version text's terminator, then 4, 8 and 1 bytes. Example: a version text ending
    // at index 6 gives 20, and the greeting must then hold at least 22 bytes.
    const qsizetype at = versionEnd + 1 + 4 + 8 + 1;
    return versionEnd < 0 || greeting.size() < at + 2 ? -1 : at;
}

QByteArray ServerCertificate::sha256() const
{
    return QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex();
}

QByteArray ServerCertificate::sha1() const
{
    return QCryptographicHash::hash(der, QCryptographicHash::Sha1).toHex();
}

ServerCertificate fetchServerCertificate(const QString& host, quint16 port, int timeoutMs,
                                         const QString& caFile)
{
    ServerCertificate result;
    QList<QSslCertificate> authorities;
    // The CA file is read before connecting, so an unreadable one fails without reaching the
    // server.
    if (!caFile.isEmpty()) {
        authorities = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (authorities.isEmpty()) {
            result.error =
                QStringLiteral("the CA file %1 holds no certificate that can be read").arg(caFile);
            return result;
        }
    }
    if (!QSslSocket::supportsSsl()) {
        result.error = QStringLiteral("this computer's TLS library could not be loaded");
        return result;
    }
    QSslSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(timeoutMs)) {
        result.error = socket.errorString();
        return result;
    }
    result.reached = true;
    const QByteArray greeting = readPacket(socket, timeoutMs);
    if (greeting.startsWith('\xff')) {
        result.error = errorText(greeting);
        return result;
    }
    const std::optional<quint32> capabilities = greetingCapabilities(greeting);
    if (!capabilities) {
        result.error = greeting.isEmpty() ? QStringLiteral("the server sent no greeting")
                                          : QStringLiteral("the server's greeting was not read");
        return result;
    }
    result.greeted = true;
    result.offered = *capabilities & ClientSsl;
    if (!result.offered) {
        result.error = QStringLiteral("the server offers no TLS");
        return result;
    }
    // The request to switch to TLS: the client's flags, the largest packet, the character set,
    // 23 bytes of nothing; the packet's number is 1, after the greeting's 0.
    QByteArray request(4 + 32, '\0');
    // The 32 payload bytes are 4 flag bytes, 4 size bytes, 1 character-set byte and 23 zero bytes.
    request[0] = 32;
    request[3] = 1;
    qToLittleEndian<quint32>(ClientLongPassword | ClientProtocol41 | ClientSsl |
                                 ClientSecureConnection,
                             request.data() + 4);
    qToLittleEndian<quint32>(16 * 1024 * 1024, request.data() + 8);
    request[12] = 45; // utf8mb4_general_ci
    socket.write(request);
    if (authorities.isEmpty()) {
        // Whatever it presents is read: what it must be is the caller's to judge.
        socket.setPeerVerifyMode(QSslSocket::QueryPeer);
    } else {
        QSslConfiguration configuration = socket.sslConfiguration();
        configuration.setCaCertificates(authorities);
        // With a CA file, the chain must lead to one of its certificates and the certificate must
        // name host, or waitForEncrypted fails.
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        socket.setSslConfiguration(configuration);
        socket.setPeerVerifyName(host);
    }
    socket.startClientEncryption();
    if (!socket.waitForEncrypted(timeoutMs)) {
        QStringList why;
        for (const QSslError& e : socket.sslHandshakeErrors())
            why << e.errorString();
        result.error = why.isEmpty() ? socket.errorString() : why.join(QStringLiteral("; "));
        return result;
    }
    result.der = socket.peerCertificate().toDer();
    switch (socket.sessionProtocol()) {
    case QSsl::TlsV1_2:
        result.protocol = QStringLiteral("TLSv1.2");
        break;
    case QSsl::TlsV1_3:
        result.protocol = QStringLiteral("TLSv1.3");
        break;
    default:
        result.protocol = QStringLiteral("TLS");
    }
    // Closed at once, since no login follows the handshake.
    socket.abort();
    if (result.der.isEmpty())
        result.error = QStringLiteral("the server presented no certificate");
    return result;
}

QByteArray normalizedSha256(const QString& text)
{
    QByteArray hex;
    for (const QChar c : text) {
        if (c == QLatin1Char(':') || c == QLatin1Char(' ') || c == QLatin1Char('\t'))
            continue;
        if (c.unicode() > 127 || !std::isxdigit(c.unicode()))
            return {};
        hex += char(std::tolower(c.unicode()));
    }
    // Example: 64 hex digits typed in pairs with colons give the lowercase form sha256 returns;
    // any other character, or any other count of digits, gives an empty array.
    return hex.size() == 64 ? hex : QByteArray();
}

QString printedFingerprint(const QByteArray& hex)
{
    QStringList pairs;
    // Example: abcd gives AB:CD; an odd last character is dropped.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        pairs << QString::fromLatin1(hex.mid(i, 2)).toUpper();
    return pairs.join(QLatin1Char(':'));
}
