// The working area against the real test server: required boxes, Add item, the grid, Save all.
#include "app/DateBox.h"
#include "db/SqlLiteral.h"
#include "support/StartFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

// Each slot builds its own StartFixture, starts it and drives the service list through widgets
// found by object name, so no state carries from one test function to the next; the checks read
// both the in-memory ClientDataSet and the test database.
class TestServiceList : public QObject
{
    Q_OBJECT
private slots:
    void requiredBoxes_data();
    void requiredBoxes();
    void addItemTwiceGivesTwoIds();
    void saveAllWritesAndCloses();
    void saveAllKeepsWindowWhenAutoCloseUnticked();
    void saveAllWithEmptyLogWritesNothing();
    void gridDeletionReachesTableOnlyBySaveAll();
    void failedRowsStayAndAreReported();
    void closeDropsUnsavedRows();
    void navigatorOnEmptyGridDoesNothing();
    void storesTheSecondShown();
    void hnEqualOnTheServerIsNoChange_data();
    void hnEqualOnTheServerIsNoChange();
    void navigatorInsertDoesWhatAddItemDoes();
    void navigatorInsertNeedsTheBoxes();

private:
    // Selects the service by its shown text; findText gives -1 when no item matches, which leaves
    // the box empty and records a failure here, though QVERIFY returns only from this helper and
    // the calling test goes on.
    static void pickService(StartFixture& f, const QString& name)
    {
        auto* box = f.find<QComboBox>("cxLookupComboBox3");
        box->setCurrentIndex(box->findText(name));
        QVERIFY(box->currentIndex() >= 0);
    }
    // Row 3, the one the test added, as Add item fills it: the visit, patient, hospital, staff
    // 0001, place 1, service 902 and the date shown; the two seed rows beside it.
    static void verifyThirdRowStored(StartFixture& f, const QDateTime& when)
    {
        // Reads row 3 from the database, not from the grid, so this passes only once Save all has
        // written it; the final count of 3 rules out a second insert.
        const DataPacket rows =
            f.db.query("select vn, hn, dest_hospcode, doctor, pp_special_service_place_type_id, "
                       "pp_special_type_id, entry_datetime from pp_special where pp_special_id=3");
        QCOMPARE(rows.rows.size(), 1);
        const QVector<QVariant>& r = rows.rows[0];
        QCOMPARE(r[0].toString(), QString("000000000000"));
        QCOMPARE(r[1].toString(), QString("000012345"));
        QCOMPARE(r[2].toString(), QString("10669"));
        QCOMPARE(r[3].toString(), QString("0001"));
        QCOMPARE(r[4].toInt(), 1);
        QCOMPARE(r[5].toInt(), 902);
        QCOMPARE(r[6].toDateTime(), when);
        QCOMPARE(f.db.value("select count(*) from pp_special").toInt(), 3);
    }
    // Takes any kind of button by object name; QVERIFY2 puts the missing name in the failure, and
    // the mouse click goes through the same signal path as a user's click.
    static void click(StartFixture& f, const char* name)
    {
        auto* b = f.find<QAbstractButton>(name);
        QVERIFY2(b, name);
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

// One row per empty box and button: staff is tried against Add item and each of the five form
// buttons, while place, service and date are tried against one or two buttons; the message text,
// double blanks included, must match exactly because the whole message list is compared.
void TestServiceList::requiredBoxes_data()
{
    QTest::addColumn<QString>("emptyBox");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    const QStringList formButtons{"cxButton4", "cxButton7", "cxButton11", "cxButton17",
                                  "cxButton12"};
    // The row name is built from the button, so the six staff rows read as, for example, "staff,
    // cxButton5".
    for (const QString& b : QStringList{"cxButton5"} + formButtons)
        QTest::addRow("staff, %s", qPrintable(b)) << "staff" << b << "invalid เจ้าหน้าที่ !";
    QTest::newRow("place, add") << "place"
                                << "cxButton5"
                                << "invalid  สถานที่  !";
    QTest::newRow("place, form") << "place"
                                 << "cxButton4"
                                 << "invalid  สถานที่  !";
    QTest::newRow("service, add") << "service"
                                  << "cxButton5"
                                  << "invalid  การให้บริการ  !";
    QTest::newRow("date cleared, add") << "date"
                                       << "cxButton5"
                                       << "invalid  วันที่ให้บริการ  !";
    QTest::newRow("date cleared, form") << "date"
                                        << "cxButton12"
                                        << "invalid  วันที่ให้บริการ  !";
}

// A service is always picked first, so only the box named by the row is empty; the test then
// expects exactly that one message, an unchanged row count and no modal dialog left open.
void TestServiceList::requiredBoxes()
{
    QFETCH(QString, emptyBox);
    QFETCH(QString, button);
    QFETCH(QString, message);
    StartFixture f;
    QVERIFY(f.startAndWait());
    pickService(f, "ให้สุขศึกษารายบุคคล");
    // Index -1 clears a combo box's selection; the date box has no such index and is cleared
    // through its own clear button instead.
    if (emptyBox == "staff")
        f.find<QComboBox>("cxLookupComboBox1")->setCurrentIndex(-1);
    if (emptyBox == "place")
        f.find<QComboBox>("cxLookupComboBox2")->setCurrentIndex(-1);
    if (emptyBox == "service")
        f.find<QComboBox>("cxLookupComboBox3")->setCurrentIndex(-1);
    if (emptyBox == "date")
        click(f, "cxDateEdit1_clear");
    // Taken before the click, so the comparison after it shows that the refused button added no
    // row.
    const int rows = f.window().serviceList().pp_special_cds.rowCount();
    click(f, qPrintable(button));
    QCOMPARE(f.messages.texts, QStringList{message});
    QCOMPARE(f.window().serviceList().pp_special_cds.rowCount(), rows);
    QVERIFY(!QApplication::activeModalWidget());
}

// Two Add item clicks on a list that loads two stored rows: the list grows to 4, the change log
// holds two inserts with ids 3 and 4, the serial counter reads 4, and pp_special still has its 2
// rows because nothing was saved.
void TestServiceList::addItemTwiceGivesTwoIds()
{
    StartFixture f;
    QVERIFY(f.startAndWait());
    const QDateTime when(QDate(2026, 12, 1), QTime(14, 35, 20));
    f.find<DateBox>("cxDateEdit1")->setValue(when);
    pickService(f, "ให้สุขศึกษารายบุคคล");
    click(f, "cxButton5");
    click(f, "cxButton5");
    QCOMPARE(f.messages.texts, QStringList());
    ClientDataSet& list = f.window().serviceList().pp_special_cds;
    QCOMPARE(list.rowCount(), 4);
    QCOMPARE(list.changeCount(), 2);
    const ChangeLog log = list.changeLog();
    // Ids follow click order: the first change carries 3, the second 4.
    QCOMPARE(log.changes[0].current.value(list.fieldIndex("pp_special_id")).toInt(), 3);
    QCOMPARE(log.changes[1].current.value(list.fieldIndex("pp_special_id")).toInt(), 4);
    const QVector<QVariant>& row = log.changes[1].current;
    QCOMPARE(row.value(list.fieldIndex("vn")).toString(), QString("000000000000"));
    QCOMPARE(row.value(list.fieldIndex("hn")).toString(), QString("000012345"));
    QCOMPARE(row.value(list.fieldIndex("dest_hospcode")).toString(), QString("10669"));
    QCOMPARE(row.value(list.fieldIndex("doctor")).toString(), QString("0001"));
    QCOMPARE(row.value(list.fieldIndex("pp_special_service_place_type_id")).toInt(), 1);
    QCOMPARE(row.value(list.fieldIndex("pp_special_type_id")).toInt(), 902);
    QCOMPARE(row.value(list.fieldIndex("entry_datetime")).toDateTime(), when);
    QCOMPARE(f.find<QTableView>("cxGrid1")->model()->rowCount(), 4);
    QCOMPARE(f.db.value("select count(*) from pp_special").toInt(), 2); // nothing written yet
    // The counter has moved on although the table was not written, so ids are taken when a row is
    // added, not when it is saved.
    QCOMPARE(f.db.value("select serial_no from serial where name='pp_special_id'").toInt(), 4);
}

// With Auto_close left ticked, Save all (cxButton16) writes the added row and hides the window
// without any message.
void TestServiceList::saveAllWritesAndCloses()
{
    StartFixture f;
    QVERIFY(f.startAndWait());
    const QDateTime when(QDate(2026, 12, 1), QTime(8, 5, 9));
    f.find<DateBox>("cxDateEdit1")->setValue(when);
    pickService(f, "ให้สุขศึกษารายบุคคล");
    click(f, "cxButton5");
    click(f, "cxButton16");
    QCOMPARE(f.messages.texts, QStringList());
    QVERIFY(f.window().isHidden());
    verifyThirdRowStored(f, when);
}

// With Auto_close unticked the window stays and Save all empties the change log; a second Save all
// then has nothing to insert, so the count stays at 3.
void TestServiceList::saveAllKeepsWindowWhenAutoCloseUnticked()
{
    StartFixture f;
    QVERIFY(f.startAndWait());
    f.find<QCheckBox>("Auto_close")->setChecked(false);
    pickService(f, "ให้สุขศึกษารายบุคคล");
    click(f, "cxButton5");
    click(f, "cxButton16");
    QVERIFY(f.window().isVisible());
    QCOMPARE(f.window().serviceList().pp_special_cds.rowCount(), 3);
    QCOMPARE(f.window().serviceList().pp_special_cds.changeCount(), 0);
    QCOMPARE(f.db.value("select count(*) from pp_special").toInt(), 3);
    click(f, "cxButton16"); // nothing left to write
    QCOMPARE(f.db.value("select count(*) from pp_special").toInt(), 3);
    QCOMPARE(f.messages.texts, QStringList());
}

void TestServiceList::saveAllWithEmptyLogWritesNothing()
{
    StartFixture f;
    QVERIFY(f.startAndWait());
    // The first row was put into edit state at start-up without a change: nothing to write.
    QCOMPARE(f.window().serviceList().pp_special_cds.state(), DataSetState::Edit);
    QStringList sent;
    // The observer is set after start-up, so only the statements that the Save all click sends are
    // recorded; an empty record proves it sent none, while the window still closes.
    f.window().DSDM().DSDBConnection.setObserver([&](const QString& sql) { sent << sql; });
    click(f, "cxButton16");
    QVERIFY(f.window().isHidden());
    QCOMPARE(sent, QStringList());
    QCOMPARE(f.db.value("select count(*) from pp_special").toInt(), 2);
    QCOMPARE(f.messages.texts, QStringList());
}

// Deleting through the navigator asks first and removes the row from the grid only; the table
// loses it when Save all runs. Id 1 is the one left, so grid row 1 held the other stored row.
void TestServiceList::gridDeletionReachesTableOnlyBySaveAll()
{
    StartFixture f;
    QVERIFY(f.startAndWait());
    f.find<QCheckBox>("Auto_close")->setChecked(false);
    auto* grid = f.find<QTableView>("cxGrid1");
    grid->setCurrentIndex(grid->model()->index(1, 2));
    // Queued before the click, so the confirmation finds its answer waiting; true stands for Yes.
    f.messages.answers << true;
    click(f, "navDelete");
    QCOMPARE(f.messages.texts.size(), 1); // the confirmation
    // Two rows before, one after: the grid model shows the deletion at once, while the table still
    // holds both.
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(f.db.value("select count(*) from pp_special").toInt(), 2);
    click(f, "cxButton16");
    QCOMPARE(f.db.value("select count(*) from pp_special").toInt(), 1);
    QCOMPARE(f.db.value("select pp_special_id from pp_special").toInt(), 1);
    // answering No deletes nothing
    f.messages.answers << false;
    click(f, "navDelete");
    // After No the grid keeps its single row.
    QCOMPARE(grid->model()->rowCount(), 1);
}

// Serial 0 makes the first Add item take id 1, which a stored row already has; serial 100 then
// gives 101 and 102. Save all writes the two good rows, keeps the refused one in the change log
// and reports one message with the count and the server's duplicate-key text, so the window stays
// open.
void TestServiceList::failedRowsStayAndAreReported()
{
    StartFixture f;
    QVERIFY(f.startAndWait());
    pickService(f, "ให้สุขศึกษารายบุคคล");
    f.db.exec("UPDATE serial SET serial_no=0"); // the next id, 1, is taken
    click(f, "cxButton5");
    f.db.exec("UPDATE serial SET serial_no=100");
    click(f, "cxButton5");
    click(f, "cxButton5");
    click(f, "cxButton16");
    QVERIFY(f.window().isVisible()); // Auto_close is ticked, but a row was not saved
    QCOMPARE(f.messages.texts.size(), 1);
    QVERIFY2(f.messages.texts[0].contains("1 รายการ") &&
                 f.messages.texts[0].contains("Duplicate entry '1'"),
             qPrintable(f.messages.texts[0]));
    // 2 stored rows plus 101 and 102 make 4; the insert with id 1 was refused and added nothing.
    QCOMPARE(f.db.value("select count(*) from pp_special").toInt(), 4);
    QCOMPARE(
        f.db.value("select count(*) from pp_special where pp_special_id in (101, 102)").toInt(), 2);
    ClientDataSet& list = f.window().serviceList().pp_special_cds;
    // Only the refused insert is left in the log; the two saved ones have left it.
    QCOMPARE(list.changeCount(), 1);

    // The nurse deletes the bad row and saves again: nothing is written twice.
    list.setRecNo(list.rowCount() - 1);
    // A stored row and the refused insert both carry id 1, so the service id 902 from Add item is
    // matched as well; when several rows match, the last one found becomes current.
    for (int i = 0; i < list.rowCount(); ++i)
        if (list.value(i, list.fieldIndex("pp_special_id")).toInt() == 1 &&
            list.value(i, list.fieldIndex("pp_special_type_id")).toInt() == 902)
            list.setRecNo(i);
    // The test expects Save all after this deletion to report nothing and close, with the table
    // still at 4 rows, so nothing is sent twice.
    list.deleteRow();
    // Cleared so that the check after the second Save all sees only that save's messages.
    f.messages.texts.clear();
    click(f, "cxButton16");
    QCOMPARE(f.messages.texts, QStringList());
    QVERIFY(f.window().isHidden());
    QCOMPARE(f.db.value("select count(*) from pp_special").toInt(), 4);
}

// Close (cxButton3) with one unsaved row asks whether to close without saving; the queued Yes
// closes the window, the question names the count 1, and the table keeps its 2 rows.
void TestServiceList::closeDropsUnsavedRows()
{
    StartFixture f;
    QVERIFY(f.startAndWait());
    pickService(f, "ให้สุขศึกษารายบุคคล");
    click(f, "cxButton5");
    f.messages.answers << true; // closing without saving, when asked
    click(f, "cxButton3");
    QVERIFY(f.window().isHidden());
    QCOMPARE(f.messages.texts, QStringList{"ยังไม่ได้บันทึก 1 รายการ ปิดโดยไม่บันทึกหรือไม่ ?"});
    QCOMPARE(f.db.value("select count(*) from pp_special").toInt(), 2);
}

void TestServiceList::navigatorOnEmptyGridDoesNothing()
{
    StartFixture f;
    // Set before start-up to an hn that no stored row has, so the list loads empty; every
    // navigator button is then clicked and must neither raise a message nor add a row.
    f.db.exec("UPDATE sys_var SET sys_value='000054321' WHERE sys_name='hn_online_for_pelvo'");
    QVERIFY(f.startAndWait());
    QCOMPARE(f.window().serviceList().pp_special_cds.rowCount(), 0);
    for (const char* name :
         {"navFirst", "navPrior", "navNext", "navLast", "navPost", "navCancel", "navDelete"})
        click(f, name);
    QCOMPARE(f.messages.texts, QStringList());
    QCOMPARE(f.window().serviceList().pp_special_cds.rowCount(), 0);
}

// navAppend with every box filled must act as Add item: one change, the grid's current cell on the
// list's current record in column 2, and after Save all the same stored row that
// verifyThirdRowStored checks.
void TestServiceList::navigatorInsertDoesWhatAddItemDoes()
{
    StartFixture f;
    QVERIFY(f.startAndWait());
    const QDateTime when(QDate(2026, 12, 1), QTime(10, 20, 30));
    f.find<DateBox>("cxDateEdit1")->setValue(when);
    pickService(f, "ให้สุขศึกษารายบุคคล");
    click(f, "navAppend");
    ClientDataSet& list = f.window().serviceList().pp_special_cds;
    QCOMPARE(list.changeCount(), 1);
    auto* grid = f.find<QTableView>("cxGrid1");
    QCOMPARE(grid->currentIndex().row(), list.recNo());
    QCOMPARE(grid->currentIndex().column(), 2);
    click(f, "cxButton16");
    QCOMPARE(f.messages.texts, QStringList());
    QVERIFY(f.window().isHidden());
    verifyThirdRowStored(f, when);
}

// navAppend with no service chosen is refused with the service message and changes nothing: still
// 2 rows and no change.
void TestServiceList::navigatorInsertNeedsTheBoxes()
{
    StartFixture f;
    QVERIFY(f.startAndWait());
    click(f, "navAppend"); // no service chosen
    QCOMPARE(f.messages.texts, QStringList{"invalid  การให้บริการ  !"});
    QCOMPARE(f.window().serviceList().pp_special_cds.rowCount(), 2);
    QCOMPARE(f.window().serviceList().pp_special_cds.changeCount(), 0);
}

// The date box keeps whole seconds only, and the INSERT sent by Save all carries that second as
// text; the stored value is then compared to the second, with no fraction.
void TestServiceList::storesTheSecondShown()
{
    StartFixture f;
    QVERIFY(f.startAndWait());
    auto* date = f.find<DateBox>("cxDateEdit1");
    QCOMPARE(date->editor()->dateTime().time().msec(), 0); // the start's "now"
    // Shown as 23:59:59: a server that rounds fractions would store the next day.
    date->setValue(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 700)));
    QCOMPARE(date->editor()->dateTime().time().msec(), 0);
    pickService(f, "ให้สุขศึกษารายบุคคล");
    click(f, "cxButton5");
    QStringList inserts;
    // Only INSERT statements are kept, so any other statement Save all sends is ignored and a
    // count of 1 means exactly one row was inserted.
    f.window().DSDM().DSDBConnection.setObserver([&](const QString& sql) {
        if (sql.startsWith("INSERT"))
            inserts << sql;
    });
    click(f, "cxButton16");
    QCOMPARE(f.messages.texts, QStringList());
    QCOMPARE(inserts.size(), 1);
    // The closing parenthesis right after the quote checks that the date is the last value in the
    // statement's list.
    QVERIFY2(inserts[0].contains("'2026-12-31 23:59:59')"), qPrintable(inserts[0]));
    QCOMPARE(f.db.value("select entry_datetime from pp_special where pp_special_id=3").toDateTime(),
             QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));
}

