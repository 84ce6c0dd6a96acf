// The main window's start-up chain against the real test server: settings, connection, the
// logged-in user, the current patient, the HIS settings snapshot.
#include "base/DailyLog.h"
#include "settings/SettingsFile.h"
#include "support/ModalHelper.h"
#include "support/StartFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>
#include <QtTest>

// Each private slot runs as one Qt Test case; a slot with a _data partner runs once per row that
// partner adds, and cleanup runs after every case, passed or failed.
class TestStartUp : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void withoutSettingsFileShowsDialogThenEnds_data();
    void withoutSettingsFileShowsDialogThenEnds();
    void goodStartFillsWindow();
    void snapshotRegistersComputerAndKeysOnce();
    void withoutUserLoadsNothing();
    void withoutPatientLoadsEmptyHn();
    void nullHnStopsVisitContext();
    void failedConnectionOpensDialog();
    void closingWhileConnectingEndsTheEarlyWork();
    void badPortStopsTheTick();
    void navigationBarSlides();
    void hostLookupWithoutAddress();
    void connectionEntryOpensDialogAndReloadsNothing();
    void quotesInNamesThroughStartUp();
    void startUpIsLogged();
    void logFolderThatCannotBeWrittenStopsNothing();
    void bannerOpensOurPage_data();
    void bannerOpensOurPage();
};

namespace {
// Presses a button of the modal dialog as soon as it is open.
void pressInModalDialog(const char* button)
{
    // The handler runs later, when a dialog opens, so it keeps the pointer; callers pass string
    // literals, whose storage lasts for the whole run. A failing QVERIFY here only returns from
    // the lambda: the failure is recorded, but the outer test goes on.
    whenModalOpens([button](QWidget* modal) {
        auto* b = modal->findChild<QPushButton*>(QLatin1String(button));
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
    });
}
} // namespace

void TestStartUp::cleanup()
{
    // activeModalWidget gives the topmost modal only, so the loop closes them one by one until
    // none is left. A dialog left open by a failed case would otherwise block the next case's
    // start.
    while (QWidget* w = QApplication::activeModalWidget())
        w->close();
}

// A fresh install: no settings file, or the one of no bytes the installers leave for the users
// to write. Either way the dialog opens with its presets, Close leaves the file as it was, and
// the nurse is asked to restart.
void TestStartUp::withoutSettingsFileShowsDialogThenEnds_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::newRow("no file") << false;
    QTest::newRow("file of no bytes, as installed") << true;
}

