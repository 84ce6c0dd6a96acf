// The table model over a dataset, checked throughout by QAbstractItemModelTester.
#include "db/DataSetModel.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QtTest>
#include <functional>

using Operation = std::function<void(ClientDataSet&)>;
// QFETCH and QTest::addColumn keep each data row's values in a QVariant, so the std::function has
// to be registered as a metatype before followsRowsOfDataSet_data can store one.
Q_DECLARE_METATYPE(Operation)

namespace {

// The loaded row and the EditRole check in showsCaptionsAndValues share this one value, so the raw
// value read back must compare equal to the value that went in.
const QDateTime entry(QDate(2026, 1, 2), QTime(3, 4, 5));

// Two recorded services of a patient: the second with a code the services list lacks.
DataPacket services()
{
    DataPacket p;
    p.columns = {{"pp_special_id", FieldType::Integer32, 11, true, "pp_special"},
                 {"pp_special_type_id", FieldType::Text, 9, false, "pp_special"},
                 {"entry_datetime", FieldType::DateTime, 19, false, "pp_special"}};
    // The second row has a code that serviceTypes does not list and a SQL NULL entry time. These
    // give the blank lookup name and the blank date that the tests expect for row 1.
    p.rows = {{1, "1B1280", entry}, {2, "9Z999", sqlNull()}};
    return p;
}

// 1B1280 matches the first service row. 1B0030 matches no loaded row at first, so showsLookupName
// and resetsOnLoadAndClose can bring in a row that uses it.
DataPacket serviceTypes()
{
    DataPacket p;
    p.columns = {{"pp_special_type_id", FieldType::Text, 9, true, "pp_special_type"},
                 {"pp_special_type_name", FieldType::Text, 200, false, "pp_special_type"}};
    p.rows = {{"1B1280", "คัดกรองความเสี่ยง"}, {"1B0030", "ให้คำปรึกษา"}};
    return p;
}

// Members are built in declaration order: both datasets, then the model, then the tester. The
// loads in the constructor body therefore already run under the tester's watch.
struct Fixture
{
    ClientDataSet list;
    ClientDataSet types;
    // The id column has no trailing flag and is read-only. The two columns ending in true are the
    // ones the tests expect to accept edits. Column 1 looks up its code in types by
    // pp_special_type_id and shows pp_special_type_name.
    DataSetModel model{&list,
                       {{"pp_special_id", "ลำดับ"},
                        {"pp_special_type_id", "งานที่ให้บริการ", &types, "pp_special_type_id",
                         "pp_special_type_name", true},
                        {"entry_datetime", "วันที่", nullptr, {}, {}, true}}};
    // With QtTest reporting, any breach of the item-model contract fails the running test. Because
    // every test builds a Fixture, every test is checked this way.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};

    // Passing false leaves the lookup dataset unloaded, which lookupLoadedLaterRefreshesColumn
    // needs.
    explicit Fixture(bool loadTypes = true)
    {
        list.load(services());
        if (loadTypes)
            types.load(serviceTypes());
    }
    // data() with no role asks for the display text, so this returns what a view would paint, not
    // the stored value.
    QString shown(int row, int column) const
    {
        return model.data(model.index(row, column)).toString();
    }
};

} // namespace

// QtTest runs each private slot as a test. A slot with a matching _data slot runs once per row
// that the _data slot adds.
class TestDataSetModel : public QObject
{
    Q_OBJECT
private slots:
    void showsCaptionsAndValues();
    void showsLookupName_data();
    void showsLookupName();
    void lookupLoadedLaterRefreshesColumn();
    void writesEditsThroughDataSet_data();
    void writesEditsThroughDataSet();
    void followsRowsOfDataSet_data();
    void followsRowsOfDataSet();
    void resetsOnLoadAndClose();
};

