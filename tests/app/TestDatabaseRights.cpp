// The database rights that docs/his-grants.sql gives the workstations' account are enough for a
// whole recording: start-up, Add item, a deletion in the grid and Save all.
#include "support/StartFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {
// The statements of the grant script for this database and account.
QStringList grantStatements(const QString& database, const QString& account,
                            const QString& password)
{
    // An unreadable script gives an empty list, which the caller's check on the first statement
    // turns into a failure.
    QFile file(QStringLiteral(TEST_FIXTURES_DIR "/../../docs/his-grants.sql"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString script;
    // Comment lines are dropped before the split on ';', so a semicolon inside a comment cannot
    // cut a statement in two. Without this, comment text would also lead the first statement and
    // fail the CREATE USER check.
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n'))
        if (!line.trimmed().startsWith("--"))
            script += line + '\n';
    script.replace("hos.", database + ".")
        .replace("'korvalen'@'%'", "'" + account + "'@'127.0.0.1'")
        .replace("change-this-password", password);
    QStringList statements;
    // The piece after the last ';' is only whitespace and is skipped. Each statement is trimmed,
    // so the startsWith check sees its first word.
    for (const QString& statement : script.split(';'))
        if (!statement.trimmed().isEmpty())
            statements << statement.trimmed();
    return statements;
}

void click(StartFixture& f, const char* name)
{
    QTest::mouseClick(f.find<QAbstractButton>(name), Qt::LeftButton);
}
} // namespace

class TestDatabaseRights : public QObject
{
    Q_OBJECT
private slots:
    void recordsWithTheGrantedRightsOnly();
};

void TestDatabaseRights::recordsWithTheGrantedRightsOnly()
{
    StartFixture f(QStringLiteral("his_basic.sql"), false);
    // The account is named after the database, so each test database gets its own account.
    const QString account = "k_" + f.db.name();
    const QStringList grants = grantStatements(f.db.name(), account, "rights-pass");
    QVERIFY(!grants.isEmpty() && grants.first().startsWith("CREATE USER"));
    for (const QString& statement : grants)
        f.db.exec(statement);
    // The destructor runs on any return, including the early return of a failed QVERIFY or
    // QCOMPARE, so the account is dropped either way.
    struct DropAccount
    {
        TestDatabase& db;
        QString account;
        ~DropAccount() { db.exec("DROP USER '" + account + "'@'127.0.0.1'"); }
    } drop{f.db, account};
    // The database and host stay as they are; only the credentials change, so the program runs on
    // the granted rights alone.
    ConnectionValues params = f.db.params();
    params.user = account;
    params.password = "rights-pass";
    f.writeSettings(params);

    QVERIFY(f.startAndWait());
    // No message at start-up means every start-up statement was allowed under the grants.
    QCOMPARE(f.messages.texts, QStringList());
    QCOMPARE(f.db.value("select sys_value from sys_var where sys_name='application_korvalen'")
                 .toString(),
             QString::number(SessionValues::BuildNumber));
    QCOMPARE(f.db.value("select count(*) from comdep").toInt(), 1);
    QCOMPARE(f.db.value("select count(*) from accessoperation where rightname='ADMIN'").toInt(), 1);

    f.find<QCheckBox>("Auto_close")->setChecked(false);
    auto* grid = f.find<QTableView>("cxGrid1");
    grid->setCurrentIndex(grid->model()->index(0, 2)); // a recorded service
    // This queued answer is taken by the confirmation that the deletion asks.
    f.messages.answers << true;
    click(f, "navDelete"); // confirmed
    auto* service = f.find<QComboBox>("cxLookupComboBox3");
    service->setCurrentIndex(service->findText("ให้สุขศึกษารายบุคคล"));
    click(f, "cxButton5");                // Add item: an id from serial, under its table lock
    click(f, "cxButton16");               // Save all
    // Any statement the grants refused would add a message beyond this one.
    QCOMPARE(f.messages.texts.size(), 1); // the confirmation of the deletion only
    // One of the rows with ids 1 and 2 was deleted and the new row was added, so the count is back
    // at 2.
    QCOMPARE(f.db.value("select count(*) from pp_special").toInt(), 2);
    QCOMPARE(f.db.value("select count(*) from pp_special where pp_special_id in (1, 2)").toInt(),
             1);
}

QTEST_MAIN(TestDatabaseRights)
#include "TestDatabaseRights.moc"
