// The whole road of a recording on a database shaped as hospitals have it (extra columns, some
// NOT NULL without a default; MyISAM with the HIS's own audit triggers; TIS-620 tables; other
// patients' rows), under the sql_modes hospitals run, on a server of the test's own whose global
// mode each case sets. Every value is stored as given or refused and said, never changed quietly.
#include "base/DailyLog.h"
#include "checklists/FormSession.h"
#include "db/QueryLayer.h"
#include "db/SqlLiteral.h"
#include "his/ServiceList.h"
#include "support/ModalHelper.h"
#include "support/PrivateServer.h"
#include "support/StartFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString Loose = QStringLiteral("");
const QString Classic = QStringLiteral("NO_ENGINE_SUBSTITUTION");
const QString Strict57 = QStringLiteral("ONLY_FULL_GROUP_BY,STRICT_TRANS_TABLES,NO_ZERO_IN_DATE,"
                                        "NO_ZERO_DATE,ERROR_FOR_DIVISION_BY_ZERO,"
                                        "NO_ENGINE_SUBSTITUTION");
const QString ForeignReading = QStringLiteral(",NO_BACKSLASH_ESCAPES,ANSI_QUOTES");
const QString Hn = QStringLiteral("000012345");
} // namespace

class TestHospitalDatabase : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void recordsAVisit_data();
    void recordsAVisit();
    void strictServerRefusalReachesTheNurse();
    void valuesAreStoredAsGivenOrRefused_data();
    void valuesAreStoredAsGivenOrRefused();
    void saveAllShowsWhatTheHisStoredOtherwise();
    void editOfARowChangedMeanwhileKeepsBoth();
    void gridEditAndDeleteAfterAKeyMovingTrigger_data();
    void gridEditAndDeleteAfterAKeyMovingTrigger();
    void writesTouchOnlyOurRows_data();
    void writesTouchOnlyOurRows();

private:
    // A new hospital-shaped database, seeded under the server's loose mode, then the mode set.
    ConnectionValues hospital(const QString& mode, bool defaults);
    QVariant value(const QString& sql) { return m_server->value(m_database, sql); }
    int count(const QString& sql) { return value(sql).toInt(); }

    // The data module connected to a database as the program connects.
    struct Connected
    {
        explicit Connected(const ConnectionValues& params) : dm(messages, platform)
        {
            dm.DSDBConnection.setParams(params);
            dm.DSDBConnection.setOption("MySQL.CharSet", "UTF8");
            dm.DSDBConnection.open();
        }
        RecordingMessages messages;
        FakePlatform platform;
        TDSDM dm;
    };

    std::unique_ptr<PrivateServer> m_server;
    QString m_database;
    int m_databases = 0;
};

void TestHospitalDatabase::initTestCase()
{
    m_server = std::make_unique<PrivateServer>();
}

void TestHospitalDatabase::cleanup()
{
    while (QWidget* w = QApplication::activeModalWidget())
        w->close();
    m_server->exec({}, "SET GLOBAL sql_mode=DEFAULT");
}

ConnectionValues TestHospitalDatabase::hospital(const QString& mode, bool defaults)
{
    m_server->exec({}, "SET GLOBAL sql_mode=''");
    m_database = QString("hospital%1").arg(++m_databases);
    const ConnectionValues params = m_server->createDatabase(m_database, "hospital_shape.sql");
    m_server->runFile(m_database, "his_basic.sql");
    m_server->runFile(m_database, "service_types.sql");
    m_server->runFile(m_database, "hospital_rows.sql");
    if (defaults)
        m_server->runFile(m_database, "hospital_defaults.sql");
    m_server->exec({}, "SET GLOBAL sql_mode=" + sqlLiteral(mode));
    return params;
}

void TestHospitalDatabase::recordsAVisit_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("defaults"); // on the NOT NULL columns the program does not write
    // A strict server refuses an INSERT that leaves such a column without a default, whoever
    // sends it: a hospital that runs strict has defaults there.
    for (const QString& reading : {QString(), ForeignReading}) {
        const char* suffix = reading.isEmpty() ? "" : " + NO_BACKSLASH_ESCAPES,ANSI_QUOTES";
        QTest::addRow("loose ''%s", suffix) << Loose + reading << false;
        QTest::addRow("classic%s", suffix) << Classic + reading << false;
        QTest::addRow("5.7 strict%s", suffix) << Strict57 + reading << true;
    }
}

