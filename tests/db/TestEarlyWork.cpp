// The work sent early on a connection against the run's private MariaDB server: the reads' answers
// serve only the step that sends the same reads with nothing sent between, and the early open is
// the open's only attempt.
#include "base/Error.h"
#include "db/DbConnection.h"
#include "db/EarlyWork.h"
#include "support/LatencyRelay.h"
#include "support/TestDatabase.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

class TestEarlyWork : public QObject
{
    Q_OBJECT
private slots:
    void earlyReadsServeOnlyTheNextCallThatSendsThem_data();
    void earlyReadsServeOnlyTheNextCallThatSendsThem();
    void earlyOpenIsTheOpensOnlyAttempt();
};

void TestEarlyWork::earlyReadsServeOnlyTheNextCallThatSendsThem_data()
{
    // What the program does between sending the reads early and the step that sends them.
    QTest::addColumn<QString>("between");
    QTest::addColumn<bool>("taken");
    QTest::newRow("nothing: the answers are taken") << QString() << true;
    QTest::newRow("a ping (ensureAlive): taken") << QStringLiteral("ping") << true;
    QTest::newRow("a write: dropped, it changed what they read")
        << QStringLiteral("UPDATE opdconfig SET hospitalname = 'ใหม่'") << false;
    QTest::newRow("another read: dropped") << QStringLiteral("select 1") << false;
}

void TestEarlyWork::earlyReadsServeOnlyTheNextCallThatSendsThem()
{
    QFETCH(QString, between);
    QFETCH(bool, taken);
    TestDatabase db;
    db.exec("INSERT INTO opdconfig (hospitalcode, hospitalname) VALUES ('10669', 'เดิม')");
    LatencyRelay relay(TestDatabase::serverPort());
    DbConnection c;
    c.setParams(relay.through(db.params()));
    c.setOption("MySQL.CharSet", "UTF8");
    EarlyWork early(c);
    const QStringList reads{QStringLiteral("select hospitalname from opdconfig"),
                            QStringLiteral("select nosuchcolumn from opdconfig"),
                            QStringLiteral("select 3")};
    early.open(reads);
    if (between == QLatin1String("ping"))
        c.ensureAlive();
    else if (!between.isEmpty())
        c.execute(between);
    // Other statements than those sent: never served.
    QVERIFY(!early.take(reads.mid(0, 1)));
    relay.resetCount();
    early.send(reads);
    QVERIFY(!early.take(QStringList{reads[1], reads[0], reads[2]}));
    early.openConnection(); // open already: nothing to do, nothing sent
    QCOMPARE(relay.roundTrips(), 1);

    relay.resetCount();
    early.send(reads);
    if (between == QLatin1String("ping"))
        c.ensureAlive();
    else if (!between.isEmpty())
        c.execute(between);
    const std::optional<EarlyWork::Answers> answers = early.take(reads);
    QCOMPARE(answers.has_value(), taken);
    // The reads went once, in one round trip, and the call between took its own; taking them
    // sent nothing.
    QCOMPARE(relay.roundTrips(), between.isEmpty() ? 1 : 2);
    QVERIFY(!early.take(reads)); // once
    if (!taken)
        return;
    // The answers as a batch gives them: the first, then the failure that ended the batch.
    QCOMPARE(answers->answers.size(), 1);
    QCOMPARE(answers->answers[0].packet.rows.value(0).value(0).toString(), QString("เดิม"));
    try {
        std::rethrow_exception(answers->failure);
    } catch (const BatchError& e) {
        QCOMPARE(e.failedAt, 1);
        QVERIFY2(e.text().contains("nosuchcolumn"), qPrintable(e.text()));
    }
}

void TestEarlyWork::earlyOpenIsTheOpensOnlyAttempt()
{
    // A server that accepts connections and never greets: each attempt waits the connect time.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    int attempts = 0;
    QList<QTcpSocket*> held;
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket* s = silent.nextPendingConnection()) {
            ++attempts;
            held << s;
        }
    });
    DbConnection c;
    ConnectionLimits limits;
    limits.connectSeconds = limits.readSeconds = 1;
    c.setLimits(limits);
    c.setParams(ConnectionValues{"127.0.0.1", "his", "his-pass", "hosxp",
                                 QString::number(silent.serverPort())});
    EarlyWork early(c);
    early.open({QStringLiteral("select 1")});
    // The attempt is made on a thread of its own while this one goes on.
    QTRY_COMPARE(attempts, 1);
    QVERIFY_THROWS_EXCEPTION(ConnectionError, early.openConnection());
    QTest::qWait(300);     // a second attempt would be accepted meanwhile
    QCOMPARE(attempts, 1); // the early attempt was the open's: not made twice
    QVERIFY(!c.isOpen());
    QVERIFY(!c.isDown()); // never opened
    QVERIFY(!early.take({QStringLiteral("select 1")}));
    // The next open tries again.
    QVERIFY_THROWS_EXCEPTION(ConnectionError, early.openConnection());
    QTRY_COMPARE(attempts, 2);
}

QTEST_GUILESS_MAIN(TestEarlyWork)
#include "TestEarlyWork.moc"
