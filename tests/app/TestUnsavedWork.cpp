// Work the nurse entered and has not saved: closing the main window or a checklist form asks
// before dropping it, Save all that wrote everything still closes at once, and an edited row
// that another workstation deleted is said as such, with the offer to take it out of the list.
#include "checklists/FormSession.h"
#include "support/ModalHelper.h"
#include "support/StartFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QWindow>
#include <QtTest>
#include <algorithm>

// Each test starts its own fixture and checks both the messages it records (texts, default
// answers) and what the window, the list and the database hold afterwards.
class TestUnsavedWork : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test and closes each modal widget still active, so a question or form left
    // open by a failing check does not sit over the next test.
    void cleanup();
    void closingWithUnsavedRowsAsks_data();
    void closingWithUnsavedRowsAsks();
    void closingWithNothingUnsavedAsksNothing();
    void escInChecklistWithTicksAsks_data();
    void escInChecklistWithTicksAsks();
    void rowDeletedElsewhereIsOfferedForTakingOut_data();
    void rowDeletedElsewhereIsOfferedForTakingOut();

private:
    // The exact question asked before unsaved rows are dropped, with the row count in place of %1:
    // three added rows give question(3).
    static QString question(int rows)
    {
        return QStringLiteral("ยังไม่ได้บันทึก %1 รายการ ปิดโดยไม่บันทึกหรือไม่ ?").arg(rows);
    }
    // Picks the service by its shown text and clicks cxButton5, which adds one row to the list
    // without writing it to the database.
    static void addService(StartFixture& f)
    {
        auto* box = f.find<QComboBox>("cxLookupComboBox3");
        box->setCurrentIndex(box->findText("ให้สุขศึกษารายบุคคล"));
        QVERIFY(box->currentIndex() >= 0);
        QTest::mouseClick(f.find<QPushButton>("cxButton5"), Qt::LeftButton);
    }
};

void TestUnsavedWork::cleanup()
{
    while (QWidget* w = QApplication::activeModalWidget())
        w->close();
}

void TestUnsavedWork::closingWithUnsavedRowsAsks_data()
{
    // true closes through the window handle, as the title bar's close does; false clicks
    // cxButton3.
    QTest::addColumn<bool>("closeBox"); // else the close button
    QTest::addColumn<bool>("answer");
    QTest::newRow("close button, Yes") << false << true;
    QTest::newRow("close button, No") << false << false;
    QTest::newRow("close box, Yes") << true << true;
    QTest::newRow("close box, No") << true << false;
}

void TestUnsavedWork::closingWithUnsavedRowsAsks()
{
    QFETCH(bool, closeBox);
    QFETCH(bool, answer);
    StartFixture f;
    QVERIFY(f.startAndWait());
    for (int i = 0; i < 3; ++i)
        addService(f);
    QCOMPARE(f.messages.texts, QStringList());
    // The answer is queued before closing, so the recorded message box takes it instead of
    // waiting.
    f.messages.answers << answer;
    if (closeBox)
        f.window().windowHandle()->close();
    else
        QTest::mouseClick(f.find<QPushButton>("cxButton3"), Qt::LeftButton);
    QCOMPARE(f.messages.texts, QStringList{question(3)});
    // No is offered as the default, so a stray Enter keeps the work.
    QCOMPARE(f.messages.defaults, QList<Messages::Answer>{Messages::Answer::No});
    QCOMPARE(f.window().isHidden(), answer);
    // No: everything stays for Save all.
    QCOMPARE(f.window().serviceList().pp_special_cds.changeCount(), 3);
    // The database still holds only the fixture's two rows: nothing of the three was written,
    // whatever the answer.
    QCOMPARE(f.db.value("select count(*) from pp_special").toInt(), 2);
}

void TestUnsavedWork::closingWithNothingUnsavedAsksNothing()
{
    StartFixture f;
    QVERIFY(f.startAndWait());
    addService(f);
    addService(f);
    // Save all with Auto_close wrote everything: it closes at once.
    QTest::mouseClick(f.find<QPushButton>("cxButton16"), Qt::LeftButton);
    QCOMPARE(f.messages.texts, QStringList());
    QVERIFY(f.window().isHidden());
    // Two rows from the fixture plus the two added make 4.
    QCOMPARE(f.db.value("select count(*) from pp_special").toInt(), 4);

    // A fresh fixture with nothing added: the close button hides the window without asking.
    StartFixture g;
    QVERIFY(g.startAndWait());
    QTest::mouseClick(g.find<QPushButton>("cxButton3"), Qt::LeftButton);
    QCOMPARE(g.messages.texts, QStringList());
    QVERIFY(g.window().isHidden());
}

