// A window that waits for a slow server stays alive: it goes on handling its events (painting),
// shows after a second that it waits, and lets no timer or close reach it before the answer.
#include "app/LiveWait.h"
#include "app/LookupBox.h"
#include "db/QueryLayer.h"
#include "support/LatencyRelay.h"
#include "support/StartFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include <atomic>
#include <thread>

class TestLiveWait : public QObject
{
    Q_OBJECT
private slots:
    void slowServerKeepsWindowAlive_data();
    void slowServerKeepsWindowAlive();
    void callPostedDuringWaitIsRefused();
    void startUpOverSlowLinkRunsEveryStep_data();
    void startUpOverSlowLinkRunsEveryStep();
};

namespace {
enum class Action { AddItem, SaveAll };

void addService(StartFixture& f)
{
    auto* box = f.find<QComboBox>("cxLookupComboBox3");
    box->setCurrentIndex(box->findText("ให้สุขศึกษารายบุคคล"));
    QTest::mouseClick(f.find<QPushButton>("cxButton5"), Qt::LeftButton);
}

// What the window's thread saw while an action ran: each look is an event another thread posted
// to it every 50 ms, as the window system's paint requests come.
struct Looks
{
    int whileActing = 0;
    qint64 longestDelay = 0; // from an event's posting to its handling, in ms
    QStringList lines;       // the status line's texts seen
    bool waitPointer = false;
    bool closed = false; // a close asked for while acting went through
};
} // namespace

void TestLiveWait::slowServerKeepsWindowAlive_data()
{
    QTest::addColumn<int>("action");
    QTest::newRow("Add item") << int(Action::AddItem);
    QTest::newRow("Save all") << int(Action::SaveAll);
}

void TestLiveWait::slowServerKeepsWindowAlive()
{
    QFETCH(int, action);
    StartFixture f;
    f.db.runFile("service_types.sql");
    LatencyRelay relay(TestDatabase::serverPort());
    f.writeSettings(relay.through(f.db.params()));
    QVERIFY(f.startAndWait());
    f.find<QCheckBox>("Auto_close")->setChecked(false); // the window stays after Save all
    if (action == int(Action::SaveAll))
        addService(f);
    QStatusBar* bar = f.window().findChild<QStatusBar*>("StatusBar1");
    QVERIFY(bar);

    // Each round trip now takes longer than the second after which the wait shows.
    relay.setDelay(1200);
    Looks looks;
    bool acting = true;
    QObject probe;
    QElapsedTimer clock;
    clock.start();
    std::atomic<bool> stop{false};
    std::thread poster([&] {
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const qint64 posted = clock.elapsed();
            QMetaObject::invokeMethod(&probe, [&, posted] {
                if (!acting)
                    return;
                ++looks.whileActing;
                looks.longestDelay = std::max(looks.longestDelay, clock.elapsed() - posted);
                const QString line = bar->currentMessage();
                if (!line.isEmpty() && !looks.lines.contains(line))
                    looks.lines << line;
                const QCursor* over = QGuiApplication::overrideCursor();
                looks.waitPointer |= over && over->shape() == Qt::WaitCursor;
                if (looks.whileActing == 5)
                    looks.closed = f.window().close();
            });
        }
    });
    // A timer due while the action waits fires only after it: its handler could use the
    // connection the action is using.
    bool timerFiredWhileActing = false, timerFired = false;
    QTimer::singleShot(100, &probe, [&] {
        timerFired = true;
        timerFiredWhileActing = acting;
    });

    if (action == int(Action::AddItem))
        addService(f);
    else
        QTest::mouseClick(f.find<QPushButton>("cxButton16"), Qt::LeftButton);
    acting = false;
    stop = true;
    poster.join();

    // Several seconds of waiting, and no event waited long for the window's thread.
    QVERIFY2(looks.whileActing >= 20, qPrintable(QString::number(looks.whileActing)));
    QVERIFY2(looks.longestDelay < 500, qPrintable(QString::number(looks.longestDelay)));
    QCOMPARE(looks.lines.value(0), LiveWait::waitingText(1));
    QVERIFY(looks.waitPointer);
    QVERIFY(!looks.closed);
    QVERIFY(f.window().isVisible());
    QTRY_VERIFY(timerFired);
    QVERIFY(!timerFiredWhileActing);
    // The action itself did what it does, and nothing of the wait is left shown.
    QCOMPARE(f.messages.texts, QStringList());
    QCOMPARE(bar->currentMessage(), QString());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    if (action == int(Action::AddItem))
        QCOMPARE(f.window().serviceList().pp_special_cds.changeCount(), 1);
    else
        QCOMPARE(f.db.value("select count(*) from pp_special").toInt(), 3);
}