void TestStartUp::withoutSettingsFileShowsDialogThenEnds()
{
    QFETCH(bool, fileThere);
    // With false, the fixture leaves no settings file at the path; the final exists check for the
    // "no file" row depends on that.
    StartFixture f(QStringLiteral("his_basic.sql"), false);
    const QString path = settingsFilePath(f.folder.path());
    if (fileThere) {
        // Opening for writing creates the file with no bytes; it is closed when the QFile leaves
        // the block, before the start reads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    bool dialogSeen = false;
    QString dbShown;
    // The handler records what the dialog showed before pressing cxButton2, the Close of the
    // overview, so the checks below run after the dialog is gone.
    whenModalOpens([&](QWidget* modal) {
        dialogSeen = modal->windowTitle() == "Connecting";
        dbShown = modal->findChild<QLineEdit*>("db_hosxp")->text();
        modal->findChild<QPushButton*>("cxButton2")->click();
    });
    QVERIFY(f.startAndWait());
    // The window hides some time after the start returns, so the check retries instead of testing
    // once.
    QTRY_VERIFY(f.window().isHidden());
    QVERIFY(dialogSeen);
    QCOMPARE(dbShown, QString("hosxp_pcu")); // the preset, not the reader's default "hos"
    QCOMPARE(f.messages.texts, QStringList{"กรุณาปิดโปรแกรมแล้วเปิดใช้งานใหม่ !!"});
    QCOMPARE(f.window().panelText(3), QString("check PLV"));
    // The stopped tick and the empty comdep both show that the chain ended at the dialog and the
    // snapshot never ran.
    QVERIFY(!f.window().Timer1.isActive());
    QCOMPARE(f.db.value("select count(*) from comdep").toInt(), 0);
    QCOMPARE(QFile::exists(path), fileThere);
    // A missing file also reports size 0, so this one check holds for both rows.
    QCOMPARE(QFileInfo(path).size(), 0);
}

void TestStartUp::goodStartFillsWindow()
{
    StartFixture f;
    QVERIFY(f.startAndWait());
    TStart_f& w = f.window();
    QCOMPARE(f.messages.texts, QStringList());
    QCOMPARE(w.windowTitle(), QString(" บันทึกข้อมูลส่งเสริมป้องกันโรคผู้ที่มารับบริการ และการให้บริการในชุมชน  For "
                                      "HOSxP : Version : 3680716"));
    QCOMPARE(w.panelText(0), QString("Host/DB"));
    // Panel 1 joins the host and the database name with a slash, as panel 0's "Host/DB" label
    // says.
    QCOMPARE(w.panelText(1), "127.0.0.1/" + f.db.name());
    QCOMPARE(w.panelText(3), QString("สมศรี มีสุข"));
    QCOMPARE(w.panelText(5), QString("ward-pc1.hospital.local | 10.1.2.3"));
    QCOMPARE(w.panelText(7), QString("000012345 : นางบุญมี ศรีสุข"));
    // The test server offers no TLS: the open lock says so.
    const auto* lock = f.find<QLabel>("tlsLock");
    QVERIFY(!lock->pixmap().isNull());
    QCOMPARE(lock->toolTip(), QString("การเชื่อมต่อกับฐานข้อมูล HIS ไม่ได้เข้ารหัส\n"
                                      "Not encrypted: the server offers no TLS"));
    QCOMPARE(f.find<QLabel>("hospital_name")->text(),
             QString("10669 : โรงพยาบาลส่งเสริมสุขภาพตำบลบ้านทดสอบ"));
    // fhn is the hn shown at the start of panel 7.
    QCOMPARE(w.fhn, QString("000012345"));
    const TDSDM& dm = w.DSDM();
    QCOMPARE(dm.session.LoginName, QString("nurse1"));
    QCOMPARE(dm.session.DoctorCode, QString("0001"));
    QCOMPARE(dm.session.HospitalCode, QString("10669"));
    QCOMPARE(dm.session.CurrentVn, QString("000000000000"));

    // The patient's rows, the first in edit state with its hn unchanged.
    ClientDataSet& list = w.serviceList().pp_special_cds;
    // The model and its grid must agree: two rows in the dataset, two in the view, and the footer
    // counts them.
    QCOMPARE(list.rowCount(), 2);
    QCOMPARE(list.state(), DataSetState::Edit);
    QCOMPARE(list.recNo(), 0);
    QCOMPARE(list.value("hn").toString(), QString("000012345"));
    auto* grid = f.find<QTableView>("cxGrid1");
    QCOMPARE(grid->model()->rowCount(), 2);
    QCOMPARE(grid->model()->index(0, 2).data().toString(), QString("ให้คำปรึกษาเลิกบุหรี่"));
    QCOMPARE(grid->model()->index(0, 4).data().toString(), QString("พยาบาลสมศรี มีสุข"));
    QCOMPARE(grid->model()->index(1, 4).data().toString(), QString()); // inactive staff: no name
    QCOMPARE(f.find<QLabel>("cxGrid1Footer")->text(), QString("2"));

    // Presets: the user's staff code, the first place, no service.
    QCOMPARE(f.find<QComboBox>("cxLookupComboBox1")->currentText(), QString("พยาบาลสมศรี มีสุข"));
    QCOMPARE(f.find<QComboBox>("cxLookupComboBox2")->currentText(), QString("ในสถานบริการ"));
    QCOMPARE(f.find<QComboBox>("cxLookupComboBox3")->currentText(), QString());
    // Both connections stay open after a good start, not only while it runs.
    QVERIFY(dm.DSDBConnection.isOpen());
    QVERIFY(dm.UniConnection_hos.isOpen());
}

void TestStartUp::snapshotRegistersComputerAndKeysOnce()
{
    // Each run uses a new fixture and database; run 1 seeds the rows run 0 adds, so equal counts
    // in both runs show the snapshot neither misses them nor adds them twice.
    for (int run = 0; run < 2; ++run) {
        StartFixture fixture;
        StartFixture* f = &fixture;
        if (run == 1) {
            // the second run starts from what the first left behind
            fixture.db.exec("INSERT INTO comdep VALUES ('WARD-PC1.HOSPITAL.LOCAL', '000')");
            fixture.db.exec("INSERT INTO accessoperation VALUES ('ADMIN', 'Access_ADMIN')");
        }
        QVERIFY(f->startAndWait());
        // The computer is stored upper-cased, from the fixture's host name, with depcode "000".
        QCOMPARE(f->db.value("select count(*) from comdep").toInt(), 1);
        QCOMPARE(f->db.value("select depcode from comdep where computer='WARD-PC1.HOSPITAL.LOCAL'")
                     .toString(),
                 QString("000"));
        QCOMPARE(
            f->db.value("select count(*) from accessoperation where rightname='ADMIN'").toInt(), 1);
        // Each of these keys exists exactly once with a NULL value, whether the snapshot added it
        // (run 0) or found it seeded by the fixture (run 1).
        for (const char* key :
             {"depcode_ipd_rx", "finance_style", "opd_transfer_drug_income", "dm_clinic_code",
              "lab_link_bloodgr", "SEPARATE_IMAGE_DATABASE", "SEPARATE_IMAGE_SERVER"}) {
            QCOMPARE(
                f->db.value(QString("select count(*) from sys_var where sys_name='%1'").arg(key))
                    .toInt(),
                1);
            QVERIFY2(isSqlNull(f->db.value(
                         QString("select sys_value from sys_var where sys_name='%1'").arg(key))),
                     key);
        }
        QCOMPARE(f->db.value("select count(*) from sys_var where sys_name='hn_online_for_pelvo'")
                     .toInt(),
                 1);
        QCOMPARE(f->messages.texts, QStringList());
    }
}

void TestStartUp::withoutUserLoadsNothing()
{
    StartFixture f;
    // With no online user, the user's name, the patient's rows and the service box stay empty,
    // while the patient panel and the snapshot still run.
    f.db.exec("DELETE FROM onlineuser");
    QVERIFY(f.startAndWait());
    QCOMPARE(f.messages.texts, QStringList{"ไม่พบ user ที่ใช้งาน HOSxP !"});
    QCOMPARE(f.window().panelText(3), QString());
    QCOMPARE(f.window().panelText(7), QString("000012345 : นางบุญมี ศรีสุข"));
    QCOMPARE(f.window().serviceList().pp_special_cds.rowCount(), 0);
    QCOMPARE(f.find<QComboBox>("cxLookupComboBox3")->count(), 0);
    // the snapshot ran all the same
    QCOMPARE(f.db.value("select count(*) from comdep").toInt(), 1);
    QCOMPARE(f.find<QComboBox>("cxLookupComboBox1")->currentText(), QString());
}

void TestStartUp::withoutPatientLoadsEmptyHn()
{
    StartFixture f;
    // Deleting sys_var removes the current-patient key, so the hn read is empty, and the row added
    // with hn '' is the single row loaded.
    f.db.exec("DELETE FROM sys_var");
    f.db.exec("INSERT INTO pp_special (pp_special_id, hn) VALUES (50, '')");
    QVERIFY(f.startAndWait());
    QCOMPARE(f.messages.texts, QStringList());
    QCOMPARE(f.window().fhn, QString());
    QCOMPARE(f.window().panelText(7), QString(" : "));
    QCOMPARE(f.window().serviceList().pp_special_cds.rowCount(), 1);
    // The snapshot does not add the current-patient key back.
    QCOMPARE(
        f.db.value("select count(*) from sys_var where sys_name='hn_online_for_pelvo'").toInt(), 0);
}

void TestStartUp::nullHnStopsVisitContext()
{
    StartFixture f;
    // A NULL hn, unlike a missing key, gives exactly one message, stops the patient's dataset from
    // opening and leaves panel 7 empty.
    f.db.exec("UPDATE sys_var SET sys_value=NULL WHERE sys_name='hn_online_for_pelvo'");
    QVERIFY(f.startAndWait());
    QCOMPARE(f.messages.texts.size(), 1);
    // What to do in Thai first, then the detail for IT.
    QCOMPARE(f.messages.texts[0],
             QString("ไม่พบ HN ของผู้ป่วยที่เลือกไว้ในโปรแกรม HOSxP กรุณาเลือกผู้ป่วยใน HOSxP "
                     "แล้วเปิดโปรแกรมนี้ใหม่\nThe current patient's HN in sys_var "
                     "\"hn_online_for_pelvo\" is NULL"));
    QCOMPARE(f.window().panelText(7), QString());
    QVERIFY(!f.window().serviceList().pp_special_cds.isActive());
    // the snapshot still preset the staff box
    QCOMPARE(f.find<QComboBox>("cxLookupComboBox1")->currentText(), QString("พยาบาลสมศรี มีสุข"));
}

void TestStartUp::failedConnectionOpensDialog()
{
    StartFixture f;
    ConnectionValues wrong = f.db.params();
    wrong.password = "wrong";
    f.writeSettings(wrong);
    // The handler is set before the start so it is ready for the dialog the failed connection
    // opens.
    pressInModalDialog("cxButton2");
    QVERIFY(f.startAndWait());
    // Only the first two messages are checked and only by their start: the server's text after
    // "Access denied" is not part of the contract. Each message uses \r between its parts.
    QVERIFY(f.messages.texts.size() >= 2);
    QVERIFY2(f.messages.texts[0].startsWith("Connect Error DSDBConnection : " + f.db.name() +
                                            " !!!\rAccess denied for user 'his'"),
             qPrintable(f.messages.texts[0]));
    QVERIFY2(f.messages.texts[1].startsWith("Connect Error  UniConnection_hos : \rAccess denied"),
             qPrintable(f.messages.texts[1]));
    // the chain stops at the first query of the user lookup; the window stays open
    QVERIFY(f.window().isVisible());
    QVERIFY(!f.window().Timer1.isActive());
    QCOMPARE(f.window().panelText(3), QString("check PLV"));
}

// The window closed while its connections are still being opened early (a server far away or
// stuck): the work ends while the window goes, before anything it uses is gone, and the client
// gives both connections up.
void TestStartUp::closingWhileConnectingEndsTheEarlyWork()
{
    // The socket is accepted but no greeting is ever sent, so both connections hang in their
    // opening phase.
    QTcpServer silent; // accepts connections and never greets
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> held;
    // The connection is dropped when silent is destroyed, so the lambda's references to these
    // locals never outlive the test.
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket* s = silent.nextPendingConnection())
            held << s;
    });
    StartFixture f;
    ConnectionValues values = f.db.params();
    values.host = QStringLiteral("127.0.0.1");
    values.port = QString::number(silent.serverPort());
    f.writeSettings(values);
    ConnectionLimits limits;
    // Short limits keep a hanging open from holding the test for long.
    limits.connectSeconds = limits.readSeconds = 1;
    f.window().DSDM().setLimits(limits);
    f.window().show();
    // Both sockets must be accepted, and the early work still running, before the close; otherwise
    // the close would not test the early phase.
    QTRY_COMPARE(held.size(), 2); // both connections are being opened early
    QVERIFY(f.window().DSDM().mainEarly.running());
    f.closeWindow();
    for (QTcpSocket* s : held)
        QTRY_COMPARE_WITH_TIMEOUT(s->state(), QAbstractSocket::UnconnectedState, 500);
    qDeleteAll(held);
}

