// The program against a server whose settings are not ours (autocommit off, a non-strict or a
// NO_BACKSLASH_ESCAPES sql_mode), and against a server that stops answering, restarts, or whose
// serial lock another workstation keeps. Every value is stored as given, every failure is said
// after a bounded wait, nothing is written twice and nothing is dropped from the list.
// The server is private to this test: pausing it or changing its settings touches no other test.
#include "base/DailyLog.h"
#include "base/Guard.h"
#include "checklists/FormSession.h"
#include "db/SqlLiteral.h"
#include "his/HostUtils.h"
#include "support/FakePlatform.h"
#include "support/LatencyRelay.h"
#include "support/ModalHelper.h"
#include "support/PrivateServer.h"
#include "support/RecordingMessages.h"
#include "support/StartFixture.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <condition_variable>
#include <mutex>
#include <thread>

class TestServerOutages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void recordsWithAutocommitOffOnServer();
    void refusesOverlongHnOnNonStrictServer();
    void hostileHnUnderNoBackslashEscapes();
    void hostileComputerNameUnderNoBackslashEscapes();
    void pausedServerBeforeAddItem();
    void pausedServerDuringAddItem();
    void pausedServerDuringSaveAll();
    void pausedServerDuringChecklistSave();
    void restartBetweenTwoActions();
    void stuckWorkstationHoldingSerialLock();
    void outageDuringStartUpIsSaidOnce_data();
    void outageDuringStartUpIsSaidOnce();
    void networkCutDuringSerialLockBlocksNobody();
    void questionAnsweredAfterServersIdleTimeLoadsThePatientThen();

private:
    // A window whose settings file names a new database on the private server, built from the
    // basic seed; it waits at most the short limits below.
    std::unique_ptr<StartFixture> window();
    QVariant value(const QString& sql) { return m_server->value(m_database, sql); }
    void exec(const QString& sql) { m_server->exec(m_database, sql); }
    void setGlobal(const QString& assignment) { m_server->exec({}, "SET GLOBAL " + assignment); }
    int rowsWritten() { return value("select count(*) from pp_special").toInt(); }
    void expectEachIdOnce(int rows)
    {
        QCOMPARE(rowsWritten(), rows);
        QCOMPARE(value("select count(distinct pp_special_id) from pp_special").toInt(), rows);
    }
    static void addService(StartFixture& f, const QString& name = "ให้สุขศึกษารายบุคคล")
    {
        auto* box = f.find<QComboBox>("cxLookupComboBox3");
        box->setCurrentIndex(box->findText(name));
        QTest::mouseClick(f.find<QPushButton>("cxButton5"), Qt::LeftButton);
    }
    static void saveAll(StartFixture& f)
    {
        QTest::mouseClick(f.find<QPushButton>("cxButton16"), Qt::LeftButton);
    }
    // Freezes the server just before the n-th statement starting with the text goes out.
    void pauseBefore(StartFixture& f, const QString& start, int n)
    {
        auto seen = std::make_shared<int>(0);
        f.window().DSDM().DSDBConnection.setObserver([this, start, n, seen](const QString& sql) {
            if (sql.startsWith(start) && ++*seen == n)
                m_server->pause();
        });
    }

    // Short enough for a test; the lock wait stays below the read wait, as in the program.
    const ConnectionLimits m_limits{2, 3, 3, 1};
    std::unique_ptr<PrivateServer> m_server;
    QString m_globals; // the server's own settings, put back after each test
    QString m_database;
    int m_databases = 0;
};

void TestServerOutages::initTestCase()
{
    m_server = std::make_unique<PrivateServer>();
    m_globals = m_server
                    ->value({}, "select concat('sql_mode=\"', @@GLOBAL.sql_mode, "
                                "'\", autocommit=', @@GLOBAL.autocommit, "
                                "', wait_timeout=', @@GLOBAL.wait_timeout)")
                    .toString();
}

void TestServerOutages::cleanupTestCase()
{
    m_server.reset();
}

void TestServerOutages::cleanup()
{
    while (QWidget* w = QApplication::activeModalWidget())
        w->close();
    m_server->resume();
    m_server->start(); // after a test that stopped it; a running server is kept
    setGlobal(m_globals);
}

std::unique_ptr<StartFixture> TestServerOutages::window()
{
    auto f = std::make_unique<StartFixture>();
    m_database = QString("outage%1").arg(++m_databases);
    f->writeSettings(m_server->createDatabase(m_database, "his_basic.sql"));
    f->window().DSDM().setLimits(m_limits);
    return f;
}

