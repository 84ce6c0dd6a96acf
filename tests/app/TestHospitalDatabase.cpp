// The whole road of a recording on a database shaped as hospitals have it (extra columns, some
// NOT NULL without a default; MyISAM with the HIS's own audit triggers; TIS-620 tables; other
// patients' rows), under the sql_modes hospitals run, on a server of the test's own whose global
// mode each case sets. Every value is stored as given or refused and said, never changed quietly.
#include "base/DailyLog.h"
#include "checklists/FormSession.h"
#include "db/QueryLayer.h"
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
    void editTakenBackToTheRowAsItWasJustBefore();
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
    m_server->exec({}, "SET GLOBAL sql_mode=" + DbConnection::literal(mode));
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
        QCOMPARE(value("select depcode from comdep where computer='WARD-PC1.HOSPITAL.LOCAL'")
                     .toString(),
                 QString("000"));
        QCOMPARE(value("select accessname from accessoperation where rightname='ADMIN'").toString(),
                 QString("Access_ADMIN"));
        QCOMPARE(value("select sys_value from sys_var where sys_name='application_korvalen'")
                     .toInt(),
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
    QCOMPARE(count("select count(*) from pp_special_audit where pp_special_id > 104 and action='I'"),
             2);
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
            << mode << "pp_special_text" << QVariant("พยาบาลสมศรี มีสุข ผู้สูงอายุ ปู่ ฤดี") << true
            << true;
        QTest::addRow("%s: Lao, which TIS-620 cannot hold", m.constData())
            << mode << "pp_special_text" << QVariant("ສົມສີ") << false << true;
        QTest::addRow("%s: a date TIMESTAMP cannot hold", m.constData())
            << mode << "last_update" << QVariant(QDateTime(QDate(1960, 1, 1), QTime(8, 0)))
            << false << true;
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
}

void TestHospitalDatabase::editTakenBackToTheRowAsItWasJustBefore()
{
    // The nurse changes the staff of an earlier row to a code the TIS-620 column cannot hold;
    // meanwhile another workstation changed the same row's staff and service. The loose server
    // stores "?01": the edit is taken back to the row as it was just before it, with the other
    // workstation's staff, not to the staff read at start-up.
    const ConnectionValues params = hospital(Loose, true);
    Connected program(params);
    ServiceList list;
    list.load(program.dm, Visit{Hn, "000000000000"});
    ClientDataSet& ds = list.pp_special_cds;
    for (int r = 0; r < ds.rowCount(); ++r) {
        ds.setRecNo(r);
        if (ds.value("pp_special_id").toInt() == 104)
            break;
    }
    QCOMPARE(ds.value("pp_special_id").toInt(), 104);
    ds.edit();
    ds.setValue("doctor", QString("ສ01"));
    ds.post();
    m_server->exec(m_database, "UPDATE pp_special SET doctor = '0003', pp_special_type_id = 902 "
                               "WHERE pp_special_id = 104");
    const SaveResult saved = list.saveAll(program.dm);
    QCOMPARE(saved.failed, 1);
    QVERIFY2(saved.report().contains("pp_special_id 104") && saved.report().contains("doctor"),
             qPrintable(saved.report()));
    const DataPacket row = m_server->query(
        m_database, "select doctor, pp_special_type_id from pp_special where pp_special_id = 104");
    QCOMPARE(row.rows[0][0].toString(), QString("0003"));
    QCOMPARE(row.rows[0][1].toInt(), 902);
    QCOMPARE(count("select count(*) from pp_special"), 2 + 4); // no row gone, none added
}

void TestHospitalDatabase::writesTouchOnlyOurRows_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("his");     // what the HIS has done to pp_special
    QTest::addColumn<bool>("movesKey");   // its trigger moves a new row's key by 1000
    QTest::addColumn<QString>("doctor");  // the staff code the nurse's row carries
    QTest::addColumn<QString>("outcome"); // written, altered (written and told), refused
    const struct
    {
        const char* name;
        const char* statements;
        bool changesEveryRow; // its trigger changes every new row
    } shapes[] = {
        {"no trigger", "", false},
        {"a trigger that moves the key",
         "CREATE TRIGGER his_move BEFORE INSERT ON pp_special FOR EACH ROW "
         "SET NEW.pp_special_id = NEW.pp_special_id + 1000",
         true},
        {"a trigger that rewrites the HN",
         "ALTER TABLE pp_special MODIFY hn VARCHAR(20) NULL;"
         "CREATE TRIGGER his_hn BEFORE INSERT ON pp_special FOR EACH ROW "
         "SET NEW.hn = CONCAT('HN-', NEW.hn)",
         true},
        {"a trigger that refuses DELETE",
         "CREATE TRIGGER his_keep BEFORE DELETE ON pp_special FOR EACH ROW "
         "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'services are never deleted'",
         false},
        {"no primary key", "ALTER TABLE pp_special DROP PRIMARY KEY", false},
    };
    for (const QString& mode : {Loose, Strict57}) {
        const bool strict = !mode.isEmpty();
        for (const auto& shape : shapes) {
            const bool plain = QByteArray(shape.name) == "no trigger";
            QTest::addRow("%s, %s, ordinary value", strict ? "strict" : "loose", shape.name)
                << mode << shape.statements << QByteArray(shape.name).contains("moves") << "0001"
                << (shape.changesEveryRow ? "altered" : "written");
            // Lao letters, which the TIS-620 column cannot hold: a loose server stores "?01".
            QTest::addRow("%s, %s, a value the column cannot hold", strict ? "strict" : "loose",
                          shape.name)
                << mode << shape.statements << QByteArray(shape.name).contains("moves") << "ສ01"
                << (strict || plain ? "refused" : "altered");
        }
    }
}