void TestHospitalDatabase::recordsAVisit()
{
    QFETCH(QString, mode);
    QFETCH(bool, defaults);
    const ConnectionValues params = hospital(mode.startsWith(',') ? mode.mid(1) : mode, defaults);
    const int keysBefore = count("select count(*) from sys_var");
    {
        StartFixture f;
        f.writeSettings(params);
        QVERIFY(f.startAndWait());
        QCOMPARE(f.messages.texts, QStringList());
        // The start-up's own rows: snapshot keys, this computer, the access right, the build.
        QVERIFY(count("select count(*) from sys_var") > keysBefore + 30);
        QVERIFY(isSqlNull(value("select sys_value from sys_var where sys_name='depcode_ipd_rx'")));
        QCOMPARE(
            value("select depcode from comdep where computer='WARD-PC1.HOSPITAL.LOCAL'").toString(),
            QString("000"));
        QCOMPARE(value("select accessname from accessoperation where rightname='ADMIN'").toString(),
                 QString("Access_ADMIN"));
        QCOMPARE(
            value("select sys_value from sys_var where sys_name='application_korvalen'").toInt(),
            SessionValues::BuildNumber);
        QCOMPARE(f.window().serviceList().pp_special_cds.rowCount(), 3); // 1, 2 and 104

        auto* service = f.find<QComboBox>("cxLookupComboBox3");
        service->setCurrentIndex(service->findText("ให้สุขศึกษารายบุคคล"));
        QTest::mouseClick(f.find<QPushButton>("cxButton5"), Qt::LeftButton);
        whenModalOpens([](QWidget* modal) {
            auto* form = qobject_cast<ChecklistForm*>(modal);
            QVERIFY(form);
            tickType(*form, 0, 2); // 1B0031
            clickSave(*form);
        });
        QTest::mouseClick(f.find<QPushButton>("cxButton4"), Qt::LeftButton);
        QCOMPARE(f.window().serviceList().pp_special_cds.changeCount(), 2);
        QTest::mouseClick(f.find<QPushButton>("cxButton16"), Qt::LeftButton);
        QCOMPARE(f.messages.texts, QStringList());
        QVERIFY(f.window().isHidden());
    }
    // The same rows and values as on a clean database, and the HIS's audit rows beside them.
    const DataPacket rows = m_server->query(
        m_database, "select pp_special_id, vn, hn, dest_hospcode, doctor, "
                    "pp_special_service_place_type_id, pp_special_type_id, "
                    "date(entry_datetime) = curdate() from pp_special where pp_special_id > 104 "
                    "order by pp_special_id");
    QCOMPARE(rows.rows.size(), 2);
    const QList<QVariantList> expected{{105, "000000000000", Hn, "10669", "0001", 1, 902, 1},
                                       {106, "000000000000", Hn, "10669", "0001", 1, 2, 1}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < expected[r].size(); ++c)
            QCOMPARE(rows.rows[r][c].toString(), expected[r][c].toString());
    QCOMPARE(count("select count(*) from pp_special"), 2 + 4 + 2);
    QCOMPARE(
        count("select count(*) from pp_special_audit where pp_special_id > 104 and action='I'"), 2);
    QCOMPARE(count("select serial_no from serial where name='pp_special_id'"), 106);

    // A second start finds everything in place and adds nothing.
    const int keysAfter = count("select count(*) from sys_var");
    StartFixture again;
    again.writeSettings(params);
    QVERIFY(again.startAndWait());
    QCOMPARE(again.messages.texts, QStringList());
    QCOMPARE(again.window().serviceList().pp_special_cds.rowCount(), 5);
    QCOMPARE(count("select count(*) from sys_var"), keysAfter);
    QCOMPARE(count("select count(*) from comdep"), 1);
}

