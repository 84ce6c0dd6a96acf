// Messages that say what happened: failures that pressing Save all again cannot mend are told as
// such, and a failure says what failed (the service number, a value, the settings file).
#include "support/LimitedAccount.h"
#include "support/StartFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

// Each test builds its own StartFixture, drives the main window through widgets found by object
// name, and checks what the program said through f.messages.texts.
class TestMessages : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void rowDeletedElsewhereCountsAsDeleted();
    void idsTakenSayTheCounterIsBehind();
    void deniedLockSaysTheServiceNumberFailed();
    void valueTheCharacterSetCannotHoldIsNamed();
    void unreadableSettingsFileIsSaid();

private:
    // Picks the service by its shown text and presses cxButton5. A failing QVERIFY here only
    // returns from this helper, so the calling test goes on and reports its own failures too.
    static void addService(StartFixture& f)
    {
        auto* box = f.find<QComboBox>("cxLookupComboBox3");
        box->setCurrentIndex(box->findText("ให้สุขศึกษารายบุคคล"));
        QVERIFY(box->currentIndex() >= 0);
        QTest::mouseClick(f.find<QPushButton>("cxButton5"), Qt::LeftButton);
    }
    static void click(StartFixture& f, const char* name)
    {
        auto* b = f.find<QAbstractButton>(name);
        QVERIFY2(b, name);
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

// A failing test can leave a message box open. Closing in a loop also reaches a modal that becomes
// active once the one above it closes.
void TestMessages::cleanup()
{
    while (QWidget* w = QApplication::activeModalWidget())
        w->close();
}

void TestMessages::rowDeletedElsewhereCountsAsDeleted()
{
    StartFixture f;
    QVERIFY(f.startAndWait());
    auto* grid = f.find<QTableView>("cxGrid1");
    grid->setCurrentIndex(grid->model()->index(1, 2));
    // This queued true answers the delete confirmation that navDelete asks.
    f.messages.answers << true;
    click(f, "navDelete");
    // The texts are cleared so that only what the save says is compared below.
    f.messages.texts.clear();
    // The row is gone before Save all runs. The save must then count it as deleted: no message, no
    // pending change, and one row left.
    f.db.exec("DELETE FROM pp_special WHERE pp_special_id=2"); // another workstation, first
    click(f, "cxButton16");
    QCOMPARE(f.messages.texts, QStringList());
    QVERIFY(f.window().isHidden());
    QCOMPARE(f.window().serviceList().pp_special_cds.changeCount(), 0);
    QCOMPARE(f.db.value("select count(*) from pp_special").toInt(), 1);
}

void TestMessages::idsTakenSayTheCounterIsBehind()
{
    StartFixture f;
    // With the serial table empty, the next id is 1, which the table already holds. The save fails
    // on the duplicate key, and the change stays pending.
    f.db.exec("DELETE FROM serial"); // started anew at 1, below the table's ids
    QVERIFY(f.startAndWait());
    addService(f);
    click(f, "cxButton16");
    QCOMPARE(f.messages.texts,
             QStringList{"บันทึกไม่สำเร็จ 1 รายการ: เลขลำดับบริการ (pp_special_id) ซ้ำกับที่มีอยู่แล้วในตาราง "
                         "pp_special เพราะตัวนับ serial \"pp_special_id\" ตามหลังข้อมูลในตาราง กด "
                         "\"บันทึก ทั้งหมด\" อีกก็ไม่สำเร็จ กรุณาแจ้งผู้ดูแลระบบ (IT) ให้แก้ตัวนับนี้ก่อน\r"
                         "Duplicate entry '1' for key 'PRIMARY'"});
    QVERIFY(f.window().isVisible());
    QCOMPARE(f.window().serviceList().pp_special_cds.changeCount(), 1);
}

void TestMessages::deniedLockSaysTheServiceNumberFailed()
{
    StartFixture f;
    // The account's params become the program's settings before start, so the program connects
    // through this account.
    const LimitedAccount account(f.db, QString(), [](const QString&) { return QString("ALL"); });
    f.writeSettings(account.params());
    QVERIFY(f.startAndWait());
    QCOMPARE(f.messages.texts, QStringList());
    addService(f);
    // The message comes when the service is added, not on save. The added row is not kept.
    QCOMPARE(f.messages.texts.size(), 1);
    const QString said = f.messages.texts[0];
    QVERIFY2(said.startsWith("Access denied for user"), qPrintable(said));
    QVERIFY2(said.endsWith("\rขอเลขลำดับบริการใหม่ (serial \"pp_special_id\") ไม่สำเร็จ: "
                           "ผู้ใช้ฐานข้อมูลต้องมีสิทธิ์แก้ไขและ LOCK TABLES ตาราง serial "
                           "กรุณาแจ้งผู้ดูแลระบบ (IT)"),
             qPrintable(said));
    QCOMPARE(f.window().serviceList().pp_special_cds.changeCount(), 0);
}

void TestMessages::valueTheCharacterSetCannotHoldIsNamed()
{
    StartFixture f;
    // A Lao login against a tis620 table makes the server report a collation mix. The message adds
    // which value the character set cannot hold.
    f.db.exec("ALTER TABLE opduser CONVERT TO CHARACTER SET tis620");
    f.db.exec("UPDATE onlineuser SET kskloginname='ສົມສີ'"); // a Lao login
    QVERIFY(f.startAndWait());
    QCOMPARE(f.messages.texts.size(), 1);
    const QString said = f.messages.texts[0];
    QVERIFY2(said.startsWith("Illegal mix of collations (tis620_thai_ci,IMPLICIT)"),
             qPrintable(said));
    QVERIFY2(said.endsWith("\rค่า \"ສົມສີ\" มีอักขระที่ชุดอักขระ tis620 ของฐานข้อมูล HIS เก็บไม่ได้"),
             qPrintable(said));
}

void TestMessages::unreadableSettingsFileIsSaid()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a file that exists and cannot be read, as /proc/self/mem on Linux");
#else
    StartFixture f(QStringLiteral("his_basic.sql"), false);
    const QString path = f.folder.filePath("KORVALEN-WIN32.INI");
    // The link exists, but reading through it fails, which exercises the read error and not a
    // missing file.
    QVERIFY(QFile::link("/proc/self/mem", path)); // there, but reading it fails
    int dialogs = 0;                              // the connection dialog has nothing to offer here
    // Any modal dialog during start is closed and counted, so that a dialog cannot block
    // startAndWait. The test expects none.
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ++dialogs;
            modal->close();
        }
    });
    closer.start(20);
    QVERIFY(f.startAndWait());
    closer.stop();
    QCOMPARE(dialogs, 0);
    QCOMPARE(f.messages.texts.size(), 1);
    QVERIFY2(f.messages.texts[0].startsWith("อ่านไฟล์ตั้งค่าการเชื่อมต่อไม่ได้: " + path + "\r"),
             qPrintable(f.messages.texts[0]));
    QVERIFY(f.window().isVisible());
    // The window still opens after the message, but with no database connection.
    QVERIFY(!f.window().DSDM().DSDBConnection.isOpen());
#endif
}

QTEST_MAIN(TestMessages)
#include "TestMessages.moc"
