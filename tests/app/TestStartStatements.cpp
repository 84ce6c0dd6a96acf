// The statements a start-up sends, as the server receives them: their texts are the contract with
// the HIS, so they are compared byte for byte with the ones recorded in
// fixtures/start_statements.txt, each statement of a batch on its own. How they are grouped into
// round trips is free, and so is the order of reads that do not depend on each other; the writes
// keep their order.
#include "base/DailyLog.h"
#include "db/SqlLiteral.h"
#include "support/StartFixture.h"

#include <QComboBox>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestStartStatements : public QObject
{
    Q_OBJECT
private slots:
    void sendsTheRecordedStatements_data();
    void sendsTheRecordedStatements();
    void refusedReadInsideABatchIsSaidAsBefore_data();
    void refusedReadInsideABatchIsSaidAsBefore();
    void addsEachKeyOnceWithoutAFailingStatement_data();
    void addsEachKeyOnceWithoutAFailingStatement();
};

namespace {

// The statements of one section ("# first start" up to the next "# ") of the recording.
QStringList recorded(const QString& section)
{
    QFile file(QStringLiteral(TEST_FIXTURES_DIR "/start_statements.txt"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no fixtures/start_statements.txt");
    QStringList statements;
    bool inside = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("# ")) {
            inside = QString::fromUtf8(line.mid(2)) == section;
            continue;
        }
        if (inside && !line.isEmpty())
            statements << QString::fromUtf8(line);
    }
    return statements;
}

bool isWrite(const QString& sql)
{
    static const QRegularExpression write(QStringLiteral("^(INSERT|UPDATE|DELETE|SHOW WARNINGS)"),
                                          QRegularExpression::CaseInsensitiveOption);
    return write.match(sql).hasMatch();
}

QStringList writesOf(const QStringList& statements)
{
    QStringList writes;
    for (const QString& s : statements)
        if (isWrite(s))
            writes << s;
    return writes;
}

// The statements one of them is missing, or has too many, of.
QString difference(QStringList sent, QStringList expected)
{
    QStringList extra, missing;
    for (const QString& s : sent)
        if (!expected.removeOne(s))
            extra << s;
    missing = expected;
    return QStringLiteral("sent but not recorded:\n  %1\nrecorded but not sent:\n  %2")
        .arg(extra.join(QStringLiteral("\n  ")), missing.join(QStringLiteral("\n  ")));
}

} // namespace

void TestStartStatements::sendsTheRecordedStatements_data()
{
    QTest::addColumn<QString>("section");
    QTest::newRow("first start: the HIS's setting keys and this computer added")
        << QStringLiteral("first start");
    QTest::newRow("start again") << QStringLiteral("start again");
}

void TestStartStatements::sendsTheRecordedStatements()
{
    QFETCH(QString, section);
    StartFixture f;
    QStringList sent;
    auto record = [&sent](StartFixture& s) {
        s.window().DSDM().DSDBConnection.setObserver([&sent](const QString& sql) { sent << sql; });
    };
    std::unique_ptr<StartFixture> again;
    if (section == QLatin1String("start again")) {
        QVERIFY(f.startAndWait());
        again = std::make_unique<StartFixture>();
        again->writeSettings(f.db.params());
        record(*again);
        QVERIFY(again->startAndWait());
        QCOMPARE(again->messages.texts, QStringList());
    } else {
        record(f);
        QVERIFY(f.startAndWait());
    }
    QCOMPARE(f.messages.texts, QStringList());

    const QStringList expected = recorded(section);
    QVERIFY(!expected.isEmpty());
    QStringList sortedSent = sent, sortedExpected = expected;
    sortedSent.sort();
    sortedExpected.sort();
    QVERIFY2(sortedSent == sortedExpected, qPrintable(difference(sent, expected)));
    QCOMPARE(writesOf(sent), writesOf(expected));
}

