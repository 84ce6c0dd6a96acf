// The connection wrapper against the run's private MariaDB server.
#include "base/DailyLog.h"
#include "base/Error.h"
#include "db/DbConnection.h"
#include "db/SqlLiteral.h"
#include "db/SqlValue.h"
#include "support/LatencyRelay.h"
#include "support/PrivateServer.h"
#include "support/TestDatabase.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <mysql.h>

class TestDbConnection : public QObject
{
    Q_OBJECT
private slots:
    void reportsColumnsAndKeepsNullApartFromEmptyText();
    void literalSurvivesRoundTrip_data();
    void literalSurvivesRoundTrip();
    void failureCarriesServerText();
    void literalOfValuesWithoutSqlForm_data();
    // QtTest pairs each _data slot with its test by name, so a data slot need not sit next to the
    // test it feeds.
    void thaiBothWays_data();
    void thaiBothWays();
    void literalOfValuesWithoutSqlForm();
    void sameParamsKeepConnectionOpen();
    void takesForeignReadingOutOfSessionMode_data();
    void takesForeignReadingOutOfSessionMode();
    void refusesToSendUnderNoBackslashEscapes();
    void batchRunsInOrderAndStopsAtFailure();
    void readsWidthOfTextColumns();
    void lostConnectionStaysDownUntilReopened();
    void failuresGoToTheLogWithoutPassword();
    void connectsWithAccountOfClientPlugin();
    void loadsClientPluginsOfMySql8Accounts_data();
    void loadsClientPluginsOfMySql8Accounts();

private:
    // This is created on first use and kept, so all rows of literalSurvivesRoundTrip share one
    // database. Each row clears sys_var itself.
    std::unique_ptr<TestDatabase> m_valuesDb; // one for every row of the value table
    // A server whose own sql_mode reads text otherwise (NO_BACKSLASH_ESCAPES, ANSI_QUOTES).
    std::unique_ptr<PrivateServer> m_foreignServer;
    // These are the connection values of the database created on the foreign server. Every use of
    // the foreign server connects with them.
    ConnectionValues m_foreignDb;
    // Started at first use; the setting (a SET GLOBAL) is made before each use.
    void foreignServer(const QString& setting)
    {
        // The server is started only once and reused by later rows and tests. The SET GLOBAL still
        // runs on every call, because an earlier caller may have left a different mode.
        if (!m_foreignServer) {
            m_foreignServer = std::make_unique<PrivateServer>();
            m_foreignDb = m_foreignServer->createDatabase("foreign_values", QString());
        }
        m_foreignServer->exec({}, setting);
    }
};