void TestServerOutages::recordsWithAutocommitOffOnServer()
{
    {
        auto f = window();
        setGlobal("autocommit=0");
        QVERIFY(f->startAndWait());
        addService(*f);
        addService(*f);
        saveAll(*f);
        QCOMPARE(f->messages.texts, QStringList());
        QVERIFY(f->window().isHidden());
        // another session sees the rows while the program's connection is still open
        expectEachIdOnce(4);
        QCOMPARE(value("select serial_no from serial where name='pp_special_id'").toInt(), 4);
    }
    expectEachIdOnce(4); // and after it has closed
}

void TestServerOutages::refusesOverlongHnOnNonStrictServer()
{
    const QString hn = "0000123456789012345678901234567890"; // 34 characters into VARCHAR(20)
    auto f = window();
    setGlobal("sql_mode=''");
    exec("UPDATE sys_var SET sys_value='" + hn + "' WHERE sys_name='hn_online_for_pelvo'");
    // A HIS whose patient register takes longer HNs than pp_special does.
    exec("ALTER TABLE patient MODIFY hn VARCHAR(40) NOT NULL");
    exec("INSERT INTO patient (hn, pname, fname, lname) VALUES ('" + hn +
         "', 'นาย', 'ยาว', 'มาก')");
    QVERIFY(f->startAndWait());
    QCOMPARE(f->window().fhn, hn);
    addService(*f);
    saveAll(*f);
    QCOMPARE(f->messages.texts.size(), 1);
    // Refused before it is sent: which row, which column, which value, and that only changing
    // or deleting the row helps.
    QCOMPARE(f->messages.texts[0],
             "บันทึกไม่สำเร็จ 1 รายการ: ฐานข้อมูล HIS ไม่รับค่าในรายการต่อไปนี้ กด \"บันทึก ทั้งหมด\" "
             "อีกก็ไม่สำเร็จ ต้องแก้ไขหรือลบรายการนั้นออกก่อน (หรือแจ้งผู้ดูแลระบบ)\r"
             "pp_special_id 3: ค่า \"" +
                 hn +
                 "\" ของคอลัมน์ hn: ยาว 34 ตัวอักษร เกินที่คอลัมน์เก็บได้ (20 ตัวอักษร) "
                 "จึงไม่ได้ส่งไปบันทึก\rData too long for column 'hn' (34 characters, at most 20)");
    QVERIFY(f->window().isVisible());
    QCOMPARE(f->window().serviceList().pp_special_cds.changeCount(), 1); // still in the list
    QCOMPARE(rowsWritten(), 2);                                          // nothing cut stored
}

void TestServerOutages::hostileHnUnderNoBackslashEscapes()
{
    const QString hn = "x' IS NOT NULL -- ";
    auto f = window();
    setGlobal("sql_mode=concat(@@GLOBAL.sql_mode, ',NO_BACKSLASH_ESCAPES')");
    exec("INSERT INTO pp_special (pp_special_id, hn) VALUES (30, '000054321')");
    exec("UPDATE sys_var SET sys_value=" + sqlLiteral(hn) +
         " WHERE sys_name='hn_online_for_pelvo'");
    exec("INSERT INTO patient (hn, pname, fname, lname) VALUES (" + sqlLiteral(hn) +
         ", 'นาย', 'ทดสอบ', 'ค่าแปลก')");
    QVERIFY(f->startAndWait());
    QCOMPARE(f->messages.texts, QStringList());
    QCOMPARE(f->window().fhn, hn);
    QCOMPARE(f->window().panelText(7), hn + " : นายทดสอบ ค่าแปลก");
    QCOMPARE(f->window().serviceList().pp_special_cds.rowCount(), 0);
    addService(*f);
    saveAll(*f);
    QCOMPARE(f->messages.texts, QStringList());
    QVERIFY(f->window().isHidden());
    QCOMPARE(value("select hn from pp_special where pp_special_id=3").toString(), hn);
    QCOMPARE(value("select count(*) from pp_special where hn='000012345'").toInt(), 2);
    QCOMPARE(value("select hn from pp_special where pp_special_id=30").toString(),
             QString("000054321"));
}

void TestServerOutages::hostileComputerNameUnderNoBackslashEscapes()
{
    auto f = window();
    setGlobal("sql_mode=concat(@@GLOBAL.sql_mode, ',NO_BACKSLASH_ESCAPES')");
    f->platform.computer = "nobody' OR 1=1 -- ";
    QVERIFY(f->startAndWait());
    QCOMPARE(f->messages.texts, QStringList{"ไม่พบ user ที่ใช้งาน HOSxP !"});
    QCOMPARE(f->window().DSDM().session.LoginName, QString());
}