void TestHospitalDatabase::strictServerRefusalReachesTheNurse()
{
    // pp_special keeps one NOT NULL column without a default under a strict mode: the server
    // refuses every new row, and the nurse is told so, with the rows kept.
    const ConnectionValues params = hospital(Strict57, true);
    m_server->exec(m_database, "ALTER TABLE pp_special ALTER COLUMN staff DROP DEFAULT");
    StartFixture f;
    f.writeSettings(params);
    QVERIFY(f.startAndWait());
    QCOMPARE(f.messages.texts, QStringList());
    auto* service = f.find<QComboBox>("cxLookupComboBox3");
    service->setCurrentIndex(service->findText("ให้สุขศึกษารายบุคคล"));
    QTest::mouseClick(f.find<QPushButton>("cxButton5"), Qt::LeftButton);
    QTest::mouseClick(f.find<QPushButton>("cxButton16"), Qt::LeftButton);
    QCOMPARE(f.messages.texts,
             QStringList{"บันทึกไม่สำเร็จ 1 รายการ: ฐานข้อมูล HIS ไม่รับค่าในรายการต่อไปนี้ "
                         "กด \"บันทึก ทั้งหมด\" อีกก็ไม่สำเร็จ ต้องแก้ไขหรือลบรายการนั้นออกก่อน "
                         "(หรือแจ้งผู้ดูแลระบบ)\rpp_special_id 105: Field 'staff' doesn't have a "
                         "default value\rตาราง pp_special มีคอลัมน์ที่ต้องมีค่าแต่ไม่มีค่าเริ่มต้น "
                         "โปรแกรมนี้ไม่ได้ส่งค่าของคอลัมน์นั้น กรุณาแจ้งผู้ดูแลระบบ (IT) "
                         "ให้กำหนดค่าเริ่มต้น"});
    QVERIFY(f.window().isVisible());
    QCOMPARE(f.window().serviceList().pp_special_cds.changeCount(), 1);
    QCOMPARE(count("select count(*) from pp_special where pp_special_id > 104"), 0);
}

void TestHospitalDatabase::valuesAreStoredAsGivenOrRefused_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("given");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("sent"); // false: refused before anything went to the server
    for (const QString& mode : {Loose, Strict57}) {
        const QByteArray m = mode.isEmpty() ? "loose" : "strict";
        QTest::addRow("%s: hn too long for VARCHAR(9)", m.constData())
            << mode << "hn" << QVariant("0000123456789") << false << false;
        QTest::addRow("%s: Thai into a TIS-620 column", m.constData())
            << mode << "pp_special_text" << QVariant("พยาบาลสมศรี มีสุข ผู้สูงอายุ ปู่ ฤดี") << true << true;
        // Refused before sending, by the server's own conversion to the column's set.
        QTest::addRow("%s: Lao, which TIS-620 cannot hold", m.constData())
            << mode << "pp_special_text" << QVariant("ສົມສີ") << false << false;
        QTest::addRow("%s: a date TIMESTAMP cannot hold", m.constData())
            << mode << "last_update" << QVariant(QDateTime(QDate(1960, 1, 1), QTime(8, 0))) << false
            << false;
        QTest::addRow("%s: a year no date column holds", m.constData())
            << mode << "entry_datetime" << QVariant(QDateTime(QDate(12026, 1, 1), QTime(8, 0)))
            << false << false;
    }
}