void TestStartUp::badPortStopsTheTick()
{
    StartFixture f;
    // The fixture has already written the settings file; it is rewritten here so its port line can
    // be edited.
    QFile ini(f.folder.filePath("KORVALEN-WIN32.INI"));
    QVERIFY(ini.exists());
    f.writeSettings(f.db.params());
    // A port that is not a number is stored as text by a hand-edited file.
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QByteArray text = ini.readAll();
    ini.close();
    // The line runs from its key up to the CR LF ending it, and only that span is replaced with
    // the enciphered value.
    const int at = text.indexOf("port_hosxp=");
    const int end = text.indexOf("\r\n", at);
    text.replace(at, end - at, "port_hosxp=UoN3TA=="); // enciphered "33o6"
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(text);
    ini.close();
    QVERIFY(f.startAndWait());
    // The message carries the deciphered text; the connection never opens and the tick never
    // starts.
    QCOMPARE(f.messages.texts, QStringList{"'33o6' is not a valid integer value"});
    QVERIFY(!f.window().DSDM().DSDBConnection.isOpen());
    QVERIFY(!f.window().Timer1.isActive());
}

void TestStartUp::navigationBarSlides()
{
    StartFixture f;
    TStart_f& w = f.window();
    QWidget* bar = f.find<QWidget>("dxNavBar1");
    QVERIFY(bar->isHidden());
    QList<int> widths;
    // Each tick calls the timer's handler directly, with no waiting, and records the width, or 0
    // once the bar is hidden.
    auto tick = [&] {
        w.CloseTimerTimer();
        widths << (bar->isHidden() ? 0 : bar->width());
    };
    tick(); // shows it
    QCOMPARE(widths, QList<int>{162});
    for (int i = 0; i < 3; ++i)
        tick();
    // The first slide shrinks the bar by 30 and then 60 before hiding it.
    QCOMPARE(widths, (QList<int>{162, 132, 72, 0}));
    widths.clear();
    tick();
    tick();
    tick();
    // The second slide starts from the larger step, shrinking by 120 at once, so the bar hides
    // after two steps.
    QCOMPARE(widths, (QList<int>{162, 42, 0})); // lc keeps growing
    QVERIFY(!w.CloseTimer.isActive());
}