// This checks the split between roles: the display role gives formatted or blank text, and the
// edit role gives the stored value, including SQL NULL.
void TestDataSetModel::showsCaptionsAndValues()
{
    Fixture f;
    QCOMPARE(f.model.columnCount(), 3);
    QCOMPARE(f.model.rowCount(), 2);
    QCOMPARE(f.model.headerData(1, Qt::Horizontal).toString(), QString("งานที่ให้บริการ"));
    QCOMPARE(f.shown(0, 0), QString("1"));
    // The date and time show in dd/MM/yyyy HH:mm:ss form, with the day before the month.
    QCOMPARE(f.shown(0, 2), QString("02/01/2026 03:04:05"));
    QCOMPARE(f.shown(1, 2), QString(""));
    QCOMPARE(f.model.data(f.model.index(0, 2), Qt::EditRole).toDateTime(), entry);
    // A NULL entry time shows as empty text but stays SQL NULL under the edit role, so it is not
    // confused with an empty string.
    QVERIFY(isSqlNull(f.model.data(f.model.index(1, 2), Qt::EditRole)));
    QVERIFY(!f.model.flags(f.model.index(0, 0)).testFlag(Qt::ItemIsEditable));
    QVERIFY(f.model.flags(f.model.index(0, 1)).testFlag(Qt::ItemIsEditable));
}

void TestDataSetModel::showsLookupName_data()
{
    QTest::addColumn<QVariant>("code");
    QTest::addColumn<QString>("shown");
    // A listed code shows its name. An unlisted code, SQL NULL and an invalid QVariant all show as
    // empty text.
    QTest::newRow("listed code") << QVariant("1B0030") << "ให้คำปรึกษา";
    QTest::newRow("unlisted code") << QVariant("9Z999") << "";
    QTest::newRow("NULL") << sqlNull() << "";
    QTest::newRow("not set") << QVariant() << "";
}

void TestDataSetModel::showsLookupName()
{
    QFETCH(QVariant, code);
    QFETCH(QString, shown);
    Fixture f;
    // The appended row follows the two loaded rows, so after post it is row 2.
    f.list.append();
    f.list.setValue("pp_special_type_id", code);
    f.list.post();
    QCOMPARE(f.shown(2, 1), shown);
    // The cell's own value stays the code.
    QCOMPARE(f.model.data(f.model.index(2, 1), Qt::EditRole), code);
}

void TestDataSetModel::lookupLoadedLaterRefreshesColumn()
{
    Fixture f(false);
    QCOMPARE(f.shown(0, 1), QString(""));
    // The spy is created after the fixture is built, so it counts only what the later lookup load
    // emits.
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    f.types.load(serviceTypes());
    // The lookup load is expected to emit a single dataChanged that spans column 1 from row 0 to
    // row 1.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toModelIndex(), f.model.index(0, 1));
    QCOMPARE(changed[0][1].toModelIndex(), f.model.index(1, 1));
    QCOMPARE(f.shown(0, 1), QString("คัดกรองความเสี่ยง"));

    // A name changed in the lookup shows as well.
    f.types.edit();
    // The edited name belongs to the lookup's current record. The check on row 0 below shows that
    // this record is the 1B1280 entry.
    f.types.setValue("pp_special_type_name", "ชื่อใหม่");
    f.types.post();
    QCOMPARE(f.shown(0, 1), QString("ชื่อใหม่"));
}

void TestDataSetModel::writesEditsThroughDataSet_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("changes");
    QTest::newRow("editable lookup column")
        << 1 << QVariant("1B1280") << true << "คัดกรองความเสี่ยง" << 1;
    QTest::newRow("editable date column, as text")
        << 2 << QVariant("2026-03-04 05:06:07") << true << "04/03/2026 05:06:07" << 1;
    // "soon" cannot be read as a date and time, so setData returns false and the cell stays empty.
    QTest::newRow("value the column refuses") << 2 << QVariant("soon") << false << "" << 0;
    // Row 1's entry time is already NULL, so the write is accepted but logs no change.
    QTest::newRow("value it already has") << 2 << sqlNull() << true << "" << 0;
    // Column 0 is not editable, so the value 7 is refused and the id 2 still shows.
    QTest::newRow("read-only column") << 0 << QVariant(7) << false << "2" << 0;
}