// One new service saved beside another workstation's row on a hospital-shaped table that the
// HIS has changed in one way. Whatever happens, no other row is deleted or changed, and what
// the nurse is told is what the table holds afterwards.
void TestHospitalDatabase::writesTouchOnlyOurRows()
{
    QFETCH(QString, mode);
    QFETCH(QString, his);
    QFETCH(bool, movesKey);
    QFETCH(QString, doctor);
    QFETCH(QString, outcome);
    const ConnectionValues params = hospital(mode, true);
    // Our row takes pp_special_id 500. The other workstation's row stands under the key a
    // take-back by key would hit: 500 where the HIS moves our row away or the table has no key,
    // else beside it.
    const bool keyless = his.contains("DROP PRIMARY KEY");
    const int otherId = movesKey || keyless ? 500 : 501;
    m_server->exec(m_database,
                   QString("INSERT INTO pp_special (pp_special_id, vn, hn, dest_hospcode, doctor, "
                           "pp_special_service_place_type_id, pp_special_type_id, entry_datetime, "
                           "staff, update_datetime, export_flag) VALUES (%1, '000000000000', "
                           "'000000778', '10669', '0002', 2, 901, '2026-03-01 11:00:00', 'his', "
                           "'2026-03-01 11:00:00', 'N')")
                       .arg(otherId));
    m_server->exec(m_database, "UPDATE serial SET serial_no = 499 WHERE name = 'pp_special_id'");
    // Under the loose mode the table was made in (its zero-date defaults stay as they are).
    for (const QString& statement : his.split(';', Qt::SkipEmptyParts))
        m_server->exec(m_database, "SET STATEMENT sql_mode='' FOR " + statement);
    const QString otherSql =
        QString("select * from pp_special where pp_special_id = %1 and hn = '000000778'")
            .arg(otherId);
    const DataPacket otherBefore = m_server->query(m_database, otherSql);
    QCOMPARE(otherBefore.rows.size(), 1);

    Connected program(params);
    TDSDM& dm = program.dm;
    dm.session.HospitalCode = "10669";
    ServiceList list;
    list.load(dm, Visit{Hn, "000000000000"});
    const QDateTime when(QDate(2026, 3, 4), QTime(10, 20, 30, 456));
    list.addService(dm, 2, ServiceEntry{doctor, 1, when});
    const SaveResult saved = list.saveAll(dm);
    const QString told = saved.report();

    // The other workstation's row is as it was, and the HIS's audit saw nothing done to it.
    QCOMPARE(m_server->query(m_database, otherSql).rows, otherBefore.rows);
    QCOMPARE(count(QString("select count(*) from pp_special_audit where pp_special_id = %1 "
                           "and action in ('U', 'D')")
                       .arg(otherId)),
             0);

    const DataPacket ours = m_server->query(
        m_database, "select pp_special_id, hn, doctor from pp_special where entry_datetime "
                    "between '2026-03-04 10:20:30' and '2026-03-04 10:20:31'");
    if (outcome == "refused") {
        QCOMPARE(ours.rows.size(), 0);
        QCOMPARE(saved.failed, 1);
        QCOMPARE(saved.written, 0);
        QVERIFY2(told.startsWith("บันทึกไม่สำเร็จ 1 รายการ") && told.contains("doctor"),
                 qPrintable(told));
        QCOMPARE(list.unsavedCount(), 1); // still in the list, to be changed or deleted
        return;
    }
    QCOMPARE(ours.rows.size(), 1);
    QCOMPARE(saved.failed, 0);
    QCOMPARE(saved.written, 1);
    QCOMPARE(list.unsavedCount(), 0);
    // Every value the table holds otherwise than given is told, with both values; nothing else.
    const QStringList columns{"pp_special_id", "hn", "doctor"};
    const QStringList given{"500", Hn, doctor};
    bool differs = false;
    for (int c = 0; c < columns.size(); ++c) {
        const QString stored = ours.rows[0][c].toString();
        const QString line =
            QString("คอลัมน์ %1 ให้ไว้ \"%2\" ในตารางเป็น \"%3\"").arg(columns[c], given[c], stored);
        QVERIFY2(told.contains(line) == (stored != given[c]),
                 qPrintable(columns[c] + ": " + told));
        differs = differs || stored != given[c];
    }
    QCOMPARE(differs, outcome == "altered");
    QCOMPARE(told.isEmpty(), outcome == "written");
}

QTEST_MAIN(TestHospitalDatabase)
#include "TestHospitalDatabase.moc"