// Each row pairs the hn stored in pp_special with the hn published in sys_var, differing only by a
// trailing blank or by letter case.
void TestServiceList::hnEqualOnTheServerIsNoChange_data()
{
    QTest::addColumn<QString>("stored");    // the rows' hn
    QTest::addColumn<QString>("published"); // hn_online_for_pelvo
    QTest::newRow("trailing blank") << "000012345"
                                    << "000012345 ";
    QTest::newRow("letter case") << "HN12345"
                                 << "hn12345";
}

// Rows loaded for a published hn that the server finds equal must not count as changed: Save all
// sends no SQL and closes, and the stored hn stays as it was.
void TestServiceList::hnEqualOnTheServerIsNoChange()
{
    QFETCH(QString, stored);
    QFETCH(QString, published);
    StartFixture f;
    f.db.exec("UPDATE pp_special SET hn=" + sqlLiteral(stored));
    f.db.exec("UPDATE sys_var SET sys_value=" + sqlLiteral(published) +
              " WHERE sys_name='hn_online_for_pelvo'");
    QVERIFY(f.startAndWait());
    QCOMPARE(f.window().serviceList().pp_special_cds.rowCount(), 2);
    QStringList sent;
    f.window().DSDM().DSDBConnection.setObserver([&](const QString& sql) { sent << sql; });
    click(f, "cxButton16");
    QCOMPARE(f.messages.texts, QStringList());
    QVERIFY(f.window().isHidden());
    QCOMPARE(sent, QStringList());
    // binary makes the comparison exact, so a rewrite of the rows to the published spelling would
    // change this count.
    QCOMPARE(
        f.db.value("select count(*) from pp_special where hn=binary " + sqlLiteral(stored)).toInt(),
        2);
}

// Makes the QApplication that the widgets need and runs each private slot in turn.
QTEST_MAIN(TestServiceList)
#include "TestServiceList.moc"