void TestStartUp::hostLookupWithoutAddress()
{
    StartFixture f;
    // An empty address still fills panel 5 with the separator, and the name in comdep is the host
    // name upper-cased.
    f.platform.host = HostLookup{"ward-pc1", ""}; // the resolver knew no address for the name
    QVERIFY(f.startAndWait());
    QCOMPARE(f.window().panelText(5), QString("ward-pc1 | "));
    QCOMPARE(f.window().panelText(3), QString("สมศรี มีสุข"));
    QCOMPARE(f.db.value("select computer from comdep").toString(), QString("WARD-PC1"));
}

void TestStartUp::connectionEntryOpensDialogAndReloadsNothing()
{
    StartFixture f;
    QVERIFY(f.startAndWait());
    const QString patient = f.window().panelText(7);
    // Item 1 has no action: it opens no dialog.
    QTest::mouseClick(f.find<QAbstractButton>("dxNavBar1Item1"), Qt::LeftButton); // no action
    QVERIFY(!QApplication::activeModalWidget());
    // Two rounds show that the dialog opens again after a first apply and stores the same change a
    // second time.
    for (int i = 0; i < 2; ++i) {
        // The nurse points the program at another database: it is stored and connected,
        // but what the window shows stays as it was until the next start.
        whenModalOpens([](QWidget* dialog) {
            auto* db = dialog->findChild<QLineEdit*>("db_hosxp");
            QVERIFY(db);
            db->setText("mysql");
            dialog->findChild<QPushButton*>("cxButton1")->click();
        });
        QTest::mouseClick(f.find<QAbstractButton>("dxNavBar1Item8"), Qt::LeftButton);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(f.window().connectionValues().db, QString("mysql"));
        QCOMPARE(f.window().DSDM().DSDBConnection.params().db, QString("mysql"));
        QVERIFY(f.window().DSDM().DSDBConnection.isOpen());
        QCOMPARE(f.window().panelText(7), patient);
        QCOMPARE(f.window().panelText(1), "127.0.0.1/" + f.db.name());
    }
    QCOMPARE(f.messages.texts, QStringList());
}