void TestDbConnection::reportsColumnsAndKeepsNullApartFromEmptyText()
{
    TestDatabase db;
    // Row 7 stores an empty hn and an entry time. Row 8 gives neither, so both columns of row 8
    // read back as SQL NULL.
    db.exec("INSERT INTO pp_special (pp_special_id, hn, entry_datetime) VALUES (7, '', '2026-01-02 "
            "03:04:05')");
    db.exec("INSERT INTO pp_special (pp_special_id, hn) VALUES (8, NULL)");
    DbConnection c;
    c.setParams(db.params());
    c.setOption("MySQL.CharSet", "UTF8");
    c.open();
    const DataPacket p =
        c.query("select pp_special_id, hn, entry_datetime from pp_special order by 1");
    QCOMPARE(p.columns.size(), 3);
    QCOMPARE(p.columns[0].name, QString("pp_special_id"));
    QCOMPARE(p.columns[0].type, FieldType::Integer32);
    // Only pp_special_id is expected to be flagged as key; hn, the next column, must not be.
    QVERIFY(p.columns[0].primaryKey);
    QVERIFY(!p.columns[1].primaryKey);
    QCOMPARE(p.columns[1].type, FieldType::Text);
    QCOMPARE(p.columns[2].type, FieldType::DateTime);
    QCOMPARE(p.rows.size(), 2);
    QCOMPARE(p.rows[0][0].toInt(), 7);
    // The empty string has to come back as a non-NULL value, distinct from row 8's NULL.
    QVERIFY(!isSqlNull(p.rows[0][1]));
    QCOMPARE(p.rows[0][1].toString(), QString(""));
    QVERIFY(isSqlNull(p.rows[1][1]));
    QCOMPARE(p.rows[0][2].toDateTime(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    QVERIFY(isSqlNull(p.rows[1][2]));
}

void TestDbConnection::literalSurvivesRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("foreignServerMode");
    const QList<QPair<const char*, QString>> values{
        {"plain code", QStringLiteral("A1234")},
        {"single quote inside", QStringLiteral("O'Brien")},
        {"quote ending the literal", QStringLiteral("x' IS NOT NULL -- ")},
        {"double quote inside", QStringLiteral("say \"hi\"")},
        {"backslash inside", QStringLiteral("123\\45")},
        {"backslash before a quote", QStringLiteral("a\\' OR 1=1 -- ")},
        {"backslash at the end", QStringLiteral("C:\\temp\\")},
        {"caret pair inside", QStringLiteral("a^^b")},
        {"line break and tab", QStringLiteral("a\nb\tc\r")},
        {"Thai name", QStringLiteral("สมศรี มีสุข")},
    };
    for (const auto& [name, value] : values) {
        QTest::addRow("%s, default mode", name) << value << false;
        QTest::addRow("%s, server with NO_BACKSLASH_ESCAPES,ANSI_QUOTES", name) << value << true;
    }
}

void TestDbConnection::literalSurvivesRoundTrip()
{
    QFETCH(QString, value);
    QFETCH(bool, foreignServerMode);
    if (!m_valuesDb)
        m_valuesDb = std::make_unique<TestDatabase>();
    // The global mode is set before connecting, so the new session starts from it.
    if (foreignServerMode)
        foreignServer("SET GLOBAL sql_mode='NO_BACKSLASH_ESCAPES,ANSI_QUOTES'");
    // The test's own connection to the same database, in the server's own mode.
    const auto exec = [&](const QString& sql) {
        if (foreignServerMode)
            m_foreignServer->exec(m_foreignDb.db, sql);
        else
            m_valuesDb->exec(sql);
    };
    const auto stored = [&](const QString& sql) {
        return foreignServerMode ? m_foreignServer->value(m_foreignDb.db, sql)
                                 : m_valuesDb->value(sql);
    };
    exec("DELETE FROM sys_var");
    // The "other" row must stay untouched. If a literal leaked outside its quotes and widened a
    // WHERE clause, this row would change.
    exec("INSERT INTO sys_var (sys_name, sys_value) VALUES ('other', 'untouched')");
    DbConnection c;
    c.setParams(foreignServerMode ? m_foreignDb : m_valuesDb->params());
    c.setOption("MySQL.CharSet", "UTF8");
    c.open();
    // Even on the foreign server the opened session does not report NO_BACKSLASH_ESCAPES, because
    // DbConnection removes it from the session mode.
    QVERIFY(!c.noBackslashEscapes());
    try {
        QCOMPARE(c.execute("INSERT INTO sys_var (sys_name, sys_value) VALUES ('k', " +
                           sqlLiteral(value) + ")"),
                 1u);
        // The stored text must equal the original value character for character.
        QCOMPARE(stored("select sys_value from sys_var where sys_name='k'").toString(), value);
        const DataPacket found =
            c.query("select sys_name from sys_var where sys_value=" + sqlLiteral(value));
        QCOMPARE(found.rows.size(), 1);
        QCOMPARE(found.rows[0][0].toString(), QString("k"));
        QCOMPARE(
            c.execute("UPDATE sys_var SET sys_value='seen' WHERE sys_value=" + sqlLiteral(value)),
            1u);
        // After the UPDATE that matched on the literal, the other row still holds its own value.
        QCOMPARE(stored("select sys_value from sys_var where sys_name='other'").toString(),
                 QString("untouched"));
    } catch (const Error& e) {
        // a value that breaks the statement: the server refuses it
        QFAIL(qPrintable(e.text()));
    }
}

void TestDbConnection::literalOfValuesWithoutSqlForm_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("literal"); // empty: refused with an error
    // An invalid date or date-time becomes the NULL literal.
    QTest::newRow("invalid date and time") << QVariant(QDateTime()) << "NULL";
    QTest::newRow("invalid date") << QVariant(QDate()) << "NULL";
    // NaN and infinity have no SQL form. An empty expected literal means sqlLiteral must throw
    // instead of returning text.
    QTest::newRow("not a number") << QVariant(std::nan("")) << QString();
    QTest::newRow("infinity") << QVariant(-HUGE_VAL) << QString();
    // A whole-second time is written without a fractional part.
    QTest::newRow("last second of the year, whole")
        << QVariant(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59))) << "'2026-12-31 23:59:59'";
}

