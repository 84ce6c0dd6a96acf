// Faults a workstation meets: the database server gone before start-up, between start-up and
// Add item, and in the middle of Save all; values with quotes through the whole recording.
// Nothing the nurse entered is lost, and every failure is said.
#include "base/Guard.h"
#include "db/SqlLiteral.h"
#include "support/ModalHelper.h"
#include "support/PrivateServer.h"
#include "support/StartFixture.h"

#include <QComboBox>
#include <QPushButton>
#include <QtTest>

class TestFaults : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void serverDownBeforeStartUp();
    void serverDownBeforeAddItem();
    void serverDownDuringSaveAll();
    void quotedValuesThroughRecording();

private:
    // Picks the service by its shown text and clicks Add item. A missing name gives findText -1,
    // which clears the selection.
    static void addService(StartFixture& f, const QString& name)
    {
        auto* box = f.find<QComboBox>("cxLookupComboBox3");
        box->setCurrentIndex(box->findText(name));
        QTest::mouseClick(f.find<QPushButton>("cxButton5"), Qt::LeftButton);
    }
};

// Closes every modal left open by a failed case, one by one until none is active, so the next case
// is not blocked by it.
void TestFaults::cleanup()
{
    while (QWidget* w = QApplication::activeModalWidget())
        w->close();
}

void TestFaults::serverDownBeforeStartUp()
{
    PrivateServer server;
    StartFixture f;
    // The settings name the database before the server stops, so start-up meets a server it cannot
    // reach.
    f.writeSettings(server.createDatabase("his", "his_basic.sql"));
    server.stop();
    // Answers the modal that start-up opens, so startAndWait does not wait on it.
    whenModalOpens([](QWidget* dialog) { dialog->findChild<QPushButton*>("cxButton2")->click(); });
    QVERIFY(f.startAndWait());
    QVERIFY(f.window().isVisible());
    // A server that cannot be reached is said once, not once for each connection.
    QCOMPARE(f.messages.texts.size(), 2);
    QVERIFY2(f.messages.texts[0].startsWith(
                 "Connect Error DSDBConnection : his !!!\rCan't connect to server on '127.0.0.1'"),
             qPrintable(f.messages.texts[0]));
    QCOMPARE(f.messages.texts[1],
             QString("ยังไม่ได้เชื่อมต่อกับฐานข้อมูล HOSxP กรุณาตรวจสอบค่าที่เมนู \"กำหนดค่าเชื่อมต่อ\" "
                     "แล้วเปิดโปรแกรมใหม่ หรือแจ้งผู้ดูแลระบบ\nNot connected to the database server"));
}

void TestFaults::serverDownBeforeAddItem()
{
    PrivateServer server;
    StartFixture f;
    f.writeSettings(server.createDatabase("his", "his_basic.sql"));
    QVERIFY(f.startAndWait());
    QCOMPARE(f.messages.texts, QStringList());
    // The list is taken before the server stops, so its rows and changes can be checked after the
    // failed Add item.
    ClientDataSet& list = f.window().serviceList().pp_special_cds;
    server.stop();
    addService(f, "ให้สุขศึกษารายบุคคล");
    QCOMPARE(f.messages.texts.size(), 1);
    // Thai first, with what to do; the client library's words after.
    QVERIFY2(f.messages.texts[0].startsWith(connectionLostText()) &&
                 f.messages.texts[0].contains("server"),
             qPrintable(f.messages.texts[0]));
    // The two rows from his_basic.sql are still there, with no pending change.
    QCOMPARE(list.rowCount(), 2); // no half-made row
    QCOMPARE(list.changeCount(), 0);

    // After the restart the same Add item succeeds, without restarting the program.
    server.start();
    addService(f, "ให้สุขศึกษารายบุคคล");
    QCOMPARE(list.changeCount(), 1);
    QTest::mouseClick(f.find<QPushButton>("cxButton16"), Qt::LeftButton);
    QCOMPARE(f.messages.texts.size(), 1);
    QVERIFY(f.window().isHidden());
    // The fixture's 2 rows plus the one saved make 3.
    QCOMPARE(server.value("his", "select count(*) from pp_special").toInt(), 3);
}