void TestStartUp::quotesInNamesThroughStartUp()
{
    StartFixture f;
    // The names mix single and double quotes, a backslash and carets; the statements below escape
    // them with backslashes, the way the server reads them.
    f.platform.computer = "o'pc\"1\\^^";
    f.platform.host.name = "o'host\"1\\^^";
    f.db.exec("UPDATE onlineuser SET servername='o\\'pc\"1\\\\^^', kskloginname='o\\'nurse'");
    f.db.exec("UPDATE opduser SET loginname='o\\'nurse' WHERE loginname='nurse1'");
    f.db.exec("UPDATE sys_var SET sys_value='12\\'3\"' WHERE sys_name='hn_online_for_pelvo'");
    f.db.exec("INSERT INTO patient VALUES ('12\\'3\"', 'นาย', 'อัญประกาศ', 'ทดสอบ')");
    f.db.exec("INSERT INTO pp_special (pp_special_id, hn) VALUES (60, '12\\'3\"')");
    QVERIFY(f.startAndWait());
    QCOMPARE(f.messages.texts, QStringList());
    QCOMPARE(f.window().panelText(3), QString("สมศรี มีสุข"));
    QCOMPARE(f.window().panelText(7), QString("12'3\" : นายอัญประกาศ ทดสอบ"));
    QCOMPARE(f.window().serviceList().pp_special_cds.rowCount(), 1);
    // comdep takes the upper-cased host name, not platform.computer.
    QCOMPARE(f.db.value("select computer from comdep").toString(), QString("O'HOST\"1\\^^"));
}