void TestUnsavedWork::escInChecklistWithTicksAsks_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<bool>("answer");
    QTest::newRow("two ticked, Yes drops them") << 2 << true;
    QTest::newRow("two ticked, No keeps the form") << 2 << false;
    QTest::newRow("nothing ticked closes at once") << 0 << false;
}

void TestUnsavedWork::escInChecklistWithTicksAsks()
{
    QFETCH(int, ticks);
    QFETCH(bool, answer);
    StartFixture f;
    f.db.runFile("service_types.sql");
    QVERIFY(f.startAndWait());
    f.messages.answers << answer;
    bool openAfterEsc = false;
    // The handler runs when the form that cxButton17 opens becomes modal, so everything inside it
    // happens while that click is still being handled.
    whenModalOpens([&](QWidget* modal) {
        auto* form = qobject_cast<ChecklistForm*>(modal);
        QVERIFY(form);
        // Ticks column 0 of the first `ticks` rows; with 0 it ticks nothing and Esc should close
        // the form without a question.
        for (int row = 0; row < ticks; ++row)
            clickTick(*form, 0, row);
        QTest::keyClick(form, Qt::Key_Escape);
        openAfterEsc = form->isVisible();
        if (openAfterEsc)
            clickSave(*form); // the ticks are still there to be saved
    });
    QTest::mouseClick(f.find<QPushButton>("cxButton17"), Qt::LeftButton);
    // Only ticks are unsaved work: with two ticks the question carries 2, with none nothing is
    // asked.
    const bool asked = ticks > 0;
    QCOMPARE(f.messages.texts, asked ? QStringList{question(ticks)} : QStringList());
    QCOMPARE(f.messages.defaults.size(), asked ? 1 : 0);
    QVERIFY(!f.messages.defaults.contains(Messages::Answer::Yes));
    // The form stays only when asked and answered No; then the save puts the two ticks into the
    // list as two changes.
    QCOMPARE(openAfterEsc, asked && !answer);
    QCOMPARE(f.window().serviceList().pp_special_cds.changeCount(), openAfterEsc ? ticks : 0);
}

void TestUnsavedWork::rowDeletedElsewhereIsOfferedForTakingOut_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("Yes takes it out") << true;
    QTest::newRow("No keeps it") << false;
}

void TestUnsavedWork::rowDeletedElsewhereIsOfferedForTakingOut()
{
    QFETCH(bool, answer);
    StartFixture f;
    QVERIFY(f.startAndWait());
    ClientDataSet& list = f.window().serviceList().pp_special_cds;
    const int id = list.fieldIndex("pp_special_id");
    // The second row is the fixture's row with id 2; editing it leaves one change pending for Save
    // all.
    QCOMPARE(list.value(1, id).toInt(), 2);
    list.setRecNo(1); // the service of the other visit's row is changed
    list.edit();
    list.setValue("pp_special_type_id", 901);
    list.post();
    addService(f);
    // The row is deleted before Save all, so the write of the edited row finds nothing to update
    // while the added row still goes in.
    f.db.exec("DELETE FROM pp_special WHERE pp_special_id=2"); // another workstation, first
    f.messages.answers << answer;
    QTest::mouseClick(f.find<QPushButton>("cxButton16"), Qt::LeftButton);
    QCOMPARE(f.messages.texts,
             QStringList{"บันทึกไม่สำเร็จ 1 รายการ: รายการที่แก้ไขไว้ไม่มีในฐานข้อมูลแล้ว "
                         "(ถูกลบจากเครื่องอื่น) กด \"บันทึก ทั้งหมด\" อีกก็ไม่สำเร็จ "
                         "เอารายการนี้ออกจากรายการหรือไม่ ?\rThe row to write was not found"});
    QCOMPARE(f.messages.defaults, QList<Messages::Answer>{Messages::Answer::No});
    // The new row was written either way.
    QCOMPARE(f.db.value("select count(*) from pp_special").toInt(), 2);
    QCOMPARE(f.db.value("select count(*) from pp_special where pp_special_id=2").toInt(), 0);
    QList<int> ids;
    for (int row = 0; row < list.rowCount(); ++row)
        ids << list.value(row, id).toInt();
    std::sort(ids.begin(), ids.end());
    if (answer) {
        // Yes takes id 2 out of the list, leaving no change pending, so Save all closes the
        // window.
        QCOMPARE(ids, (QList<int>{1, 3}));
        QCOMPARE(list.changeCount(), 0);
        QVERIFY(f.window().isHidden()); // Auto_close: nothing is left to write
    } else {
        // No keeps id 2 and its pending change, so a later Save all meets the same refusal.
        QCOMPARE(ids, (QList<int>{1, 2, 3}));
        QCOMPARE(list.changeCount(), 1);
        QVERIFY(f.window().isVisible());
    }
}

QTEST_MAIN(TestUnsavedWork)
#include "TestUnsavedWork.moc"
