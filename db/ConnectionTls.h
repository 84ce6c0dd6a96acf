#pragma once
// How one connection to the HIS is protected on its way, decided for each attempt at opening it.
// Every connection asks the server for TLS and uses it when offered. One whose settings demand it
// (TlsSettings) is refused, before the account is sent, when it cannot have it: for a pinned
// certificate or a demand without one, the server's certificate is first read without logging in
// (ServerCertificate) and checked (its fingerprint, or its chain to a CA file and the host's name),
// and the client library's handshake is then bound to that same certificate. A server whose TLS the
// client library refuses (TLS 1.0 or 1.1 only) is used in clear when the settings allow, and this
// run remembers it, so that later connections do not fail the handshake again. The refusals name
// the cause for IT in Thai and English; the daily log says once a run how each target is protected.
#include "base/ConnectionValues.h"
#include "db/ServerCertificate.h"

#include <QByteArray>
#include <QString>

struct st_mysql;

struct TlsState
{
    bool encrypted = false;
    QString detail; // the protocol and cipher ("TLSv1.3, TLS_AES_256_GCM_SHA384"), or why not
};

class ConnectionTls
{
public:
    // target: the connection as the log names it.
    ConnectionTls(const ConnectionValues& params, unsigned int connectSeconds, QString target);

    // Before the first attempt. Throws ConnectionError: the refusal, or the server not reached.
    void prepare();
    // Whether the next attempt asks for TLS.
    bool asks() const { return m_asks; }
    // The client library's options for an attempt.
    void apply(st_mysql* mysql) const;
    // An attempt that asked for TLS failed with the library's TLS error: throws the refusal when
    // the settings demand TLS; otherwise the next attempt goes in clear.
    void handshakeFailed(const QString& error, unsigned int code);
    // The attempt connected: how. Throws the refusal when the settings demand TLS and the
    // connection has none (the caller closes it; nothing more is sent on it).
    TlsState connected(st_mysql* mysql) const;

    // Tests: as at a new start, forgets the servers whose TLS was refused and what was noted.
    static void forgetMemory();

private:
    QString server() const; // host:port
    ServerCertificate fetch(const QString& caFile) const;
    // Throws ConnectionError when the server was not reached or did not greet.
    void throwUnlessGreeted(const ServerCertificate& certificate) const;
    const TlsSettings& m_settings;
    const ConnectionValues& m_params;
    unsigned int m_connectSeconds;
    QString m_target;
    bool m_asks = true;
    QByteArray m_peerSha1; // the certificate checked before, the handshake bound to it
};