void TestServerOutages::pausedServerBeforeAddItem()
{
    auto f = window();
    QVERIFY(f->startAndWait());
    ClientDataSet& list = f->window().serviceList().pp_special_cds;
    m_server->pause();
    QElapsedTimer clock;
    clock.start();
    addService(*f);
    const qint64 waited = clock.elapsed();
    m_server->resume();
    qInfo("server paused before Add item: message after %lld ms, %d rows written, %d rows in "
          "the list, %d to save",
          waited, rowsWritten() - 2, list.rowCount(), list.changeCount());
    QCOMPARE(f->messages.texts.size(), 1);
    QVERIFY2(f->messages.texts[0].startsWith(connectionLostText()) &&
                 f->messages.texts[0].contains("server"),
             qPrintable(f->messages.texts[0]));
    QCOMPARE(list.rowCount(), 2);
    QCOMPARE(list.changeCount(), 0);
    addService(*f);
    QCOMPARE(f->messages.texts.size(), 1);
    QCOMPARE(list.changeCount(), 1);
}

void TestServerOutages::pausedServerDuringAddItem()
{
    auto f = window();
    QVERIFY(f->startAndWait());
    ClientDataSet& list = f->window().serviceList().pp_special_cds;
    pauseBefore(*f, "LOCK TABLES", 1);
    QElapsedTimer clock;
    clock.start();
    addService(*f);
    const qint64 waited = clock.elapsed();
    f->window().DSDM().DSDBConnection.setObserver(nullptr);
    m_server->resume();
    qInfo("paused server during Add item: message after %lld ms, %d rows written, %d rows in "
          "the list, %d to save",
          waited, rowsWritten() - 2, list.rowCount(), list.changeCount());
    QCOMPARE(f->messages.texts.size(), 1);
    QVERIFY2(f->messages.texts[0].startsWith(connectionLostText()) &&
                 f->messages.texts[0].contains("server"),
             qPrintable(f->messages.texts[0]));
    QCOMPARE(list.rowCount(), 2); // no half-made row
    QCOMPARE(list.changeCount(), 0);

    // The next action opens the connection again; what it adds is saved once.
    addService(*f);
    QCOMPARE(f->messages.texts.size(), 1);
    QCOMPARE(list.changeCount(), 1);
    saveAll(*f);
    QCOMPARE(f->messages.texts.size(), 1);
    QVERIFY(f->window().isHidden());
    expectEachIdOnce(3);
}

void TestServerOutages::pausedServerDuringSaveAll()
{
    auto f = window();
    QVERIFY(f->startAndWait());
    for (int i = 0; i < 5; ++i)
        addService(*f);
    ClientDataSet& list = f->window().serviceList().pp_special_cds;
    QCOMPARE(list.changeCount(), 5);
    pauseBefore(*f, "INSERT", 3);
    QElapsedTimer clock;
    clock.start();
    saveAll(*f);
    const qint64 waited = clock.elapsed();
    f->window().DSDM().DSDBConnection.setObserver(nullptr);
    m_server->resume();
    qInfo("paused server during Save all of 5 rows: message after %lld ms, %d rows written "
          "(the third one by the server after it went on), %d rows left in the list to save",
          waited, rowsWritten() - 2, list.changeCount());
    QCOMPARE(f->messages.texts.size(), 1);
    // The rows went out together to the stalled server, which ran them when it went on: they
    // are said to be unconfirmed, not unsaved.
    QVERIFY2(f->messages.texts[0].startsWith(
                 "การเชื่อมต่อกับฐานข้อมูล HIS ขาดหายระหว่างบันทึก: บันทึกแล้ว 0 รายการ, "
                 "ยืนยันไม่ได้ 5 รายการ (ฐานข้อมูลอาจบันทึกไว้แล้ว) "),
             qPrintable(f->messages.texts[0]));
    QVERIFY(f->window().isVisible());
    QCOMPARE(list.changeCount(), 5);

    // Save all again: the rows stored by the server whose reply was lost count as written, once.
    saveAll(*f);
    QCOMPARE(f->messages.texts.size(), 1);
    QVERIFY(f->window().isHidden());
    expectEachIdOnce(7);
}

