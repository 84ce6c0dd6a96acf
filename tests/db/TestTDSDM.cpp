// The data module's connection check against the run's private MariaDB server.
#include "base/BusyScope.h"
#include "base/Error.h"
#include "db/TDSDM.h"
#include "support/FakePlatform.h"
#include "support/RecordingMessages.h"
#include "support/TestDatabase.h"

#include <QtTest>

// Each test builds its own TestDatabase, RecordingMessages and FakePlatform, so nothing a
// connection or a message list holds carries from one test into the next.
class TestTDSDM : public QObject
{
    Q_OBJECT
private slots:
    void opensBothConnectionsQuietlyTwice();
    void wrongPasswordReportsBothConnections();
    void portThatIsNotANumberTriesNothing_data();
    void portThatIsNotANumberTriesNothing();
    void emptyPasswordReachesServerEmpty();
    void busyWhileConnecting_data();
    void busyWhileConnecting();

private:
    // Returns its argument by value, so each test edits its own copy of the database's parameters.
    static ConnectionValues valuesOf(const ConnectionValues& p) { return p; }
};

void TestTDSDM::opensBothConnectionsQuietlyTwice()
{
    TestDatabase db;
    RecordingMessages messages;
    FakePlatform platform;
    TDSDM dm(messages, platform);
    dm.CheckConnection(valuesOf(db.params()));
    QVERIFY(dm.DSDBConnection.isOpen());
    QVERIFY(dm.UniConnection_hos.isOpen());
    // Kept for comparison after the second CheckConnection: an equal id means the open connection
    // was reused, not reopened.
    const QVariant id = dm.DSDBConnection.query("select connection_id()").rows[0][0];
    // the main connection speaks UTF-8, the second keeps the client's default
    QCOMPARE(dm.DSDBConnection.query("select @@character_set_client").rows[0][0].toString(),
             QString("utf8mb4"));
    dm.CheckConnection(valuesOf(db.params()));
    QCOMPARE(messages.texts, QStringList());
    QCOMPARE(dm.DSDBConnection.query("select connection_id()").rows[0][0], id);
    QVERIFY(dm.UniConnection_hos.isOpen());
}

void TestTDSDM::wrongPasswordReportsBothConnections()
{
    TestDatabase db;
    RecordingMessages messages;
    FakePlatform platform;
    TDSDM dm(messages, platform);
    ConnectionValues v = valuesOf(db.params());
    v.password = "wrong";
    v.db = "hos";
    dm.CheckConnection(v);
    // One message per connection, each matched in full: the first names the requested database
    // after the connection, the second has two spaces and no database, and each puts \r between
    // its heading and the server's text.
    QCOMPARE(messages.texts.size(), 2);
    QCOMPARE(messages.texts[0], QString("Connect Error DSDBConnection : hos !!!\rAccess denied for "
                                        "user 'his'@'127.0.0.1' (using password: YES)"));
    QCOMPARE(messages.texts[1], QString("Connect Error  UniConnection_hos : \rAccess denied for "
                                        "user 'his'@'127.0.0.1' (using password: YES)"));
    QVERIFY(!dm.DSDBConnection.isOpen());
    // The refused values stay set on the connection after the failure.
    QCOMPARE(dm.DSDBConnection.params().password, QString("wrong"));
}

void TestTDSDM::portThatIsNotANumberTriesNothing_data()
{
    QTest::addColumn<QString>("port");
    // Every row fails conversion to an integer: a letter inside, nothing at all, a trailing blank,
    // and a number too large to convert.
    QTest::newRow("letter inside") << "33o6";
    QTest::newRow("empty") << "";
    QTest::newRow("blank after digits") << "3306 ";
    QTest::newRow("too large") << "99999999999";
}

void TestTDSDM::portThatIsNotANumberTriesNothing()
{
    QFETCH(QString, port);
    TestDatabase db;
    RecordingMessages messages;
    FakePlatform platform;
    TDSDM dm(messages, platform);
    ConnectionValues v = valuesOf(db.params());
    v.port = port;
    try {
        dm.CheckConnection(v);
        QFAIL("no conversion error");
    } catch (const Error& e) {
        QCOMPARE(e.text(), "'" + port + "' is not a valid integer value");
    }
    QCOMPARE(messages.texts, QStringList());
    QVERIFY(!dm.DSDBConnection.isOpen());
    QVERIFY(!dm.UniConnection_hos.isOpen());
    // An empty host shows the error comes before any parameter reaches the connection, not just
    // before the open.
    QCOMPARE(dm.DSDBConnection.params().host, QString()); // nothing was configured
}

void TestTDSDM::emptyPasswordReachesServerEmpty()
{
    TestDatabase db;
    // An account whose password is the empty string, granted the test database, so a successful
    // connection proves the empty password was sent and accepted.
    db.exec("CREATE USER IF NOT EXISTS 'nopass'@'127.0.0.1' IDENTIFIED BY ''");
    db.exec("GRANT ALL ON " + db.name() + ".* TO 'nopass'@'127.0.0.1'");
    RecordingMessages messages;
    FakePlatform platform;
    TDSDM dm(messages, platform);
    ConnectionValues v = valuesOf(db.params());
    v.user = "nopass";
    v.password = "";
    dm.CheckConnection(v);
    QCOMPARE(messages.texts, QStringList());
    QVERIFY(dm.DSDBConnection.isOpen());
}

void TestTDSDM::busyWhileConnecting_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("messages");
    // A null password keeps the valid one from the parameters; the second column is how many
    // messages the run must record.
    QTest::newRow("connected") << QString() << 0;
    QTest::newRow("refused") << "wrong" << 2;
}

void TestTDSDM::busyWhileConnecting()
{
    QFETCH(QString, password);
    QFETCH(int, messages);
    TestDatabase db;
    RecordingMessages recorded;
    QList<bool> busyAtMessage;
    // Records, at each message, whether BusyScope is still active, so messages are checked to
    // appear while the indicator is on.
    recorded.onMessage = [&](const QString&) { busyAtMessage << BusyScope::active(); };
    QList<bool> shown;
    BusyScope::setIndicator([&shown](bool busy) { shown << busy; });
    FakePlatform platform;
    TDSDM dm(recorded, platform);
    ConnectionValues v = valuesOf(db.params());
    if (!password.isNull())
        v.password = password;
    dm.CheckConnection(v);
    // Detached before the checks so the indicator no longer calls the lambda that refers to the
    // local list shown.
    BusyScope::setIndicator(nullptr);
    // The indicator turns on once and off once, whatever the outcome.
    QCOMPARE(shown, (QList<bool>{true, false}));
    // A list of messages entries, all true: empty when connected, two trues when refused.
    QCOMPARE(busyAtMessage, QList<bool>(messages, true));
    QVERIFY(!BusyScope::active());
}

QTEST_GUILESS_MAIN(TestTDSDM)
#include "TestTDSDM.moc"