void TestFaults::serverDownDuringSaveAll()
{
    PrivateServer server;
    StartFixture f;
    f.writeSettings(server.createDatabase("his", "his_basic.sql"));
    QVERIFY(f.startAndWait());
    for (int i = 0; i < 5; ++i)
        addService(f, "ให้สุขศึกษารายบุคคล");
    ClientDataSet& list = f.window().serviceList().pp_special_cds;
    QCOMPARE(list.changeCount(), 5);

    int inserts = 0;
    // The observer sees each statement before it is sent. The server stops at the third INSERT.
    f.window().DSDM().DSDBConnection.setObserver([&](const QString& sql) {
        if (sql.startsWith("INSERT") && ++inserts == 3)
            server.stop(); // the rows, which go out together, never reach the server
    });
    QTest::mouseClick(f.find<QPushButton>("cxButton16"), Qt::LeftButton);
    // The observer is removed so the retry below runs against a live server.
    f.window().DSDM().DSDBConnection.setObserver(nullptr);
    QVERIFY(f.window().isVisible());
    QCOMPARE(f.messages.texts.size(), 1);
    // The rows' fate is not known to the program: it says so, and what comes next.
    QVERIFY2(
        f.messages.texts[0].startsWith("การเชื่อมต่อกับฐานข้อมูล HIS ขาดหายระหว่างบันทึก: บันทึกแล้ว 0 รายการ, "
                                       "ยืนยันไม่ได้ 5 รายการ (ฐานข้อมูลอาจบันทึกไว้แล้ว) "),
        qPrintable(f.messages.texts[0]));
    // All five changes are kept for another Save all.
    QCOMPARE(list.changeCount(), 5);

    server.start();
    // None of the five reached the table, though the program could not confirm this.
    QCOMPARE(server.value("his", "select count(*) from pp_special").toInt(), 2);
    QTest::mouseClick(f.find<QPushButton>("cxButton16"), Qt::LeftButton);
    QCOMPARE(f.messages.texts.size(), 1);
    QVERIFY(f.window().isHidden());
    // 2 + 5 = 7, and 7 distinct ids show the retried rows took no id twice.
    QCOMPARE(server.value("his", "select count(*) from pp_special").toInt(), 7);
    QCOMPARE(server.value("his", "select count(distinct pp_special_id) from pp_special").toInt(),
             7);
}

void TestFaults::quotedValuesThroughRecording()
{
    // This mixes single and double quotes, a backslash and carets to test every kind of quoting.
    const QString hn = "12'3\"4\\^^";
    StartFixture f;
    f.platform.computer = "pc'2\"\\^^";
    // The backslash escape in 'o\'nurse' stores the login as o'nurse.
    f.db.exec("UPDATE onlineuser SET servername=" + sqlLiteral(f.platform.computer) +
              ", kskloginname='o\\'nurse'");
    f.db.exec("UPDATE opduser SET loginname='o\\'nurse' WHERE loginname='nurse1'");
    f.db.exec("UPDATE sys_var SET sys_value=" + sqlLiteral(hn) +
              " WHERE sys_name='hn_online_for_pelvo'");
    f.db.exec("INSERT INTO patient VALUES (" + sqlLiteral(hn) + ", 'นาย', 'อัญประกาศ', 'ทดสอบ')");
    QVERIFY(f.startAndWait());
    // The HN read from sys_var comes back character for character.
    QCOMPARE(f.window().fhn, hn);
    addService(f, "ให้สุขศึกษารายบุคคล");
    QTest::mouseClick(f.find<QPushButton>("cxButton16"), Qt::LeftButton);
    QCOMPARE(f.messages.texts, QStringList());
    QVERIFY(f.window().isHidden());
    // Id 3 follows the fixture's rows 1 and 2, so this is the new row.
    QCOMPARE(f.db.value("select hn from pp_special where pp_special_id=3").toString(), hn);
    QCOMPARE(f.db.value("select doctor from pp_special where pp_special_id=3").toString(),
             QString("0001"));
}

QTEST_MAIN(TestFaults)
#include "TestFaults.moc"