void TestDbConnection::literalOfValuesWithoutSqlForm()
{
    QFETCH(QVariant, value);
    QFETCH(QString, literal);
    try {
        QCOMPARE(sqlLiteral(value), literal);
        // A row expected to be refused must not produce any literal at all.
        QVERIFY2(!literal.isEmpty(), "no error");
    } catch (const Error& e) {
        QVERIFY2(literal.isEmpty(), qPrintable(e.text()));
        // The refusal has to carry this message, so some other error does not pass in its place.
        QVERIFY2(e.text().contains("not a number that can be stored"), qPrintable(e.text()));
    }
}

void TestDbConnection::thaiBothWays_data()
{
    QTest::addColumn<QString>("option");  // MySQL.CharSet
    QTest::addColumn<QString>("charset"); // what the session then uses
    // setNames is the number of SET statements this session makes beyond what a connection with no
    // charset option makes.
    QTest::addColumn<int>("setNames");    // SET statements beyond those of any connection
    // UTF8 is asked for as utf8 in the greeting, then as utf8mb4 where the server has it.
    QTest::newRow("UTF8, server with utf8mb4") << "UTF8"
                                               << "utf8mb4" << 1;
    // What a server without utf8mb4 keeps after refusing it.
    QTest::newRow("utf8 only") << "utf8mb3"
                               << "utf8mb3" << 0;
}

void TestDbConnection::thaiBothWays()
{
    QFETCH(QString, option);
    QFETCH(QString, charset);
    QFETCH(int, setNames);
    TestDatabase db;
    DbConnection c;
    c.setParams(db.params());
    c.setOption("MySQL.CharSet", option);
    c.open();
    const DataPacket session = c.query("select @@character_set_client, @@character_set_results, "
                                       "@@character_set_connection");
    QCOMPARE(session.rows[0][0].toString(), charset);
    QCOMPARE(session.rows[0][1].toString(), charset);
    QCOMPARE(session.rows[0][2].toString(), charset);
    // Com_set_option counts the SET statements run in a session. Comparing it with a plain
    // connection isolates the statements that the charset option adds.
    const QString sets = "show session status like 'Com_set_option'";
    DbConnection plain; // the session settings every connection makes
    plain.setParams(db.params());
    plain.open();
    // For the UTF8 row the count is the plain connection's count plus 1. For utf8mb3 the two
    // counts are equal.
    QCOMPARE(c.query(sets).rows[0][1].toInt(), plain.query(sets).rows[0][1].toInt() + setNames);
    const QString thai = QStringLiteral("นางบุญมี ศรีสุข ๑๒๓");
    c.execute("INSERT INTO sys_var (sys_name, sys_value) VALUES ('k', " + sqlLiteral(thai) + ")");
    QCOMPARE(c.query("select sys_value from sys_var").rows[0][0].toString(), thai);
    // Reading the value back through the test's own connection shows the server holds the same
    // text, not just this session's view of it.
    QCOMPARE(db.value("select sys_value from sys_var").toString(), thai);
    // length() counts bytes, so the stored value must have exactly the UTF-8 byte count of the
    // Thai text.
    QCOMPARE(c.query("select length(sys_value) from sys_var").rows[0][0].toInt(),
             thai.toUtf8().size());
}

void TestDbConnection::failureCarriesServerText()
{
    TestDatabase db;
    DbConnection c;
    ConnectionValues p = db.params();
    p.password = "wrong";
    c.setParams(p);
    try {
        c.open();
        QFAIL("opened with a wrong password");
    } catch (const Error& e) {
        // The error carries the server's own access-denied text.
        QVERIFY2(e.text().startsWith("Access denied for user 'his'"), qPrintable(e.text()));
    }
    // A failed open leaves the connection closed.
    QVERIFY(!c.isOpen());
    c.setParams(db.params());
    c.open();
    try {
        c.query("select nothing from nowhere");
        QFAIL("a bad query went through");
    } catch (const Error& e) {
        QVERIFY2(e.text().contains("nowhere"), qPrintable(e.text()));
    }
    // A failed statement does not close the connection.
    QVERIFY(c.isOpen());
}

void TestDbConnection::sameParamsKeepConnectionOpen()
{
    TestDatabase db;
    DbConnection c;
    c.setParams(db.params());
    c.open();
    // connection_id() names the server session, so an unchanged id means no reconnect happened.
    const QVariant id = c.query("select connection_id()").rows[0][0];
    // Setting the same parameters again keeps the open session.
    c.setParams(db.params());
    QVERIFY(c.isOpen());
    QCOMPARE(c.query("select connection_id()").rows[0][0], id);
    ConnectionValues other = db.params();
    other.db = "mysql";
    // A different database name closes the connection.
    c.setParams(other);
    QVERIFY(!c.isOpen());
}