void TestServerOutages::pausedServerDuringChecklistSave()
{
    auto f = window();
    m_server->runFile(m_database, "service_types.sql");
    QVERIFY(f->startAndWait());
    ClientDataSet& list = f->window().serviceList().pp_special_cds;
    qint64 waited = -1;
    int addedBeforeMessage = -1;
    bool stillOpen = false;
    whenModalOpens([&](QWidget* modal) {
        auto* form = qobject_cast<ChecklistForm*>(modal);
        QVERIFY(form);
        tickType(*form, 0, 167); // 1B50
        tickType(*form, 4, 191); // 1B562
        pauseBefore(*f, "LOCK TABLES", 1);
        QElapsedTimer clock;
        clock.start();
        clickSave(*form);
        waited = clock.elapsed();
        f->window().DSDM().DSDBConnection.setObserver(nullptr);
        m_server->resume();
        addedBeforeMessage = list.changeCount();
        stillOpen = form->isVisible();
        clickSave(*form); // once more, with the server back
    });
    QTest::mouseClick(f->find<QAbstractButton>("cxButton11"), Qt::LeftButton);
    qInfo("paused server during a checklist save of 2 codes: message after %lld ms, %d rows "
          "written, %d rows added to the list before it, %d after saving again",
          waited, rowsWritten() - 2, addedBeforeMessage, list.changeCount());
    QCOMPARE(f->messages.texts.size(), 1);
    QVERIFY2(f->messages.texts[0].startsWith(connectionLostText()) &&
                 f->messages.texts[0].contains("server"),
             qPrintable(f->messages.texts[0]));
    QVERIFY(stillOpen);              // the form stays, with the code not yet added still ticked
    QCOMPARE(addedBeforeMessage, 0); // the codes take their numbers together
    QCOMPARE(list.changeCount(), 2);
    saveAll(*f);
    QCOMPARE(f->messages.texts.size(), 1);
    QVERIFY(f->window().isHidden());
    expectEachIdOnce(4);
    QCOMPARE(
        value("select count(*) from pp_special where pp_special_type_id in (167, 191)").toInt(), 2);
}

void TestServerOutages::restartBetweenTwoActions()
{
    auto f = window();
    QVERIFY(f->startAndWait());
    addService(*f);
    m_server->stop();
    m_server->start();
    addService(*f);
    QCOMPARE(f->messages.texts, QStringList());
    QCOMPARE(f->window().serviceList().pp_special_cds.changeCount(), 2);
    m_server->stop();
    m_server->start();
    saveAll(*f);
    QCOMPARE(f->messages.texts, QStringList());
    QVERIFY(f->window().isHidden());
    expectEachIdOnce(4);
}

void TestServerOutages::stuckWorkstationHoldingSerialLock()
{
    auto f = window();
    QVERIFY(f->startAndWait());
    ClientDataSet& list = f->window().serviceList().pp_special_cds;

    // Another workstation froze right after taking the serial lock. It lets go by itself after
    // a while at the latest, so a test without the lock wait fails instead of hanging.
    DbConnection other;
    other.setParams(f->window().DSDM().DSDBConnection.params());
    other.open();
    other.execute("LOCK TABLES serial WRITE");
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::thread frozen([&] {
        std::unique_lock<std::mutex> lock(mutex);
        released.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
        other.execute("UNLOCK TABLES");
    });
    QElapsedTimer clock;
    clock.start();
    addService(*f);
    const qint64 waited = clock.elapsed();
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    frozen.join();
    qInfo("serial lock held by another workstation during Add item: message after %lld ms", waited);
    QCOMPARE(f->messages.texts.size(), 1);
    QVERIFY2(f->messages.texts[0].startsWith("Lock wait timeout exceeded"),
             qPrintable(f->messages.texts[0]));
    QCOMPARE(list.changeCount(), 0);

    addService(*f); // the lock is gone: this one gets its number
    QCOMPARE(f->messages.texts.size(), 1);
    saveAll(*f);
    QVERIFY(f->window().isHidden());
    expectEachIdOnce(3);
}

void TestServerOutages::outageDuringStartUpIsSaidOnce_data()
{
    QTest::addColumn<QString>("statement"); // the start of the first statement that meets it
    QTest::addColumn<bool>("killed");       // the server killed, or stopped answering
    const QList<QPair<const char*, const char*>> steps{
        {"login", "select kskloginname"},
        {"header", "select concat(hospitalcode"},
        {"version check",
         "select count(*) as cc from sys_var where sys_name='application_korvalen'"},
        {"current patient", "select sys_value from sys_var where sys_name like"},
        {"patient's rows", "select * from pp_special  where  hn="},
        {"settings snapshot", "select count(*) as cc from sys_var where sys_name='depcode_ipd_rx'"},
        {"access right", "select count(loginname) as cc from opduser"},
    };
    for (const auto& [name, statement] : steps) {
        QTest::addRow("%s, killed", name) << statement << true;
        QTest::addRow("%s, stopped", name) << statement << false;
    }
}