void TestStartUp::startUpIsLogged()
{
    QTemporaryDir dir;
    DailyLog log(dir.path());
    // A fixed clock fixes the day, and with it the log file name checked below.
    log.setClock([] { return QDateTime(QDate(2026, 3, 4), QTime(7, 30)); });
    DailyLog::install(&log);
    StartFixture f;
    QVERIFY(f.startAndWait());
    DailyLog::install(nullptr);
    QCOMPARE(f.messages.texts, QStringList());

    QFile file(log.fileOf(QDate(2026, 3, 4)));
    // Text mode turns CR LF into \n, so each expected entry can end in \n.
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text)); // CR LF on Windows
    const QString text = QString::fromUtf8(file.readAll());
    // The target names the user, host, port and database, but never the password, which is checked
    // as absent.
    const QString target = QString("his@127.0.0.1:%1/%2").arg(f.db.params().port).arg(f.db.name());
    for (const QString& entry :
         {"settings: " + QDir::toNativeSeparators(f.folder.filePath("KORVALEN-WIN32.INI")) + "\n",
          "connect: " + target + "\n", "connected: " + target + "\n",
          QString("update: published build 3680716, this build 3680716\n")})
        QVERIFY2(text.contains(entry), qPrintable(entry + " not in:\n" + text));
    QVERIFY(!text.contains(f.db.params().password));
}

void TestStartUp::logFolderThatCannotBeWrittenStopsNothing()
{
    QTemporaryDir dir;
    // A plain file named "log" means the log folder below it can never be made.
    QFile blocker(dir.filePath("log"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DailyLog log(dir.filePath("log/korvalen")); // a folder inside a file: never made
    DailyLog::install(&log);
    StartFixture f;
    QVERIFY(f.startAndWait());
    // Pressing cxButton3 hides the window; the start and this press run with no messages even
    // though nothing can be logged.
    QTest::mouseClick(f.find<QPushButton>("cxButton3"), Qt::LeftButton);
    DailyLog::install(nullptr);
    QCOMPARE(f.messages.texts, QStringList());
    QCOMPARE(f.window().panelText(7), QString("000012345 : นางบุญมี ศรีสุข"));
    QVERIFY(f.window().isHidden());
}

void TestStartUp::bannerOpensOurPage_data()
{
    QTest::addColumn<bool>("pageInstalled");
    QTest::newRow("page beside the program") << true;
    QTest::newRow("bare executable") << false;
}

void TestStartUp::bannerOpensOurPage()
{
    QFETCH(bool, pageInstalled);
    StartFixture f;
    // The page is looked for in the program's folder; the first row creates it there, empty.
    const QString page = f.folder.filePath("Korvalen-help.html");
    if (pageInstalled) {
        QFile file(page);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(f.startAndWait());
    QTest::mouseClick(f.find<QToolButton>("Image2"), Qt::LeftButton);
    // platform.started records what the program asked the system to open: the page's native path
    // when it exists, nothing when it doesn't.
    QCOMPARE(f.platform.started,
             pageInstalled ? QStringList{"open " + QDir::toNativeSeparators(page)} : QStringList());
    QCOMPARE(f.messages.texts, QStringList());
}

QTEST_MAIN(TestStartUp)
#include "TestStartUp.moc"