void TestDbConnection::takesForeignReadingOutOfSessionMode_data()
{
    QTest::addColumn<QString>("serverMode");
    QTest::addColumn<QString>("sessionMode");
    // DbConnection removes only NO_BACKSLASH_ESCAPES and ANSI_QUOTES from the server's mode and
    // keeps every other flag. The server reads ANSI back as its separate flags, from which
    // ANSI_QUOTES is removed.
    QTest::newRow("loose") << ""
                           << "";
    QTest::newRow("strict kept") << "STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION"
                                 << "STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION";
    QTest::newRow("both flags go, the rest stays")
        << "NO_BACKSLASH_ESCAPES,ANSI_QUOTES,NO_ENGINE_SUBSTITUTION"
        << "NO_ENGINE_SUBSTITUTION";
    QTest::newRow("ANSI implies ANSI_QUOTES") << "ANSI"
                                              << "REAL_AS_FLOAT,PIPES_AS_CONCAT,IGNORE_SPACE";
}

void TestDbConnection::takesForeignReadingOutOfSessionMode()
{
    QFETCH(QString, serverMode);
    QFETCH(QString, sessionMode);
    foreignServer("SET GLOBAL sql_mode=" + sqlLiteral(serverMode));
    DbConnection c;
    c.setParams(m_foreignDb);
    c.open();
    QCOMPARE(c.query("select @@SESSION.sql_mode").rows[0][0].toString(), sessionMode);
    // How long a quiet session lasts stays the server's.
    QCOMPARE(c.query("select @@SESSION.autocommit, @@SESSION.wait_timeout = @@GLOBAL.wait_timeout")
                 .rows[0],
             (QVector<QVariant>{1, 1}));
    QVERIFY(!c.noBackslashEscapes());
}

void TestDbConnection::refusesToSendUnderNoBackslashEscapes()
{
    TestDatabase db;
    DbConnection c;
    c.setParams(db.params());
    c.open();
    // The session's mode changed behind the program's back (a HIS script, a proxy).
    c.execute("SET SESSION sql_mode='NO_BACKSLASH_ESCAPES'");
    QVERIFY(c.noBackslashEscapes());
    int sent = 0;
    // The observer is installed after the SET, so it counts only the statement that follows.
    c.setObserver([&](const QString&) { ++sent; });
    try {
        // The backslashes in this value make the literal ambiguous under this mode. execute must
        // throw before anything reaches the server.
        c.execute("INSERT INTO sys_var (sys_name, sys_value) VALUES ('k', " +
                  sqlLiteral(QStringLiteral("C:\\temp\\")) + ")");
        QFAIL("sent on a session that reads backslashes as characters");
    } catch (const Error& e) {
        QVERIFY2(e.text().contains("NO_BACKSLASH_ESCAPES"), qPrintable(e.text()));
    }
    QCOMPARE(sent, 0);
    // The table stays empty, which confirms the INSERT never ran.
    QCOMPARE(db.value("select count(*) from sys_var").toInt(), 0);
}

void TestDbConnection::batchRunsInOrderAndStopsAtFailure()
{
    TestDatabase db;
    LatencyRelay relay(TestDatabase::serverPort());
    DbConnection c;
    // Routing the connection through the relay lets it count round trips to the server.
    c.setParams(relay.through(db.params()));
    c.open();
    QStringList seen;
    c.setObserver([&](const QString& sql) { seen << sql; });
    // The count is reset after open, so the handshake and session setup are not counted.
    relay.resetCount();
    const QVector<StatementResult> done =
        c.batch({"INSERT INTO sys_var (sys_name) VALUES ('a'), ('b')",
                 "select sys_name from sys_var order by 1", "UPDATE sys_var SET sys_value='x'"});
    // All three statements travel in one round trip.
    QCOMPARE(relay.roundTrips(), 1);
    QCOMPARE(seen.size(), 3); // seen one by one, as they would go one at a time
    QCOMPARE(seen[1], QString("select sys_name from sys_var order by 1"));
    QCOMPARE(done.size(), 3);
    // The UPDATE affects both rows because each changes from NULL to 'x'.
    QCOMPARE(done[0].affected, 2u);
    QCOMPARE(done[1].packet.rows.size(), 2);
    QCOMPARE(done[1].packet.rows[1][0].toString(), QString("b"));
    QCOMPARE(done[2].affected, 2u);

    // A refused statement in the middle: the ones before ran, the ones after did not, and the
    // connection goes on.
    try {
        c.batch({"UPDATE sys_var SET sys_value='y'", "select nothing from nowhere",
                 "DELETE FROM sys_var"});
        QFAIL("the batch went through");
    } catch (const BatchError& e) {
        // failedAt is the index of the refused statement. done holds only the results of the
        // statements before it.
        QCOMPARE(e.failedAt, 1);
        QCOMPARE(e.done.size(), 1);
        QVERIFY2(e.text().contains("nowhere"), qPrintable(e.text()));
    }
    // The UPDATE before the failure took effect on both rows.
    QCOMPARE(db.value("select count(*) from sys_var where sys_value='y'").toInt(), 2);
    // The DELETE after the failure never ran, and the same connection still answers.
    QCOMPARE(c.query("select count(*) from sys_var").rows[0][0].toInt(), 2);
}