void TestStartStatements::refusedReadInsideABatchIsSaidAsBefore_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("notAdded"); // keys the first group did not come to
    // The department's look-up is guarded: its failure says nothing. It goes in the middle of the
    // snapshot's second round trip; the user's look-up after it was not run there, and runs
    // when the snapshot comes to it.
    QTest::newRow("guarded: kskdepartment missing")
        << "kskdepartment" << QStringList()
        << "select department from kskdepartment where depcode = '010'"
        << "select force_diagnosis from doctor where code = '0001'" << QStringList();
    // The look-up of the home income ends the first group of settings with its message: the
    // keys after it are not added. The access right, the user's settings and the keys of the
    // second group after them run all the same.
    QTest::newRow("ends the first group: income missing")
        << "income" << QStringList{"Error While Init Start HN and AN Number"}
        << "select income from income where income_group=14"
        << "select count(rightname) as cc from accessoperation  where rightname='ADMIN' "
        << QStringList{"depcode_anc",
                       "depcode_baby",
                       "depcode_fp",
                       "check_icd_vwxy",
                       "no_nurse_edit_other_user_cc",
                       "finance_style",
                       "ipd_drug_income",
                       "opd_transfer_drug_income"};
}

void TestStartStatements::refusedReadInsideABatchIsSaidAsBefore()
{
    QFETCH(QString, table);
    QFETCH(QStringList, messages);
    QFETCH(QString, refused);
    QFETCH(QString, after);
    QFETCH(QStringList, notAdded);
    StartFixture f;
    f.db.exec("DROP TABLE " + table);
    QStringList sent;
    f.window().DSDM().DSDBConnection.setObserver([&sent](const QString& sql) { sent << sql; });
    QVERIFY(f.startAndWait());
    QCOMPARE(f.messages.texts, messages);
    // The refused read went once; the read after it went with it, was not run, and went again.
    QCOMPARE(sent.count(refused), 1);
    QCOMPARE(sent.count(after), 2);
    // What the snapshot does after the failure is done: the right registered, the keys of the
    // second group and of the image database added, the staff box preset.
    QCOMPARE(f.db.value("select count(*) from accessoperation where rightname='ADMIN'").toInt(), 1);
    QCOMPARE(f.db.value("select count(*) from sys_var where sys_name in ('lab_link_bloodgr', "
                        "'SEPARATE_IMAGE_SERVER')")
                 .toInt(),
             2);
    QCOMPARE(f.find<QComboBox>("cxLookupComboBox1")->currentText(), QString("พยาบาลสมศรี มีสุข"));
    QCOMPARE(f.window().panelText(7), QString("000012345 : นางบุญมี ศรีสุข"));
    for (const QString& key : notAdded)
        QVERIFY2(
            !f.db.value("select count(*) from sys_var where sys_name=" + sqlLiteral(key)).toBool(),
            qPrintable(key));
    QVERIFY(f.db.value("select count(*) from sys_var where sys_name='home_income'").toBool());
}

void TestStartStatements::addsEachKeyOnceWithoutAFailingStatement_data()
{
    QTest::addColumn<bool>("keyed"); // sys_var has its primary key, as the HIS makes it
    QTest::newRow("sys_var with its primary key") << true;
    QTest::newRow("sys_var without a primary key") << false;
}

void TestStartStatements::addsEachKeyOnceWithoutAFailingStatement()
{
    // A key the second group reads twice is added once; a second start adds nothing.
    QFETCH(bool, keyed);
    QTemporaryDir logs;
    DailyLog log(logs.path());
    DailyLog::install(&log);
    StartFixture f;
    if (!keyed)
        f.db.exec("ALTER TABLE sys_var DROP PRIMARY KEY");
    const bool started = f.startAndWait();
    const int keys = f.db.value("select count(*) from sys_var").toInt();
    StartFixture again;
    again.writeSettings(f.db.params());
    const bool startedAgain = again.startAndWait();
    DailyLog::install(nullptr);
    QVERIFY(started && startedAgain);
    QCOMPARE(f.messages.texts + again.messages.texts, QStringList());
    QCOMPARE(f.db.value("select count(*) from sys_var").toInt(), keys);
    QCOMPARE(f.db.value("select count(*) from sys_var where sys_name='dm_clinic_code'").toInt(), 1);
    QCOMPARE(f.db.query("select sys_name from sys_var group by sys_name having count(*) > 1").rows,
             QVector<QVector<QVariant>>());
    QFile file(log.fileOf(QDate::currentDate()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    QVERIFY2(!written.contains("statement failed"), qPrintable(written));
}

QTEST_MAIN(TestStartStatements)
#include "TestStartStatements.moc"