void TestServerOutages::outageDuringStartUpIsSaidOnce()
{
    QFETCH(QString, statement);
    QFETCH(bool, killed);
    auto f = window();
    f->window().DSDM().DSDBConnection.setObserver([this, statement, killed](const QString& sql) {
        if (!sql.startsWith(statement))
            return;
        if (killed)
            m_server->stop();
        else
            m_server->pause();
    });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(f->startAndWait(30000));
    f->window().DSDM().DSDBConnection.setObserver(nullptr);
    qInfo("server %s at the step \"%s\": %lld messages, the last after %lld ms",
          killed ? "killed" : "stopped", qPrintable(statement), qlonglong(f->messages.texts.size()),
          clock.elapsed());
    QCOMPARE(f->messages.texts.size(), 1);
    QVERIFY2(f->messages.texts.last().startsWith(
                 "ฐานข้อมูล HIS หยุดตอบสนองระหว่างเปิดโปรแกรม ยังไม่ได้บันทึกข้อมูลใด ๆ "
                 "กรุณาปิดแล้วเปิดโปรแกรมใหม่ ถ้ายังเป็นอีก แจ้งผู้ดูแลระบบ (IT)\r"),
             qPrintable(f->messages.texts.last()));
    QVERIFY(f->window().isVisible());
}

namespace {
// A workstation of its own beside the program: a data module on the given connection values.
struct Workstation
{
    explicit Workstation(const ConnectionValues& values, const ConnectionLimits& limits)
        : dm(messages, platform)
    {
        dm.setLimits(limits);
        dm.DSDBConnection.setParams(values);
        dm.DSDBConnection.open();
    }
    RecordingMessages messages;
    FakePlatform platform;
    TDSDM dm;
};
} // namespace

void TestServerOutages::networkCutDuringSerialLockBlocksNobody()
{
    const ConnectionValues direct = m_server->createDatabase("cut1", "his_basic.sql");
    // Workstation A's network fails right after its request with the serial lock reached the
    // server; the server's side of the connection stays open, as behind a dead link.
    LatencyRelay link(m_server->port());
    const ConnectionValues viaLink = link.through(direct);
    Workstation a(viaLink, m_limits);
    link.dropReplyTo("LOCK TABLES serial WRITE", LatencyRelay::LinkCut);
    QVERIFY_THROWS_EXCEPTION(ConnectionError, NextSerialNumber(a.dm, "pp_special_id"));

    // The lock went with the request that took it: B gets its number at once, once.
    Workstation b(direct, m_limits);
    QCOMPARE(NextSerialNumber(b.dm, "pp_special_id"), 4);
    QCOMPARE(
        m_server->value("cut1", "select serial_no from serial where name='pp_special_id'").toInt(),
        4);
}

void TestServerOutages::questionAnsweredAfterServersIdleTimeLoadsThePatientThen()
{
    // The server keeps a quiet session 2 s. The nurse leaves the update question open longer,
    // and meanwhile the HIS publishes another patient.
    auto f = window();
    setGlobal("wait_timeout=2");
    exec("UPDATE sys_var SET sys_value='3680717' WHERE sys_name='application_korvalen'");
    exec(
        "INSERT INTO sys_var (sys_name, sys_value) SELECT 'application_korvalen', '3680717' "
        "FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM sys_var WHERE sys_name='application_korvalen')");
    QTemporaryDir logs;
    DailyLog log(logs.path());
    DailyLog::install(&log);
    f->messages.answers << false;
    f->messages.onMessage = [&](const QString& text) {
        if (!text.startsWith("Please confirm"))
            return;
        exec("UPDATE sys_var SET sys_value='000054321' WHERE sys_name='hn_online_for_pelvo'");
        QThread::msleep(3500);
    };
    const bool started = f->startAndWait();
    DailyLog::install(nullptr);
    QVERIFY(started);
    // The ended session costs the nurse nothing: no message but the question, the patient of
    // the moment she answered, and the log says a session was renewed, not that one was lost.
    QCOMPARE(f->messages.texts, QStringList{"Please confirm Download New Version and install  ?"});
    QCOMPARE(f->window().panelText(7), QString("000054321 : นายประสิทธิ์ ทองดี"));
    QFile file(log.fileOf(QDate::currentDate()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    QVERIFY2(written.contains("session renewed"), qPrintable(written));
    QVERIFY2(!written.contains("connection lost"), qPrintable(written));
}

QTEST_MAIN(TestServerOutages)
#include "TestServerOutages.moc"