void TestDbConnection::readsWidthOfTextColumns()
{
    TestDatabase db;
    db.exec("CREATE TABLE widths (a VARCHAR(20) CHARACTER SET tis620, b CHAR(3) CHARACTER SET "
            "utf8mb4, c VARCHAR(7) CHARACTER SET latin1, n INT)");
    // Each session charset must report widths in characters, whatever the column's own charset.
    // The INT column reports 0.
    for (const QString charset : {"UTF8", "tis620"}) {
        DbConnection c;
        c.setParams(db.params());
        c.setOption("MySQL.CharSet", charset);
        c.open();
        const DataPacket p = c.query("select * from widths");
        QCOMPARE(p.columns[0].charLength, 20);
        QCOMPARE(p.columns[1].charLength, 3);
        QCOMPARE(p.columns[2].charLength, 7);
        QCOMPARE(p.columns[3].charLength, 0);
    }
}

void TestDbConnection::lostConnectionStaysDownUntilReopened()
{
    TestDatabase db;
    DbConnection c;
    c.setParams(db.params());
    c.open();
    int sent = 0;
    c.setObserver([&](const QString&) { ++sent; });
    const QVariant first = c.query("select connection_id()").rows[0][0];
    // The test's own connection kills c's server session.
    db.exec("KILL " + first.toString());
    // The first statement after the kill finds the session gone and throws ConnectionError.
    QVERIFY_THROWS_EXCEPTION(ConnectionError, c.query("select 1"));
    // Down: the next statement fails at once, without another connection behind the program's
    // back, and nothing is sent.
    sent = 0;
    // Once the connection is down, the next statement fails at once, without reconnecting and
    // without sending anything.
    QVERIFY_THROWS_EXCEPTION(ConnectionError, c.query("select 2"));
    QCOMPARE(sent, 0);
    // Before the user's next action the connection is checked and opened again.
    c.ensureAlive();
    const QVariant second = c.query("select connection_id()").rows[0][0];
    QVERIFY(second != first);
    // An open connection that answers the ping stays the same.
    c.ensureAlive();
    QCOMPARE(c.query("select connection_id()").rows[0][0], second);
}

