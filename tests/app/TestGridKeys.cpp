// The service grid under the keyboard: Enter and Tab go row by row in the service column, Tab
// on the last row moves on to the next control, and Delete asks before it deletes the row.
#include "support/StartFixture.h"

#include <QApplication>
#include <QTableView>
#include <QtTest>

class TestGridKeys : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void enterAndTab_data();
    void enterAndTab();
    void deleteKeyAsks_data();
    void deleteKeyAsks();
};

namespace {

// The started window, active, with the focus in its grid on the given row.
QTableView* focusGrid(StartFixture& f, int row)
{
    auto* grid = f.find<QTableView>("cxGrid1");
    if (!grid)
        return nullptr;
    QApplication::setActiveWindow(&f.window());
    if (!QTest::qWaitForWindowActive(&f.window()))
        return nullptr;
    grid->setFocus(Qt::OtherFocusReason);
    if (row >= 0)
        grid->setCurrentIndex(grid->model()->index(row, 2));
    return QTest::qWaitFor([grid] { return grid->hasFocus(); }) ? grid : nullptr;
}

} // namespace

void TestGridKeys::cleanup()
{
    while (QWidget* w = QApplication::activeModalWidget())
        w->close();
}

void TestGridKeys::enterAndTab_data()
{
    QTest::addColumn<QString>("hn"); // the patient: 000012345 has two rows, 000054321 none
    QTest::addColumn<int>("from");   // the current row, -1 for none
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("leavesGrid");
    QTest::addColumn<int>("to"); // the current row afterwards, when the grid keeps focus
    QTest::newRow("Tab on the first row") << "000012345" << 0 << int(Qt::Key_Tab) << false << 1;
    QTest::newRow("Tab on the last row") << "000012345" << 1 << int(Qt::Key_Tab) << true << 1;
    QTest::newRow("Enter on the first row")
        << "000012345" << 0 << int(Qt::Key_Return) << false << 1;
    QTest::newRow("Enter on the last row wraps")
        << "000012345" << 1 << int(Qt::Key_Return) << false << 0;
    QTest::newRow("Tab in an empty grid") << "000054321" << -1 << int(Qt::Key_Tab) << true << -1;
}

void TestGridKeys::enterAndTab()
{
    QFETCH(QString, hn);
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(bool, leavesGrid);
    QFETCH(int, to);
    StartFixture f;
    f.db.exec("UPDATE sys_var SET sys_value='" + hn + "' WHERE sys_name='hn_online_for_pelvo'");
    QVERIFY(f.startAndWait());
    QTableView* grid = focusGrid(f, from);
    QVERIFY(grid);

    QTest::keyClick(grid, Qt::Key(key));
    QTRY_COMPARE(grid->hasFocus(), !leavesGrid);
    if (leavesGrid)
        QVERIFY(QApplication::focusWidget() &&
                QApplication::focusWidget()->window() == &f.window());
    else
        QCOMPARE(grid->currentIndex(), grid->model()->index(to, 2));
    QCOMPARE(f.messages.texts, QStringList());
}

void TestGridKeys::deleteKeyAsks_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("rowsLeft");
    QTest::newRow("Yes deletes the row") << true << 1;
    QTest::newRow("No keeps it") << false << 2;
}

void TestGridKeys::deleteKeyAsks()
{
    QFETCH(bool, answer);
    QFETCH(int, rowsLeft);
    StartFixture f;
    QVERIFY(f.startAndWait());
    QTableView* grid = focusGrid(f, 1);
    QVERIFY(grid);
    f.messages.answers << answer;

    QTest::keyClick(grid, Qt::Key_Delete);
    QCOMPARE(f.messages.texts, QStringList{"ลบรายการนี้ ?"});
    QCOMPARE(grid->model()->rowCount(), rowsLeft);
    ClientDataSet& list = f.window().serviceList().pp_special_cds;
    int deletions = 0;
    for (const Change& change : list.changeLog().changes)
        deletions += change.kind == ChangeKind::Deleted ? 1 : 0;
    QCOMPARE(deletions, answer ? 1 : 0);
    // Only Save all takes the row out of the table.
    QCOMPARE(f.db.value("select count(*) from pp_special").toInt(), 2);
}

QTEST_MAIN(TestGridKeys)
#include "TestGridKeys.moc"