void TestLiveWait::callPostedDuringWaitIsRefused()
{
    StartFixture f;
    QVERIFY(f.startAndWait());
    TDSDM& dm = f.window().DSDM();
    // A call posted to the window's thread (a program's "invoke" of a button, a queued call)
    // comes in while a slow statement waits for its answer on the same connection.
    QString refused;
    QVariant posted;
    QObject target;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        QMetaObject::invokeMethod(&target, [&] {
            try {
                posted = QueryValue(dm, "select 7");
            } catch (const Error& e) {
                refused = e.text();
            }
        });
    });
    const QVariant waited = QueryValue(dm, "select 42 + sleep(0.8)");
    poster.join();
    QCOMPARE(refused, DbConnection::inUseText());
    QVERIFY(!posted.isValid());
    QCOMPARE(waited.toInt(), 42);
    // The connection went on as it was.
    QVERIFY(dm.DSDBConnection.isOpen());
    QCOMPARE(QueryValue(dm, "select 7").toInt(), 7);
    QCOMPARE(f.messages.texts, QStringList());
}

void TestLiveWait::startUpOverSlowLinkRunsEveryStep_data()
{
    QTest::addColumn<int>("roundTripMs");
    QTest::addColumn<bool>("waitShown");
    // The start-up chain's next timer is started before a step's reads go out (Timer_start,
    // 100 ms, at the start of Timer1's step): with round trips this slow it falls due while the
    // step waits, and runs after it, where its reads are not refused.
    QTest::newRow("waits unseen") << 150 << false;
    QTest::newRow("waits shown") << 1100 << true;
}

void TestLiveWait::startUpOverSlowLinkRunsEveryStep()
{
    QFETCH(int, roundTripMs);
    QFETCH(bool, waitShown);
    // The first start on a database adds the HIS's setting keys; a workstation's start after it
    // is the one timed here.
    StartFixture first;
    QVERIFY(first.startAndWait());
    StartFixture f;
    LatencyRelay relay(TestDatabase::serverPort(), roundTripMs);
    f.writeSettings(relay.through(first.db.params()));
    QStatusBar* bar = f.window().findChild<QStatusBar*>("StatusBar1");
    QVERIFY(bar);
    QStringList lines;
    connect(bar, &QStatusBar::messageChanged, bar, [&](const QString& line) {
        if (!line.isEmpty() && !lines.contains(line))
            lines << line;
    });
    QVERIFY(f.startAndWait(120000));
    relay.setDelay(0);

    // Nothing refused or failed: every step did its part.
    QCOMPARE(f.messages.texts, QStringList());
    TStart_f& w = f.window();
    QVERIFY(w.isVisible());
    QCOMPARE(w.panelText(3), QString("สมศรี มีสุข"));
    QCOMPARE(w.panelText(7), QString("000012345 : นางบุญมี ศรีสุข"));
    QCOMPARE(f.find<QLabel>("hospital_name")->text(),
             QString("10669 : โรงพยาบาลส่งเสริมสุขภาพตำบลบ้านทดสอบ"));
    QCOMPARE(w.serviceList().pp_special_cds.rowCount(), 2);
    auto* staff = qobject_cast<LookupBox*>(f.find<QComboBox>("cxLookupComboBox1"));
    QVERIFY(staff);
    QCOMPARE(staff->keyValue().toString(), QString("0001"));
    QCOMPARE(lines.contains(LiveWait::waitingText(1)), waitShown);
}

QTEST_MAIN(TestLiveWait)
#include "TestLiveWait.moc"
