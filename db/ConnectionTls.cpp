#include "db/ConnectionTls.h"

#include "base/DailyLog.h"
#include "base/Error.h"
#include "base/ServerWait.h"
#include "db/ServerCertificate.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <errmsg.h>
#include <mysql.h>

namespace {

// What this run has learnt of servers, for all its connections: the servers whose TLS the
// client library refused (each later connection goes in clear at once: no failed handshake
// twice), and the protection of each connection already noted in the daily log (once a run).
struct TlsMemory
{
    QMutex lock;
    QSet<QString> refused; // host:port
    QSet<QString> noted;   // target and what was noted
    QSet<QString> checked; // host:port whose TLS a handshake of the program's own spoke
};

TlsMemory& tlsMemory()
{
    static TlsMemory memory;
    return memory;
}

void noteOnce(const QString& target, const QString& text)
{
    TlsMemory& memory = tlsMemory();
    {
        const QMutexLocker locker(&memory.lock);
        if (memory.noted.contains(target + text))
            return;
        memory.noted.insert(target + text);
    }
    logNote(QStringLiteral("connection"), target + QStringLiteral(": ") + text);
}

QString refusedText(const QString& server, const QString& thai, const QString& english)
{
    return QStringLiteral("%1 จึงไม่ได้เชื่อมต่อกับเซิร์ฟเวอร์ %2 และไม่ได้ส่งข้อมูลใด กรุณาแจ้งเจ้าหน้าที่ IT\n"
                          "Refused: %3")
        .arg(thai, server, english);
}

} // namespace

ConnectionTls::ConnectionTls(const ConnectionValues& params, unsigned int connectSeconds,
                             QString target)
    : m_settings(params.tls), m_params(params), m_connectSeconds(connectSeconds),
      m_target(std::move(target))
{
}

void ConnectionTls::forgetMemory()
{
    const QMutexLocker locker(&tlsMemory().lock);
    tlsMemory().refused.clear();
    tlsMemory().noted.clear();
    tlsMemory().checked.clear();
}

QString ConnectionTls::server() const
{
    return m_params.host + QLatin1Char(':') + m_params.port;
}

void ConnectionTls::prepare()
{
    const TlsSettings& tls = m_settings;
    if (!tls.demanded()) {
        bool checked = false;
        {
            const QMutexLocker locker(&tlsMemory().lock);
            m_asks = !tlsMemory().refused.contains(server());
            checked = tlsMemory().checked.contains(server());
        }
#ifdef Q_OS_WIN
        // The Windows client library's TLS (Schannel) was seen to crash on a handshake that
        // fails (a server of TLS 1.0 only): whether this server's TLS can be spoken is found out
        // first, once a run, by a handshake of the program's own.
        if (m_asks && !checked) {
            // A server that cannot be reached, or does not greet, is not waited for twice.
            const ServerCertificate probe = fetch(QString());
            throwUnlessGreeted(probe);
            if (probe.offered && probe.der.isEmpty()) {
                handshakeFailed(probe.error, CR_SSL_CONNECTION_ERROR);
            } else {
                const QMutexLocker locker(&tlsMemory().lock);
                tlsMemory().checked.insert(server());
            }
        }
#else
        Q_UNUSED(checked);
#endif
        return;
    }
    const QByteArray pinned = normalizedSha256(tls.serverSha256);
    if (!tls.serverSha256.isEmpty() && pinned.isEmpty())
        throw ConnectionError(
            refusedText(server(),
                        QStringLiteral("ค่า tls_server_sha256 ในไฟล์ตั้งค่าไม่ใช่ลายนิ้วมือ SHA-256 "
                                       "(เลขฐานสิบหก 64 หลัก)"),
                        QStringLiteral("tls_server_sha256 in the settings file is not a SHA-256 "
                                       "fingerprint (64 hexadecimal digits)")),
            CR_SSL_CONNECTION_ERROR);
    // The certificate checked here, against the pin or the CA file, is the one the library's
    // handshake is bound to.
    const ServerCertificate certificate = fetch(tls.caFile);
    throwUnlessGreeted(certificate);
    if (!certificate.offered)
        throw ConnectionError(
            refusedText(server(),
                        QStringLiteral("ค่าที่ตั้งกำหนดให้การเชื่อมต่อต้องเข้ารหัส (TLS) "
                                       "แต่เซิร์ฟเวอร์ฐานข้อมูล HIS ไม่เปิดการเข้ารหัส"),
                        QStringLiteral("the settings require TLS, and the server %1 offers none")
                            .arg(server())),
            CR_SSL_CONNECTION_ERROR);
    if (certificate.der.isEmpty())
        handshakeFailed(certificate.error, CR_SSL_CONNECTION_ERROR); // refused: TLS is demanded
    if (!pinned.isEmpty() && certificate.sha256() != pinned)
        throw ConnectionError(
            refusedText(server(),
                        QStringLiteral("ใบรับรอง (certificate) ที่เซิร์ฟเวอร์แสดงไม่ใช่ใบที่กำหนดไว้ในค่าที่ตั้ง "
                                       "อาจมีเครื่องอื่นแอบอ้างเป็นเซิร์ฟเวอร์"),
                        QStringLiteral("the server %1 presented the certificate SHA-256 %2, not "
                                       "the one pinned in the settings (%3)")
                            .arg(server(), printedFingerprint(certificate.sha256()),
                                 printedFingerprint(pinned))),
            CR_SSL_CONNECTION_ERROR);
    m_peerSha1 = certificate.sha1();
}