void TestDataSetModel::writesEditsThroughDataSet()
{
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    QFETCH(QString, shown);
    QFETCH(int, changes);
    Fixture f;
    // The current record is put on row 0 while row 1 is edited. The model must therefore write to
    // the index's row, and the logged original key of 2 confirms it did.
    f.list.setRecNo(0);
    QCOMPARE(f.model.setData(f.model.index(1, column), value), accepted);
    QCOMPARE(f.shown(1, column), shown);
    // Whether the edit is accepted or refused, the dataset is left in Browse with no edit pending.
    QCOMPARE(f.list.state(), DataSetState::Browse);
    QCOMPARE(f.list.changeCount(), changes);
    if (changes > 0) {
        const ChangeLog log = f.list.changeLog();
        QCOMPARE(log.changes[0].kind, ChangeKind::Modified);
        // The first original value is the id column before the change. A value of 2 means row 1
        // was the one modified.
        QCOMPARE(log.changes[0].original[0].toInt(), 2);
    }
}

void TestDataSetModel::followsRowsOfDataSet_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("insertedAt");
    QTest::addColumn<int>("removedAt");
    // Row 1 is current, so insert puts the new row at 1 and append puts it at 2. Delete removes
    // row 1 and leaves one row. A cancelled insert adds row 1 and then removes it, which leaves
    // two rows.
    QTest::newRow("insert") << Operation([](ClientDataSet& ds) { ds.insert(); }) << 3 << 1 << -1;
    QTest::newRow("append") << Operation([](ClientDataSet& ds) { ds.append(); }) << 3 << 2 << -1;
    QTest::newRow("delete") << Operation([](ClientDataSet& ds) { ds.deleteRow(); }) << 1 << -1 << 1;
    QTest::newRow("cancelled insert") << Operation([](ClientDataSet& ds) {
        ds.insert();
        ds.cancel();
    }) << 2 << 1 << 1;
}

void TestDataSetModel::followsRowsOfDataSet()
{
    QFETCH(Operation, operation);
    QFETCH(int, rows);
    QFETCH(int, insertedAt);
    QFETCH(int, removedAt);
    Fixture f;
    // Making row 1 current decides where insert and delete act.
    f.list.setRecNo(1);
    QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&f.model, &QAbstractItemModel::rowsRemoved);
    operation(f.list);
    QCOMPARE(f.model.rowCount(), rows);
    QCOMPARE(inserted.size(), insertedAt < 0 ? 0 : 1);
    if (insertedAt >= 0) {
        // The second and third signal arguments are the first and last rows. Both equal
        // insertedAt, so exactly one row was added.
        QCOMPARE(inserted[0][1].toInt(), insertedAt);
        QCOMPARE(inserted[0][2].toInt(), insertedAt);
    }
    QCOMPARE(removed.size(), removedAt < 0 ? 0 : 1);
    if (removedAt >= 0) {
        QCOMPARE(removed[0][1].toInt(), removedAt);
        QCOMPARE(removed[0][2].toInt(), removedAt);
    }
}

void TestDataSetModel::resetsOnLoadAndClose()
{
    Fixture f;
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
    DataPacket more = services();
    more.rows.append({3, "1B0030", entry});
    // Loading while the dataset is already open is expected to cause one model reset rather than
    // per-row signals. The added third row uses the code 1B0030, whose name must then show.
    f.list.load(more);
    QCOMPARE(reset.size(), 1);
    QCOMPARE(f.model.rowCount(), 3);
    QCOMPARE(f.shown(2, 1), QString("ให้คำปรึกษา"));
    f.list.close();
    QCOMPARE(reset.size(), 2);
    QCOMPARE(f.model.rowCount(), 0);
    // After close there are no rows, but the column count still comes from the model's own column
    // list and stays 3.
    QCOMPARE(f.model.columnCount(), 3);
}

// This creates the application object, runs every private slot, and needs the moc output included
// below because the test class is declared in this file.
QTEST_MAIN(TestDataSetModel)
#include "TestDataSetModel.moc"
