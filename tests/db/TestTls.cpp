// The connection's protection on its way, against private servers without TLS, with TLS, and with
// TLS 1.0 only, and through a man in the middle presenting another certificate: what each of IT's
// settings makes of each, and what the daily log says.
#include "base/DailyLog.h"
#include "base/Error.h"
#include "db/DbConnection.h"
#include "db/ServerCertificate.h"
#include "support/PrivateServer.h"
#include "support/TestDatabase.h"
#include "support/TlsRelay.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

class TestTls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void settingsAgainstServers_data();
    void settingsAgainstServers();

private:
    QString pinOf(const QString& certificateFile) const;
    std::unique_ptr<PrivateServer> m_tls;
    std::unique_ptr<PrivateServer> m_tls10;
    // Under Wine, whose Schannel has no server side for the relay's own handshake, the man in the
    // middle is a server presenting another authority's certificate: to the client, the same.
    std::unique_ptr<PrivateServer> m_impostor;
};

void TestTls::initTestCase()
{
    m_tls = std::make_unique<PrivateServer>(PrivateServer::Tls::On);
    m_tls10 = std::make_unique<PrivateServer>(PrivateServer::Tls::Tls10Only);
#ifdef Q_OS_WIN
    m_impostor = std::make_unique<PrivateServer>(PrivateServer::Tls::Other);
#endif
}

void TestTls::cleanupTestCase()
{
    m_tls.reset();
    m_tls10.reset();
    m_impostor.reset();
}

QString TestTls::pinOf(const QString& certificateFile) const
{
    QFile file(certificateFile);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(
        QSslCertificate(file.readAll()).digest(QCryptographicHash::Sha256).toHex(':'));
}

void TestTls::settingsAgainstServers_data()
{
    QTest::addColumn<QString>("server");  // none, tls, tls1.0, relay (to the TLS server)
    QTest::addColumn<QString>("setting"); // nothing, required, pin, wrong pin, ca, other ca
    // encrypted, clear, or the refusal's English words.
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("logged"); // words of the daily log's line

    const QString offersNone =
        QStringLiteral("the settings require TLS, and the server 127.0.0.1:");
    const QString failed = QStringLiteral("TLS with the server 127.0.0.1:");
    const QString notPinned = QStringLiteral("not the one pinned in the settings");
    struct Row
    {
        const char* server;
        const char* setting;
        QString outcome;
        QString logged;
    };
    const Row rows[] = {
        {"none", "nothing", "clear", "not encrypted: the server offers no TLS"},
        {"none", "required", offersNone, "Refused"},
        {"none", "pin", offersNone, "Refused"},
        {"none", "ca", offersNone, "Refused"},
        {"tls", "nothing", "encrypted", "encrypted, TLSv1."},
        {"tls", "required", "encrypted", "encrypted, TLSv1."},
        {"tls", "pin", "encrypted", "encrypted, TLSv1."},
        {"tls", "wrong pin", notPinned, "Refused"},
        {"tls", "ca", "encrypted", "encrypted, TLSv1."},
        {"tls", "other ca", failed, "Refused"},
        // An old server whose TLS this client will not speak: in clear unless IT requires TLS.
        {"tls1.0", "nothing", "clear", "not encrypted: the server's TLS was refused"},
        {"tls1.0", "required", failed, "Refused"},
        {"tls1.0", "pin", failed, "Refused"},
        {"tls1.0", "ca", failed, "Refused"},
        // A man in the middle with a certificate of its own: encrypted, but to it, unless the
        // settings name the server's certificate or its authority.
        {"relay", "nothing", "encrypted", "encrypted, TLSv1."},
        {"relay", "required", "encrypted", "encrypted, TLSv1."},
        {"relay", "pin", notPinned, "Refused"},
        {"relay", "ca", failed, "Refused"},
    };
    for (const Row& row : rows)
        QTest::addRow("%s server, %s", row.server, row.setting)
            << QString::fromLatin1(row.server) << QString::fromLatin1(row.setting) << row.outcome
            << row.logged;
}

void TestTls::settingsAgainstServers()
{
    QFETCH(QString, server);
    QFETCH(QString, setting);
    QFETCH(QString, outcome);
    QFETCH(QString, logged);

    ConnectionTls::forgetMemory();
    QTemporaryDir logDir;
    DailyLog log(logDir.path());
    DailyLog::install(&log);

    std::unique_ptr<TlsRelay> relay;
    ConnectionValues values{QStringLiteral("127.0.0.1"), QStringLiteral("his"),
                            QStringLiteral("his-pass"), QString(), QString()};
    if (server == QLatin1String("none"))
        values.port = QString::number(TestDatabase::serverPort());
    else if (server == QLatin1String("tls1.0"))
        values.port = QString::number(m_tls10->port());
    else
        values.port = QString::number(m_tls->port());
    if (server == QLatin1String("relay")) {
        if (m_impostor) {
            values.port = QString::number(m_impostor->port());
        } else {
            relay = std::make_unique<TlsRelay>(m_tls->port(), m_tls->tlsFile("other.pem"),
                                               m_tls->tlsFile("other-key.pem"));
            values = relay->through(values);
        }
    }
    if (setting == QLatin1String("required"))
        values.tls.required = true;
    else if (setting == QLatin1String("pin"))
        values.tls.serverSha256 = pinOf(m_tls->tlsFile("server.pem"));
    else if (setting == QLatin1String("wrong pin"))
        values.tls.serverSha256 = pinOf(m_tls->tlsFile("other.pem"));
    else if (setting == QLatin1String("ca"))
        values.tls.caFile = m_tls->tlsFile("ca.pem");
    else if (setting == QLatin1String("other ca"))
        values.tls.caFile = m_tls->tlsFile("other-ca.pem");
    QVERIFY(values.tls.serverSha256.isEmpty() ||
            !normalizedSha256(values.tls.serverSha256).isEmpty());

    DbConnection c;
    ConnectionLimits limits;
    limits.connectSeconds = limits.readSeconds = 5;
    c.setLimits(limits);
    c.setParams(values);
    QString refusal;
    try {
        c.open();
        QCOMPARE(c.query(QStringLiteral("select 1")).rows.value(0).value(0).toInt(), 1);
    } catch (const Error& e) {
        refusal = e.text();
    }
    DailyLog::install(nullptr);
    QFile file(log.fileOf(QDate::currentDate()));
    const QString text =
        file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();

    if (outcome == QLatin1String("encrypted") || outcome == QLatin1String("clear")) {
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        QCOMPARE(c.tls().encrypted, outcome == QLatin1String("encrypted"));
        QVERIFY2(c.tls().encrypted ? c.tls().detail.startsWith(QLatin1String("TLSv1."))
                                   : logged.contains(c.tls().detail),
                 qPrintable(c.tls().detail));
    } else {
        QVERIFY2(refusal.contains(outcome), qPrintable(refusal));
        // For IT in both languages, asking the nurse to call them.
        QVERIFY2(refusal.contains(QStringLiteral("กรุณาแจ้งเจ้าหน้าที่ IT")), qPrintable(refusal));
        QVERIFY(!c.isOpen());
    }
    QVERIFY2(text.contains(logged), qPrintable(text));
    // Through the man in the middle, nothing of a refused connection reaches it: no account.
    if (relay)
        QCOMPARE(relay->readByRelay() > 0, outcome == QLatin1String("encrypted"));
}

QTEST_GUILESS_MAIN(TestTls)
#include "TestTls.moc"