void TestDbConnection::failuresGoToTheLogWithoutPassword()
{
    QTemporaryDir dir;
    DailyLog log(dir.path());
    // The fixed clock makes the log file's name predictable for fileOf below.
    log.setClock([] { return QDateTime(QDate(2026, 3, 4), QTime(12, 0)); });
    // The log is installed as the global one for the statements that follow. It is removed before
    // the file is read and before the local log goes out of scope.
    DailyLog::install(&log);
    TestDatabase db;
    // Each log entry names its target as user@host:port/database.
    const QString target = QString("his@127.0.0.1:%1/%2").arg(db.params().port).arg(db.name());

    DbConnection c;
    c.setParams(db.params());
    c.open();
    QVERIFY_THROWS_EXCEPTION(Error, c.query("select hn from no_such_table where hn='000012345'"));
    QVERIFY_THROWS_EXCEPTION(Error, c.execute("UPDATE pp_special SET no_such_column=1"));
    // A statement that succeeds is not logged.
    c.query("select 1"); // a statement that works is not logged

    ConnectionValues wrong = db.params();
    wrong.password = "never-in-the-log";
    DbConnection refused;
    refused.setParams(wrong);
    QVERIFY_THROWS_EXCEPTION(Error, refused.open());
    // This connection is never opened, so its query fails as not connected.
    DbConnection closed;
    closed.setParams(db.params());
    QVERIFY_THROWS_EXCEPTION(Error, closed.query("select 2"));
    DailyLog::install(nullptr);

    QFile file(log.fileOf(QDate(2026, 3, 4)));
    // Text mode turns CR LF into \n, so the expected strings below can use \n alone.
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text)); // CR LF on Windows
    const QString text = QString::fromUtf8(file.readAll());
    // A failed statement is logged with the server message, error number and target. The statement
    // follows on the next line, indented by four spaces.
    QVERIFY2(text.contains("statement failed: Table '" + db.name() +
                           ".no_such_table' doesn't exist (1146) on " + target +
                           "\n    select hn from no_such_table where hn='000012345'\n"),
             qPrintable(text));
    // The server's words differ between versions after the column's name.
    QVERIFY2(
        text.contains(QRegularExpression(
            "statement failed: Unknown column 'no_such_column' in '[^']+' \\(1054\\) on " +
            QRegularExpression::escape(target) + "\n    UPDATE pp_special SET no_such_column=1\n")),
        qPrintable(text));
    QVERIFY(!text.contains("select 1"));
    QVERIFY(text.contains("connect failed: " + target + ": Access denied for user 'his'"));
    // The not-connected entry carries the target and the user-facing message, and its following
    // lines hold the English text and the statement.
    QVERIFY(text.contains("statement failed: not connected to " + target + ": ยังไม่ได้เชื่อมต่อ"));
    QVERIFY(text.contains("\n    Not connected to the database server\n    select 2\n"));
    QVERIFY(!text.contains("never-in-the-log"));
    // Neither the wrong password nor the real one may appear anywhere in the log.
    QVERIFY(!text.contains(db.params().password));
}

void TestDbConnection::connectsWithAccountOfClientPlugin()
{
    // An account whose authentication needs a client plugin that Connector/C loads from a file
    // (client_ed25519, as caching_sha2_password for a MySQL 8 account).
    TestDatabase db;
    // The server plugin is installed only when the server does not have it already.
    if (db.value("select count(*) from information_schema.plugins where plugin_name='ed25519'")
            .toInt() == 0)
        db.exec("INSTALL SONAME 'auth_ed25519'");
    const QString account = "ed_" + db.name();
    // The account is named after the test database, so it differs from other test databases'
    // accounts.
    db.exec("CREATE USER '" + account +
            "'@'127.0.0.1' IDENTIFIED VIA ed25519 USING PASSWORD('plug-pass')");
    db.exec("GRANT SELECT ON " + db.name() + ".* TO '" + account + "'@'127.0.0.1'");
    ConnectionValues p = db.params();
    p.user = account;
    p.password = "plug-pass";
    DbConnection c;
    c.setParams(p);
    QString failure;
    // The failure is caught and kept rather than reported at once, so the DROP USER still runs
    // before the test can fail.
    try {
        c.open();
    } catch (const Error& e) {
        failure = e.text();
    }
    db.exec("DROP USER '" + account + "'@'127.0.0.1'");
    QCOMPARE(failure, QString());
    QVERIFY(c.isOpen());
}

void TestDbConnection::loadsClientPluginsOfMySql8Accounts_data()
{
    QTest::addColumn<QByteArray>("plugin");
    QTest::newRow("caching_sha2_password") << QByteArray("caching_sha2_password");
    QTest::newRow("sha256_password") << QByteArray("sha256_password");
    QTest::newRow("client_ed25519") << QByteArray("client_ed25519");
}

void TestDbConnection::loadsClientPluginsOfMySql8Accounts()
{
    QFETCH(QByteArray, plugin);
    MYSQL* mysql = mysql_init(nullptr);
    QVERIFY(mysql);
    // An empty folder leaves Connector/C to use its default plugin directory.
    const QString folder = DbConnection::clientPluginFolder();
    if (!folder.isEmpty())
        mysql_options(mysql, MYSQL_PLUGIN_DIR, folder.toLocal8Bit().constData());
    // Finds the plugin among those loaded already, or loads it from its file.
    constexpr int authenticationPlugin = 2; // MYSQL_CLIENT_AUTHENTICATION_PLUGIN
    const bool loaded =
        mysql_client_find_plugin(mysql, plugin.constData(), authenticationPlugin) != nullptr;
    // The error text is read before mysql_close frees the handle.
    const QString error = QString::fromUtf8(mysql_error(mysql));
    mysql_close(mysql);
    QVERIFY2(loaded, qPrintable(error));
}

// The tests need no GUI, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestDbConnection)
#include "TestDbConnection.moc"