void ConnectionTls::throwUnlessGreeted(const ServerCertificate& certificate) const
{
    // As the client library says it of a connect that fails the same way.
    if (!certificate.reached)
        throw ConnectionError(QStringLiteral("Can't connect to server on '%1' (%2)")
                                  .arg(m_params.host, certificate.error),
                              CR_CONN_HOST_ERROR);
    if (!certificate.greeted)
        throw ConnectionError(QStringLiteral("Lost connection to server at 'handshake: reading "
                                             "initial communication packet' (%1)")
                                  .arg(certificate.error),
                              CR_SERVER_LOST);
}

ServerCertificate ConnectionTls::fetch(const QString& caFile) const
{
    return ServerWait::result<ServerCertificate>([&] {
        return fetchServerCertificate(m_params.host, quint16(m_params.port.toUInt()),
                                      int(m_connectSeconds) * 1000, caFile);
    });
}

void ConnectionTls::apply(st_mysql* mysql) const
{
    if (!m_asks)
        return;
    // Asked for, and used when the server offers it; bound to the certificate checked before
    // when the settings demand TLS.
    mysql_ssl_set(mysql, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!m_peerSha1.isEmpty())
        mysql_optionsv(mysql, MARIADB_OPT_TLS_PEER_FP, m_peerSha1.constData());
}

void ConnectionTls::handshakeFailed(const QString& error, unsigned int code)
{
    if (m_settings.demanded())
        throw ConnectionError(
            refusedText(server(),
                        QStringLiteral("ค่าที่ตั้งกำหนดให้การเชื่อมต่อต้องเข้ารหัส (TLS) "
                                       "แต่การเข้ารหัสกับเซิร์ฟเวอร์ไม่สำเร็จ"),
                        QStringLiteral("TLS with the server %1 failed: %2").arg(server(), error)),
            code);
    // A server whose TLS this client will not speak (TLS 1.0 or 1.1 only, a weak key): in
    // clear, as before TLS was asked for, since the settings allow it.
    {
        const QMutexLocker locker(&tlsMemory().lock);
        tlsMemory().refused.insert(server());
    }
    noteOnce(m_target, QStringLiteral("not encrypted: the server's TLS was refused (%1); used in "
                                      "clear, as the settings allow")
                           .arg(error));
    m_asks = false;
}

TlsState ConnectionTls::connected(st_mysql* mysql) const
{
    const char* cipher = mysql_get_ssl_cipher(mysql);
    const char* version = nullptr;
    mariadb_get_infov(mysql, MARIADB_CONNECTION_TLS_VERSION, &version);
    TlsState state;
    state.encrypted = cipher != nullptr;
    if (state.encrypted)
        state.detail = QStringLiteral("%1, %2").arg(QString::fromLatin1(version ? version : "TLS"),
                                                    QString::fromLatin1(cipher));
    else
        state.detail = m_asks ? QStringLiteral("the server offers no TLS")
                              : QStringLiteral("the server's TLS was refused");
    // The library binds a demanded connection to TLS before logging in; should it ever not,
    // nothing more is sent on it.
    if (m_settings.demanded() && !state.encrypted)
        throw ConnectionError(
            refusedText(server(),
                        QStringLiteral("ค่าที่ตั้งกำหนดให้การเชื่อมต่อต้องเข้ารหัส (TLS) "
                                       "แต่การเชื่อมต่อนี้ไม่ได้เข้ารหัส"),
                        QStringLiteral("the settings require TLS, and the connection to %1 is "
                                       "not encrypted")
                            .arg(server())),
            CR_SSL_CONNECTION_ERROR);
    noteOnce(m_target, state.encrypted ? QStringLiteral("encrypted, ") + state.detail
                                       : QStringLiteral("not encrypted: ") + state.detail);
    return state;
}