void TestHospitalDatabase::valuesAreStoredAsGivenOrRefused()
{
    QFETCH(QString, mode);
    QFETCH(QString, column);
    QFETCH(QVariant, given);
    QFETCH(bool, stored);
    QFETCH(bool, sent);
    const ConnectionValues params = hospital(mode, true);
    QTemporaryDir logs;
    DailyLog log(logs.path());
    DailyLog::install(&log);
    Connected program(params);
    TDSDM& dm = program.dm;
    QStringList statements;
    dm.DSDBConnection.setObserver([&](const QString& sql) { statements << sql; });

    const QString sql = "select * from pp_special where hn=\"000012345\"";
    ClientDataSet ds;
    ds.load(QueryData(dm, sql));
    ds.append();
    ds.setValue("pp_special_id", 500);
    ds.setValue("hn", Hn);
    ds.setValue(column, given);
    ds.post();
    const ApplyResult result = ApplyDelta(dm, ds.changeLog(), sql);
    DailyLog::install(nullptr);

    QCOMPARE(statements.filter(QRegularExpression("^INSERT")).isEmpty(), !sent);
    if (stored) {
        QCOMPARE(result.failed, 0);
        QCOMPARE(value("select " + column + " from pp_special where pp_special_id=500").toString(),
                 given.toString());
        return;
    }
    // Nothing other than the given value is left in the table, and the nurse and IT learn which
    // value of which row and column did not fit.
    QCOMPARE(result.failed, 1);
    QCOMPARE(count("select count(*) from pp_special where pp_special_id=500"), 0);
    const FailedChange& f = result.failures.first();
    QVERIFY(f.permanent);
    QCOMPARE(f.row, QString("pp_special_id 500"));
    QCOMPARE(f.column, column);
    QCOMPARE(f.value, given);
    QFile file(log.fileOf(QDate::currentDate()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    // "value refused" when found here or in a warning, "statement failed" with the server's own
    // words when the server refused the statement.
    QVERIFY2((written.contains("value refused") || written.contains("statement failed")) &&
                 written.contains(column),
             qPrintable(written));
}

void TestHospitalDatabase::saveAllShowsWhatTheHisStoredOtherwise()
{
    // A HIS trigger rewrites the HN of every new row: the row stays as the HIS made it, and Save
    // all, though everything was written, tells the nurse and keeps the window open.
    const ConnectionValues params = hospital(Loose, true);
    m_server->exec(m_database, "ALTER TABLE pp_special MODIFY hn VARCHAR(20) NULL");
    m_server->exec(m_database, "CREATE TRIGGER his_hn BEFORE INSERT ON pp_special FOR EACH ROW "
                               "SET NEW.hn = CONCAT('HN-', NEW.hn)");
    StartFixture f;
    f.writeSettings(params);
    QVERIFY(f.startAndWait());
    QVERIFY(f.find<QCheckBox>("Auto_close")->isChecked());
    auto* service = f.find<QComboBox>("cxLookupComboBox3");
    service->setCurrentIndex(service->findText("ให้สุขศึกษารายบุคคล"));
    QTest::mouseClick(f.find<QPushButton>("cxButton5"), Qt::LeftButton);
    QTest::mouseClick(f.find<QPushButton>("cxButton16"), Qt::LeftButton);
    QCOMPARE(f.messages.texts.size(), 1);
    QVERIFY2(f.messages.texts[0].startsWith("บันทึกแล้ว 1 รายการ แต่ในตารางไม่ตรงกับที่ให้ไว้") &&
                 f.messages.texts[0].contains(
                     "pp_special_id 105: คอลัมน์ hn ให้ไว้ \"000012345\" ในตารางเป็น \"HN-000012345\""),
             qPrintable(f.messages.texts[0]));
    QVERIFY(f.window().isVisible());
    QCOMPARE(f.window().serviceList().pp_special_cds.changeCount(), 0); // written: not sent again
    QCOMPARE(value("select hn from pp_special where pp_special_id = 105").toString(),
             QString("HN-000012345"));
    // The list was read again: it shows the patient's rows as the table holds them, and the row
    // the HIS gave another HN is no longer among them.
    const ClientDataSet& ds = f.window().serviceList().pp_special_cds;
    QCOMPARE(ds.rowCount(), count("select count(*) from pp_special where hn = '000012345'"));
    for (int r = 0; r < ds.rowCount(); ++r)
        QVERIFY(ds.value(r, ds.fieldIndex("pp_special_id")).toInt() != 105);
}

namespace {
// Makes the row with that pp_special_id the list's current row.
void goToRow(ClientDataSet& ds, int id)
{
    for (int r = 0; r < ds.rowCount(); ++r) {
        ds.setRecNo(r);
        if (ds.value("pp_special_id").toInt() == id)
            return;
    }
    QFAIL(qPrintable(QString("no row %1 in the list").arg(id)));
}
} // namespace

void TestHospitalDatabase::editOfARowChangedMeanwhileKeepsBoth()
{
    // The nurse changes the place of an earlier row; meanwhile another workstation changed the
    // same row's staff and service. Her edit names every value she saw, so it changes nothing:
    // she is told, the list then shows the row as the table holds it, and her next edit of it
    // is saved beside the other workstation's.
    const ConnectionValues params = hospital(Loose, true);
    Connected program(params);
    ServiceList list;
    list.load(program.dm, Visit{Hn, "000000000000"});
    ClientDataSet& ds = list.pp_special_cds;
    goToRow(ds, 104);
    const QVariant placeBefore = ds.value("pp_special_service_place_type_id");
    QVERIFY(placeBefore != 2);
    ds.edit();
    ds.setValue("pp_special_service_place_type_id", 2);
    ds.post();
    m_server->exec(m_database, "UPDATE pp_special SET doctor = '0003', pp_special_type_id = 902 "
                               "WHERE pp_special_id = 104");
    const SaveResult saved = list.saveAll(program.dm);
    QCOMPARE(saved.failed, 1);
    QCOMPARE(saved.cause, SaveResult::Cause::RowsChanged);
    QVERIFY2(saved.report().contains("pp_special_id 104") &&
                 saved.report().contains("ถูกแก้ไขจากเครื่องอื่น"),
             qPrintable(saved.report()));
    const QString rowSql = "select doctor, pp_special_type_id, pp_special_service_place_type_id "
                           "from pp_special where pp_special_id = 104";
    QCOMPARE(m_server->query(m_database, rowSql).rows[0],
             (QVector<QVariant>{"0003", 902, placeBefore}));

    list.reload(program.dm);
    QCOMPARE(list.unsavedCount(), 0);
    goToRow(ds, 104);
    QCOMPARE(ds.value("doctor").toString(), QString("0003"));
    ds.edit();
    ds.setValue("pp_special_service_place_type_id", 2);
    ds.post();
    const SaveResult again = list.saveAll(program.dm);
    QCOMPARE(again.report(), QString());
    QCOMPARE(m_server->query(m_database, rowSql).rows[0], (QVector<QVariant>{"0003", 902, 2}));
    QCOMPARE(count("select count(*) from pp_special"), 2 + 4); // no row gone, none added
}

void TestHospitalDatabase::gridEditAndDeleteAfterAKeyMovingTrigger_data()
{
    QTest::addColumn<bool>("returning");
    QTest::newRow("RETURNING") << true;
    QTest::newRow("read back") << false;
}

void TestHospitalDatabase::gridEditAndDeleteAfterAKeyMovingTrigger()
{
    // Another patient's rows stand at the ids our two new rows take; the HIS moves each new row
    // to the next free id. After Save all the list shows the rows where the table holds them,
    // so her delete and edit reach her own rows, and never the other patient's.
    QFETCH(bool, returning);
    const ConnectionValues params = hospital(Loose, true);
    for (const int id : {500, 501})
        m_server->exec(m_database,
                       QString("INSERT INTO pp_special (pp_special_id, vn, hn, doctor, "
                               "pp_special_type_id, entry_datetime) VALUES (%1, '000000000000', "
                               "'000000779', '0002', 901, '2026-03-01 11:00:00')")
                           .arg(id));
    m_server->exec(m_database, "UPDATE serial SET serial_no = 499 WHERE name = 'pp_special_id'");
    m_server->exec(m_database, "CREATE TRIGGER his_max BEFORE INSERT ON pp_special FOR EACH ROW "
                               "SET NEW.pp_special_id = (SELECT MAX(pp_special_id) FROM "
                               "pp_special) + 1");
    const QString othersSql = "select * from pp_special where hn = '000000779'";
    const DataPacket others = m_server->query(m_database, othersSql);
    Connected program(params);
    program.dm.DSDBConnection.allowInsertReturning(returning);
    ServiceList list;
    list.load(program.dm, Visit{Hn, "000000000000"});
    ClientDataSet& ds = list.pp_special_cds;
    const auto shownIds = [&ds] {
        QSet<int> ids;
        for (int r = 0; r < ds.rowCount(); ++r)
            ids << ds.value(r, ds.fieldIndex("pp_special_id")).toInt();
        return ids;
    };
    const QSet<int> before = shownIds();
    const QDateTime today(QDate(2026, 3, 4), QTime(0, 0));
    list.addServices(program.dm, list.visit(), {2, 3}, ServiceEntry{"0001", 1, today});
    const SaveResult saved = list.saveAll(program.dm);
    QCOMPARE(saved.written, 2);
    QCOMPARE(saved.alteredRows.size(), 2);
    list.reload(program.dm);

    // Her rows are where the HIS put them, 502 and 503; nothing is shown at 500 or 501.
    QCOMPARE(shownIds(), before + QSet<int>({502, 503}));
    goToRow(ds, 502);
    ds.deleteRow();
    goToRow(ds, 503);
    ds.edit();
    ds.setValue("doctor", "0003");
    ds.post();
    QCOMPARE(list.saveAll(program.dm).report(), QString());
    QCOMPARE(m_server->query(m_database, othersSql).rows, others.rows);
    QCOMPARE(count("select count(*) from pp_special where pp_special_id = 502"), 0);
    QCOMPARE(value("select doctor from pp_special where pp_special_id = 503").toString(),
             QString("0003"));
}

void TestHospitalDatabase::writesTouchOnlyOurRows_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("his");     // what the HIS has done to pp_special
    QTest::addColumn<bool>("clashes");    // other rows stand under the keys we send
    QTest::addColumn<QString>("doctor");  // the staff code the nurses' rows carry
    QTest::addColumn<int>("nurses");      // workstations saving the same patient and service
    QTest::addColumn<bool>("returning");  // the server answers an INSERT with the row
    QTest::addColumn<QString>("outcome"); // written, altered (told how), unproven, refused
    const struct
    {
        const char* name;
        const char* statements;
        bool changesEveryRow; // its trigger changes every new row
        bool clashes;         // other workstations' rows can stand under our keys
    } shapes[] = {
        {"no trigger", "", false, false},
        {"key + 1000",
         "CREATE TRIGGER his_move BEFORE INSERT ON pp_special FOR EACH ROW "
         "SET NEW.pp_special_id = NEW.pp_special_id + 1000",
         true, true},
        {"key = max + 1",
         "CREATE TRIGGER his_max BEFORE INSERT ON pp_special FOR EACH ROW "
         "SET NEW.pp_special_id = (SELECT MAX(pp_special_id) FROM pp_special) + 1",
         true, true},
        {"a trigger that rewrites the HN",
         "ALTER TABLE pp_special MODIFY hn VARCHAR(20) NULL;"
         "CREATE TRIGGER his_hn BEFORE INSERT ON pp_special FOR EACH ROW "
         "SET NEW.hn = CONCAT('HN-', NEW.hn)",
         true, false},
        {"no primary key", "ALTER TABLE pp_special DROP PRIMARY KEY", false, true},
    };
    for (const QString& mode : {Loose, Strict57})
        for (const auto& shape : shapes)
            for (const int nurses : {1, 2})
                for (const bool returning : {true, false})
                    for (const char* doctor : {"0001", "ສ01"}) {
                        // Lao letters, which the TIS-620 column cannot hold.
                        const bool holds = QByteArray(doctor) == "0001";
                        const char* outcome = !holds                   ? "refused"
                                              : !shape.changesEveryRow ? "written"
                                              : returning              ? "altered"
                                                                       : "unproven";
                        QTest::addRow("%s, %s, %s, %d nurse%s, %s",
                                      mode.isEmpty() ? "loose" : "strict", shape.name,
                                      holds ? "ordinary value" : "a value it cannot hold", nurses,
                                      nurses > 1 ? "s" : "", returning ? "RETURNING" : "read back")
                            << mode << shape.statements << shape.clashes << doctor << nurses
                            << returning << outcome;
                    }
}

// New services saved by one or two workstations for the same patient, with other
// workstations' rows beside them, on a hospital-shaped table that the HIS has changed in one
// way. Whatever happens, no other row is changed or deleted, what each nurse is told is what
// the table holds, and nothing she is told is saved is missing.
void TestHospitalDatabase::writesTouchOnlyOurRows()
{
    QFETCH(QString, mode);
    QFETCH(QString, his);
    QFETCH(bool, clashes);
    QFETCH(QString, doctor);
    QFETCH(int, nurses);
    QFETCH(bool, returning);
    QFETCH(QString, outcome);
    const ConnectionValues params = hospital(mode, true);
    // Our rows take pp_special_id 500 and 501; the other workstation's stand there too where
    // nothing keeps them apart, else beside them.
    for (const int id : {500, 501})
        m_server->exec(m_database,
                       QString("INSERT INTO pp_special (pp_special_id, vn, hn, dest_hospcode, "
                               "doctor, pp_special_service_place_type_id, pp_special_type_id, "
                               "entry_datetime, staff, update_datetime, export_flag) VALUES (%1, "
                               "'000000000000', '000000779', '10669', '0002', 2, 901, "
                               "'2026-03-01 11:00:00', 'his', '2026-03-01 11:00:00', 'N')")
                           .arg(clashes ? id : id + 2));
    m_server->exec(m_database, "UPDATE serial SET serial_no = 499 WHERE name = 'pp_special_id'");
    // Under the loose mode the table was made in (its zero-date defaults stay as they are).
    for (const QString& statement : his.split(';', Qt::SkipEmptyParts))
        m_server->exec(m_database, "SET STATEMENT sql_mode='' FOR " + statement);
    const QString othersSql = "select * from pp_special where hn = '000000779' order by 1";
    const DataPacket othersBefore = m_server->query(m_database, othersSql);
    QCOMPARE(othersBefore.rows.size(), 2);

    // Both workstations take their ids, then save: "Today", the same service and staff.
    std::vector<std::unique_ptr<Connected>> programs;
    std::vector<ServiceList> lists(nurses);
    const QDateTime today(QDate(2026, 3, 4), QTime(0, 0));
    for (int n = 0; n < nurses; ++n) {
        programs.push_back(std::make_unique<Connected>(params));
        TDSDM& dm = programs.back()->dm;
        dm.DSDBConnection.allowInsertReturning(returning);
        dm.session.HospitalCode = "10669";
        lists[n].load(dm, Visit{Hn, "000000000000"});
        lists[n].addService(dm, 2, ServiceEntry{doctor, 1, today});
    }
    QStringList told;
    int saved = 0;
    for (int n = 0; n < nurses; ++n) {
        const SaveResult result = lists[n].saveAll(programs[n]->dm);
        told << result.report();
        saved += result.written;
        QCOMPARE(result.written + result.failed, 1);
        QCOMPARE(lists[n].unsavedCount(), outcome == "refused" ? 1 : 0);
    }

    // The other workstation's rows are as they were, and the HIS's audit saw no row changed or
    // deleted.
    QCOMPARE(m_server->query(m_database, othersSql).rows, othersBefore.rows);
    QCOMPARE(count("select count(*) from pp_special_audit where action in ('U', 'D')"), 0);

    // Every row a nurse was told is saved is there: one for each.
    const DataPacket ours = m_server->query(
        m_database, "select pp_special_id, hn, doctor from pp_special where entry_datetime = "
                    "'2026-03-04 00:00:00' order by pp_special_id");
    QCOMPARE(int(ours.rows.size()), saved);
    QCOMPARE(saved, outcome == "refused" ? 0 : nurses);
    for (int n = 0; n < nurses; ++n) {
        const QString& text = told[n];
        if (outcome == "written") {
            QCOMPARE(text, QString());
        } else if (outcome == "refused") {
            QVERIFY2(text.startsWith("บันทึกไม่สำเร็จ 1 รายการ") && text.contains("doctor"),
                     qPrintable(text));
        } else if (outcome == "unproven") {
            // Not shown as any row of the table: she is asked to look in the HIS.
            QVERIFY2(text.startsWith("บันทึกแล้ว 1 รายการ") &&
                         text.contains("กรุณาตรวจรายการนี้ในโปรแกรม HIS") &&
                         !text.contains("ในตารางเป็น"),
                     qPrintable(text));
        } else {
            // The server's own answer, said column by column, matches the table's row.
            const QStringList columns{"pp_special_id", "hn", "doctor"};
            const QStringList given{QString::number(500 + n), Hn, doctor};
            bool found = false;
            for (const QVector<QVariant>& row : ours.rows) {
                bool all = true;
                for (int c = 0; c < columns.size(); ++c) {
                    const QString stored = row[c].toString();
                    const QString line = QString("คอลัมน์ %1 ให้ไว้ \"%2\" ในตารางเป็น \"%3\"")
                                             .arg(columns[c], given[c], stored);
                    all = all && text.contains(line) == (stored != given[c]);
                }
                found = found || all;
            }
            QVERIFY2(found, qPrintable(text));
        }
    }
}

QTEST_MAIN(TestHospitalDatabase)
#include "TestHospitalDatabase.moc"
