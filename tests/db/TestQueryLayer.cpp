// Quote conversion, command classification, QueryData/QueryValue and ApplyDelta against the
// run's private MariaDB server.
#include "db/QueryLayer.h"
#include "db/SqlValue.h"
#include "db/TDSDM.h"
#include "support/FakePlatform.h"
#include "support/LatencyRelay.h"
#include "support/PrivateServer.h"
#include "support/RecordingMessages.h"
#include "support/TestDatabase.h"

#include <QtTest>
#include <functional>
#include <thread>

class TestQueryLayer : public QObject
{
    Q_OBJECT
private slots:
    void replacesAllText_data();
    void replacesAllText();
    void classifiesCommands_data();
    void classifiesCommands();
    void sendsConvertedQuotes();
    void queryValueCases();
    void serverErrorReachesCallerAndReleasesLock();
    void sqlValueSurvivesConversion_data();
    void sqlValueSurvivesConversion();
    void appliesModifiedDeletedAndKeyChangedRows();
    void duplicateInsertFailsAndGoodRowIsWrittenOnce();
    void refusalsBeforeAndByTheServerAreEachCountedOnce();
    void reportsWhichChangesWereWritten();
    void deletionOfRowGoneElsewhereIsDone();
    void applyDeltaWritesValuesInBothModes_data();
    void applyDeltaWritesValuesInBothModes();
    void failedConnectionEndsThePass();
    void insertWhoseReplyWasLostCountsAsWritten();
    void rowsWithExactValuesAreEditedAndDeleted();
    void rowJustWrittenIsEditedByTheValuesGiven();
    void numbersOutsideTheColumnAreRefusedBeforeSending_data();
    void numbersOutsideTheColumnAreRefusedBeforeSending();
    void lostReplyThenEditOrDelete_data();
    void lostReplyThenEditOrDelete();

private:
    // One database for every row of the value tables (building one per row takes long), with
    // sys_var holding only the row 'other' = 'no' at the start of each.
    // foreignServerMode: on a server whose own sql_mode is NO_BACKSLASH_ESCAPES,ANSI_QUOTES.
    struct ValuesDb
    {
        ConnectionValues params;
        std::function<QVariant(const QString&)> value; // the test's own connection
    };
    ValuesDb valuesDb(bool foreignServerMode = false)
    {
        if (!m_valuesDb)
            m_valuesDb = std::make_unique<TestDatabase>();
        if (foreignServerMode && !m_foreignServer) {
            m_foreignServer = std::make_unique<PrivateServer>();
            m_foreignServer->exec({}, "SET GLOBAL sql_mode='NO_BACKSLASH_ESCAPES,ANSI_QUOTES'");
            m_foreignServer->createDatabase("foreign_values", QString());
        }
        if (foreignServerMode) {
            PrivateServer& server = *m_foreignServer;
            server.exec("foreign_values", "DELETE FROM sys_var");
            server.exec("foreign_values", "INSERT INTO sys_var VALUES ('other', 'no')");
            const ConnectionValues p{"127.0.0.1", "his", "his-pass", "foreign_values",
                                     QString::number(server.port())};
            return {p,
                    [&server](const QString& sql) { return server.value("foreign_values", sql); }};
        }
        m_valuesDb->exec("DELETE FROM sys_var");
        m_valuesDb->exec("INSERT INTO sys_var VALUES ('other', 'no')");
        TestDatabase& db = *m_valuesDb;
        return {db.params(), [&db](const QString& sql) { return db.value(sql); }};
    }
    std::unique_ptr<TestDatabase> m_valuesDb;
    std::unique_ptr<PrivateServer> m_foreignServer;

    struct Session
    {
        explicit Session(TestDatabase& db) : Session(db.params()) {}
        explicit Session(const ConnectionValues& params) : dm(messages, platform)
        {
            dm.DSDBConnection.setParams(params);
            dm.DSDBConnection.setOption("MySQL.CharSet", "UTF8");
            dm.DSDBConnection.open();
            dm.DSDBConnection.setObserver([this](const QString& sql) { sent << sql; });
        }
        RecordingMessages messages;
        FakePlatform platform;
        TDSDM dm;
        QStringList sent;
    };
};

namespace {
// The cases of a value that must reach the server as itself, each under both sql_modes.
void addValueRows()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("foreignServerMode");
    const QList<QPair<const char*, QString>> values{
        {"plain", "12345"},
        {"single quote", "O'Brien"},
        {"double quote", "say \"hi\""},
        {"backslash at end", "C:\\temp\\"},
        {"backslash inside", "123\\45"},
        {"quote after a digit", "12'3"},
        {"double quote after a digit", "12\"3"},
        {"caret pair", "a^^b"},
        {"carets around a quote", "^\"^^'^"},
        {"injection attempt", "x\" or \"1\"=\"1"},
        {"quote ending the literal", "x' IS NOT NULL -- "},
        {"backslash before a quote", "nobody\\' OR 1=1 -- "},
        {"Thai", "สมศรี มีสุข"},
    };
    for (const auto& [name, value] : values) {
        QTest::addRow("%s, default mode", name) << value << false;
        QTest::addRow("%s, server with NO_BACKSLASH_ESCAPES,ANSI_QUOTES", name) << value << true;
    }
}

} // namespace

void TestQueryLayer::replacesAllText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");
    QTest::newRow("every occurrence") << "a\"b\"c"
                                      << "\""
                                      << "'"
                                      << "a'b'c";
    QTest::newRow("replacement not scanned again") << "aa"
                                                   << "a"
                                                   << "aa"
                                                   << "aaaa";
    QTest::newRow("no overlap") << "^^^"
                                << "^^"
                                << "\""
                                << "\"^";
    QTest::newRow("empty find") << "abc"
                                << ""
                                << "x"
                                << "abc";
    QTest::newRow("case-sensitive") << "Abc abc"
                                    << "abc"
                                    << "x"
                                    << "Abc x";
}

void TestQueryLayer::replacesAllText()
{
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);
    QCOMPARE(ReplaceAllText(text, find, replacement), expected);
}

void TestQueryLayer::classifiesCommands_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("command");
    QTest::newRow("blanks before INSERT") << "  \t\r\nINSERT INTO x VALUES (1)" << true;
    QTest::newRow("select containing delete") << "select * from t where a='DELETE'" << false;
    QTest::newRow("mixed-case update") << "Update t set a=1" << true;
    QTest::newRow("plain prefix test") << "UPDATES" << true;
    QTest::newRow("drop") << "drop table x" << true;
    QTest::newRow("create") << "create table x (a int)" << true;
    QTest::newRow("alter") << "alter table x add b int" << true;
    QTest::newRow("delete") << "delete from x" << true;
    QTest::newRow("show is a query") << "SHOW TABLES" << false;
    QTest::newRow("replace is a query") << "REPLACE INTO x VALUES (1)" << false;
    QTest::newRow("set is a query") << "SET @a=1" << false;
}

void TestQueryLayer::classifiesCommands()
{
    QFETCH(QString, sql);
    QFETCH(bool, command);
    QCOMPARE(isCommandText(sql), command);
}

void TestQueryLayer::sendsConvertedQuotes()
{
    TestDatabase db;
    Session s(db);
    QueryData(s.dm, "INSERT INTO sys_var (sys_name, sys_value) VALUES (\"k\", \"say ^^hi^^\")");
    QCOMPARE(s.sent,
             QStringList{"INSERT INTO sys_var (sys_name, sys_value) VALUES ('k', 'say \"hi\"')"});
    QCOMPARE(db.value("select sys_value from sys_var where sys_name='k'").toString(),
             QString("say \"hi\""));
    // a command gives no packet, a query the whole result
    QVERIFY(QueryData(s.dm, "update sys_var set sys_value=\"x\"").columns.isEmpty());
    QCOMPARE(QueryData(s.dm, "select * from sys_var").rows.size(), 1);
}

void TestQueryLayer::queryValueCases()
{
    TestDatabase db;
    db.exec("INSERT INTO serial VALUES ('a', NULL), ('b', 2), ('c', 3)");
    Session s(db);
    QVERIFY(!QueryValue(s.dm, "select serial_no from serial where name=\"none\"").isValid());
    QCOMPARE(QueryValue(s.dm, "select serial_no from serial where name=\"none\"").toString(),
             QString());
    QVERIFY(isSqlNull(QueryValue(s.dm, "select serial_no from serial where name=\"a\"")));
    QCOMPARE(QueryValue(s.dm, "select name from serial order by name").toString(), QString("a"));
    // a command given to QueryValue is executed and yields no value
    QVERIFY(!QueryValue(s.dm, "delete from serial where name=\"c\"").isValid());
    QCOMPARE(db.value("select count(*) from serial").toInt(), 2);
}

void TestQueryLayer::serverErrorReachesCallerAndReleasesLock()
{
    TestDatabase db;
    Session s(db);
    QVERIFY_THROWS_EXCEPTION(Error, QueryData(s.dm, "select * from no_such_table"));
    // the lock is free for another thread
    bool taken = false;
    std::thread other([&] {
        taken = queryLock().tryLock();
        if (taken)
            queryLock().unlock();
    });
    other.join();
    QVERIFY(taken);
}

void TestQueryLayer::sqlValueSurvivesConversion_data()
{
    addValueRows();
}

void TestQueryLayer::sqlValueSurvivesConversion()
{
    QFETCH(QString, value);
    QFETCH(bool, foreignServerMode);
    const ValuesDb db = valuesDb(foreignServerMode);
    Session s(db.params);
    try {
        QueryData(s.dm, "insert into sys_var (sys_name, sys_value) values (\"k\", " +
                            sqlValue(value) + ")");
        QCOMPARE(db.value("select sys_value from sys_var where sys_name='k'").toString(), value);
        QCOMPARE(QueryValue(s.dm, "select sys_name from sys_var where sys_value=" + sqlValue(value))
                     .toString(),
                 QString("k"));
        QCOMPARE(
            QueryData(s.dm, "select * from sys_var where sys_value=" + sqlValue(value)).rows.size(),
            1);
        // inside quotes of the caller's own, as a value list is built
        QCOMPARE(QueryValue(s.dm, "select count(*) from sys_var where sys_value in ('" +
                                      sqlEscaped(value) + "', \"none\")")
                     .toInt(),
                 1);
        QCOMPARE(db.value("select sys_value from sys_var where sys_name='other'").toString(),
                 QString("no"));
    } catch (const Error& e) {
        // a value that breaks the statement: the server refuses it
        QFAIL(qPrintable(e.text()));
    }
}

namespace {
// Edits one value of a row and posts it, as the grid does.
void editRow(ClientDataSet& ds, int row, const char* field, const QVariant& value)
{
    ds.setRecNo(row);
    ds.edit();
    ds.setValue(QString::fromLatin1(field), value);
    ds.post();
}
} // namespace

void TestQueryLayer::appliesModifiedDeletedAndKeyChangedRows()
{
    TestDatabase db;
    db.exec("INSERT INTO serial VALUES ('a', 1), ('b', 2), ('c', 3)");
    Session s(db);
    const QString sql = "select * from serial";
    ClientDataSet ds;
    ds.load(QueryData(s.dm, sql));
    editRow(ds, 0, "serial_no", 10);
    ds.setRecNo(1);
    ds.deleteRow();
    editRow(ds, 1, "name", "z"); // row 'c'
    s.sent.clear();
    const ApplyResult r = ApplyDelta(s.dm, ds.changeLog(), sql);
    QCOMPARE(r.failed, 0);
    QCOMPARE(r.written.size(), 3);
    // Each write goes with its warnings and the row read back; the writes themselves:
    QStringList writes;
    for (const QString& statement : s.sent)
        if (isCommandText(statement))
            writes << statement;
    QCOMPARE(writes.size(), 3);
    // Found by its key and every value it had, so that only the row as read can change.
    QCOMPARE(writes[0], "UPDATE serial SET `serial_no` = 10 WHERE `name` = 'a' AND `serial_no` = 1 "
                        "LIMIT 1");
    const DataPacket rows = db.query("select name, serial_no from serial order by name");
    QCOMPARE(rows.rows.size(), 2);
    QCOMPARE(rows.rows[0][0].toString(), QString("a"));
    QCOMPARE(rows.rows[0][1].toInt(), 10);
    QCOMPARE(rows.rows[1][0].toString(), QString("z"));
    QCOMPARE(rows.rows[1][1].toInt(), 3);
}

void TestQueryLayer::refusalsBeforeAndByTheServerAreEachCountedOnce()
{
    TestDatabase db;
    db.exec("INSERT INTO serial VALUES ('taken', 1)");
    Session s(db);
    const QString sql = "select * from serial";
    ClientDataSet ds;
    ds.load(QueryData(s.dm, sql));
    const QString tooLong(151, QLatin1Char('x')); // name is VARCHAR(150)
    for (const QString& name : {tooLong, QString("taken"), tooLong + "y", QString("good")}) {
        ds.append();
        ds.setValue("name", name);
        ds.setValue("serial_no", 7);
        ds.post();
    }
    // The server's refusal of the second row ends the first batch; the rows after it go in the
    // next one, and the refusal found before sending is not counted again there.
    const ApplyResult r = ApplyDelta(s.dm, ds.changeLog(), sql);
    QCOMPARE(r.failed, 3);
    QCOMPARE(r.failures.size(), 3);
    QCOMPARE(r.written.size(), 1);
    QCOMPARE(db.value("select count(*) from serial where name='good'").toInt(), 1);
    QCOMPARE(db.value("select count(*) from serial").toInt(), 2);
}

void TestQueryLayer::duplicateInsertFailsAndGoodRowIsWrittenOnce()
{
    TestDatabase db;
    db.exec("INSERT INTO serial VALUES ('taken', 1)");
    Session s(db);
    const QString sql = "select * from serial";
    ClientDataSet ds;
    ds.load(QueryData(s.dm, sql));
    ds.append();
    ds.setValue("name", "good");
    ds.setValue("serial_no", 5);
    ds.post();
    ds.append();
    ds.setValue("name", "taken");
    ds.setValue("serial_no", 6);
    ds.post();
    const ApplyResult r = ApplyDelta(s.dm, ds.changeLog(), sql);
    QCOMPARE(r.failed, 1);
    QVERIFY2(r.firstError.contains("Duplicate entry"), qPrintable(r.firstError));
    QCOMPARE(db.value("select count(*) from serial where name='good'").toInt(), 1);
    QCOMPARE(db.value("select serial_no from serial where name='taken'").toInt(), 1);

    // On a table without a unique key the good row is still written only once.
    db.exec("CREATE TABLE note (txt VARCHAR(10), n INT NOT NULL)");
    const QString noteSql = "select * from note";
    ClientDataSet notes;
    notes.load(QueryData(s.dm, noteSql));
    notes.append();
    notes.setValue("txt", "kept");
    notes.setValue("n", 1);
    notes.post();
    notes.append();
    notes.setValue("txt", "bad"); // n left unset: NOT NULL without a default fails
    notes.post();
    const ApplyResult r2 = ApplyDelta(s.dm, notes.changeLog(), noteSql);
    QCOMPARE(r2.failed, 1);
    QCOMPARE(db.value("select count(*) from note where txt='kept'").toInt(), 1);
}

void TestQueryLayer::reportsWhichChangesWereWritten()
{
    TestDatabase db;
    db.exec("INSERT INTO serial VALUES ('a', 1), ('b', 2)");
    Session s(db);
    const QString sql = "select * from serial";
    ClientDataSet ds;
    ds.load(QueryData(s.dm, sql));
    editRow(ds, 0, "serial_no", 7);
    editRow(ds, 1, "serial_no", 8);
    db.exec("DELETE FROM serial WHERE name='b'"); // gone before the write
    const ChangeLog log = ds.changeLog();
    const ApplyResult r = ApplyDelta(s.dm, log, sql);
    QCOMPARE(r.failed, 1);
    QCOMPARE(r.written, QVector<quint64>{log.changes[0].id});
    ds.acceptChanges(r.written);
    QCOMPARE(ds.changeCount(), 1);
    QCOMPARE(ds.changeLog().changes.first().id, log.changes[1].id);
}

void TestQueryLayer::deletionOfRowGoneElsewhereIsDone()
{
    TestDatabase db;
    db.exec("INSERT INTO serial VALUES ('a', 1), ('b', 2)");
    db.exec("CREATE TABLE note (txt VARCHAR(10))"); // no key: the row is found by its values
    db.exec("INSERT INTO note VALUES ('x')");
    Session s(db);
    for (const QString sql : {"select * from serial", "select * from note"}) {
        ClientDataSet ds;
        ds.load(QueryData(s.dm, sql));
        ds.setRecNo(0);
        ds.deleteRow();
        db.exec(sql.contains("serial") ? "DELETE FROM serial WHERE name='a'"
                                       : "UPDATE note SET txt='y'"); // another workstation
        const ApplyResult r = ApplyDelta(s.dm, ds.changeLog(), sql);
        if (sql.contains("serial")) {
            // Found by its key and gone: deleted as intended.
            QCOMPARE(r.failed, 0);
            QCOMPARE(r.written.size(), 1);
        } else {
            // Without a key, no row with its values may mean a changed row, not a deleted one.
            QCOMPARE(r.failed, 1);
            QCOMPARE(r.failures.size(), 1);
            QVERIFY(r.failures[0].changed);
            QCOMPARE(db.value("select txt from note").toString(), QString("y"));
        }
    }
}

void TestQueryLayer::applyDeltaWritesValuesInBothModes_data()
{
    addValueRows();
}

void TestQueryLayer::applyDeltaWritesValuesInBothModes()
{
    QFETCH(QString, value);
    QFETCH(bool, foreignServerMode);
    const ValuesDb db = valuesDb(foreignServerMode);
    Session s(db.params);
    try {
        const QString sql = "select * from sys_var";
        ClientDataSet ds;
        ds.load(QueryData(s.dm, sql));
        ds.append();
        ds.setValue("sys_name", value);
        ds.setValue("sys_value", value);
        ds.post();
        QCOMPARE(ApplyDelta(s.dm, ds.changeLog(), sql).failed, 0);
        QCOMPARE(db.value("select sys_value from sys_var where sys_name <> 'other'").toString(),
                 value);

        // The row is found by its value again, and changed alone.
        ClientDataSet again;
        again.load(QueryData(s.dm, "select * from sys_var where sys_name=" + sqlValue(value)));
        QCOMPARE(again.rowCount(), 1);
        editRow(again, 0, "sys_value", value + value);
        QCOMPARE(ApplyDelta(s.dm, again.changeLog(), sql).failed, 0);
        QCOMPARE(db.value("select sys_value from sys_var where sys_name <> 'other'").toString(),
                 value + value);
        QCOMPARE(db.value("select sys_value from sys_var where sys_name='other'").toString(),
                 QString("no"));
        QCOMPARE(db.value("select count(*) from sys_var").toInt(), 2);
    } catch (const Error& e) {
        // a value that breaks the statement: the server refuses it
        QFAIL(qPrintable(e.text()));
    }
}

namespace {
// Rows of pp_special added to a list, as Add item does, with ids 11, 12, ...
void addRows(ClientDataSet& ds, int count)
{
    for (int i = 0; i < count; ++i) {
        ds.append();
        ds.setValue("pp_special_id", 11 + i);
        ds.setValue("vn", "000000000000");
        ds.setValue("hn", "000012345");
        ds.setValue("doctor", "0001");
        ds.setValue("pp_special_type_id", "901"); // as a checklist gives it: text
        ds.setValue("entry_datetime", QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30, 456)));
        ds.post();
    }
}
} // namespace

void TestQueryLayer::failedConnectionEndsThePass()
{
    TestDatabase db;
    Session s(db);
    const QString sql = "select * from pp_special";
    ClientDataSet ds;
    ds.load(QueryData(s.dm, sql));
    addRows(ds, 4);
    const QString id = s.dm.DSDBConnection.query("select connection_id()").rows[0][0].toString();
    int inserts = 0;
    s.dm.DSDBConnection.setObserver([&](const QString& statement) {
        if (statement.startsWith("INSERT") && ++inserts == 2)
            db.exec("KILL " + id); // the connection dies as the rows go out
    });
    try {
        ApplyDelta(s.dm, ds.changeLog(), sql);
        QFAIL("a failed connection was reported as row errors");
    } catch (const ApplyDeltaError& e) {
        // What the server did not answer is not known: every such change is unconfirmed, none
        // is reported as refused, and nothing more is sent on the dead connection.
        QCOMPARE(e.result.written.size() + e.result.unconfirmed.size(), 4);
        QCOMPARE(e.result.failed, 4 - e.result.written.size());
        QCOMPARE(e.result.failures.size(), 0);
        QCOMPARE(e.result.firstError, e.text());
        QVERIFY(!s.dm.DSDBConnection.isOpen());
    }
    QVERIFY(db.value("select count(*) from pp_special").toInt() <= 4);
}

void TestQueryLayer::insertWhoseReplyWasLostCountsAsWritten()
{
    TestDatabase db;
    LatencyRelay proxy(TestDatabase::serverPort());
    RecordingMessages messages;
    FakePlatform platform;
    TDSDM dm(messages, platform);
    dm.DSDBConnection.setParams(proxy.through(db.params()));
    dm.DSDBConnection.setLimits(ConnectionLimits{2, 2, 2, 1});
    dm.DSDBConnection.open();
    const QString sql = "select * from pp_special";
    ClientDataSet ds;
    ds.load(QueryData(dm, sql));
    addRows(ds, 30);

    // The server stores the rows, which go out together; the reply never comes back.
    proxy.dropReplyTo("VALUES (13,");
    UnconfirmedRows unconfirmed;
    try {
        ApplyDelta(dm, ds.changeLog(), sql);
        QFAIL("a lost reply was reported as written");
    } catch (const ApplyDeltaError& e) {
        QCOMPARE(e.result.written.size(), 0);
        QCOMPARE(e.result.unconfirmed.size(), 30);
        ds.acceptChanges(e.result.written);
        unconfirmed = e.result.unconfirmed;
    }
    QCOMPARE(db.value("select count(*) from pp_special").toInt(), 30);
    QCOMPARE(ds.changeCount(), 30);
    // Three of them did not reach the table after all.
    db.exec("DELETE FROM pp_special WHERE pp_special_id IN (15, 27, 38)");

    // The next try reads which rows are there in one statement and sends only the missing ones:
    // linear in the rows, not one batch more for every row already there.
    dm.ensureConnected();
    QStringList sent;
    dm.DSDBConnection.setObserver([&](const QString& statement) { sent << statement; });
    const ApplyResult r = ApplyDelta(dm, ds.changeLog(), sql, unconfirmed);
    QCOMPARE(r.failed, 0);
    QCOMPARE(r.written.size(), 30);
    QCOMPARE(r.altered.size(), 0);
    QStringList inserts = sent.filter(QRegularExpression("^INSERT"));
    QCOMPARE(inserts.size(), 3);
    // The read, then each insert with its warnings (and the row read back where the server
    // does not answer the INSERT with the row).
    QCOMPARE(sent.size(), 1 + 3 * (dm.DSDBConnection.insertReturning() ? 2 : 3));
    QCOMPARE(db.value("select count(*) from pp_special").toInt(), 30);
    QCOMPARE(db.value("select count(distinct pp_special_id) from pp_special").toInt(), 30);

    // A row under our key with other values is someone else's: ours was not stored there, so it
    // is sent again and the server's answer decides (here: the key is taken). Never counted as
    // ours, never changed.
    db.exec("INSERT INTO pp_special (pp_special_id, hn) VALUES (121, '000054321')");
    ClientDataSet other;
    other.load(QueryData(dm, sql + " limit 0"));
    other.append();
    other.setValue("pp_special_id", 121);
    other.setValue("hn", "000012345");
    other.post();
    const Change lost = other.changeLog().changes.first();
    const ApplyResult found = ApplyDelta(dm, other.changeLog(), sql, {{lost.id, lost.current}});
    QCOMPARE(found.written.size(), 0);
    QCOMPARE(found.altered.size(), 0);
    QCOMPARE(found.failed, 1);
    QVERIFY2(found.firstError.contains("Duplicate entry"), qPrintable(found.firstError));
    QCOMPARE(db.value("select hn from pp_special where pp_special_id = 121").toString(),
             QString("000054321"));
}

void TestQueryLayer::rowsWithExactValuesAreEditedAndDeleted()
{
    // Values that come back exactly as stored, so that a row named by all of them is found:
    // microseconds, bits, a decimal's scale. A FLOAT is left out of the condition.
    TestDatabase db;
    db.exec("CREATE TABLE exact (id INT PRIMARY KEY, at DATETIME(6), stamp TIMESTAMP(6) NULL, "
            "flags BIT(5), amount DECIMAL(8,3), ratio FLOAT, note VARCHAR(10))");
    db.exec("INSERT INTO exact VALUES (1, '2026-03-04 10:20:30.123456', "
            "'2026-03-04 10:20:30.000001', b'10101', 12.500, 0.1, 'a'), "
            "(2, '2026-03-04 10:20:30.5', NULL, b'1', -0.125, 1.3, 'b')");
    Session s(db);
    const QString sql = "select * from exact order by id";
    ClientDataSet ds;
    ds.load(QueryData(s.dm, sql));
    QCOMPARE(ds.value(0, ds.fieldIndex("at")).toString(), QString("2026-03-04 10:20:30.123456"));
    QCOMPARE(ds.value(0, ds.fieldIndex("flags")).toULongLong(), 21ull);
    QCOMPARE(ds.value(1, ds.fieldIndex("at")).toDateTime().time().msec(), 500);
    editRow(ds, 0, "note", "edited");
    ds.setRecNo(1);
    ds.deleteRow();
    const ApplyResult r = ApplyDelta(s.dm, ds.changeLog(), sql);
    QCOMPARE(r.failed, 0);
    QCOMPARE(r.written.size(), 2);
    QCOMPARE(db.value("select note from exact where id = 1").toString(), QString("edited"));
    QCOMPARE(db.value("select count(*) from exact").toInt(), 1);
    for (const QString& statement : s.sent)
        QVERIFY2(!statement.contains("`ratio`"), qPrintable(statement));
}

void TestQueryLayer::rowJustWrittenIsEditedByTheValuesGiven()
{
    // A new row written and then edited in the same list, not read since: the columns it never
    // set hold the table's defaults, which the edit does not name.
    TestDatabase db;
    db.exec("ALTER TABLE pp_special ALTER COLUMN dest_hospcode SET DEFAULT '99999'");
    Session s(db);
    const QString sql = "select * from pp_special";
    ClientDataSet ds;
    ds.load(QueryData(s.dm, sql));
    addRows(ds, 1);
    ApplyResult r = ApplyDelta(s.dm, ds.changeLog(), sql);
    QCOMPARE(r.failed, 0);
    ds.acceptChanges(r.written);
    editRow(ds, 0, "doctor", "0002");
    r = ApplyDelta(s.dm, ds.changeLog(), sql);
    QCOMPARE(r.failed, 0);
    QCOMPARE(db.value("select doctor from pp_special where pp_special_id = 11").toString(),
             QString("0002"));
}

void TestQueryLayer::numbersOutsideTheColumnAreRefusedBeforeSending_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("fits");
    QTest::newRow("TINYINT 127") << "tiny" << QVariant(127) << true;
    QTest::newRow("TINYINT 128") << "tiny" << QVariant(128) << false;
    QTest::newRow("TINYINT UNSIGNED 255") << "utiny" << QVariant(255) << true;
    QTest::newRow("TINYINT UNSIGNED -1") << "utiny" << QVariant(-1) << false;
    QTest::newRow("DECIMAL(5,2) 999.99") << "amount" << QVariant("999.99") << true;
    QTest::newRow("DECIMAL(5,2) -999.99") << "amount" << QVariant("-999.99") << true;
    QTest::newRow("DECIMAL(5,2) 1000") << "amount" << QVariant("1000") << false;
    QTest::newRow("DECIMAL(5,2) 1.005") << "amount" << QVariant("1.005") << false;
    QTest::newRow("DECIMAL(5,2) 1.500") << "amount" << QVariant("1.500") << true;
}

void TestQueryLayer::numbersOutsideTheColumnAreRefusedBeforeSending()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(bool, fits);
    TestDatabase db;
    db.exec("CREATE TABLE num (id INT PRIMARY KEY, tiny TINYINT, utiny TINYINT UNSIGNED, "
            "amount DECIMAL(5,2))");
    Session s(db);
    const QString sql = "select * from num";
    ClientDataSet ds;
    ds.load(QueryData(s.dm, sql));
    ds.append();
    ds.setValue("id", 1);
    ds.setValue(column, value);
    ds.post();
    const ApplyResult r = ApplyDelta(s.dm, ds.changeLog(), sql);
    QCOMPARE(r.failed, fits ? 0 : 1);
    QCOMPARE(s.sent.filter(QRegularExpression("^INSERT")).isEmpty(), !fits);
    if (fits)
        QCOMPARE(db.value("select " + column + " + 0 = " + value.toString() + " from num").toInt(),
                 1);
    else
        QCOMPARE(r.failures.first().column, column);
}

void TestQueryLayer::lostReplyThenEditOrDelete_data()
{
    QTest::addColumn<bool>("keyed");
    QTest::addColumn<bool>("stored");  // the lost INSERT reached the table
    QTest::addColumn<QString>("then"); // what the nurse did to the row before the next try
    for (const bool keyed : {true, false})
        for (const bool stored : {true, false})
            for (const char* then : {"edit", "delete"})
                QTest::addRow("%s, %s, %s", keyed ? "keyed" : "no key",
                              stored ? "stored" : "not stored", then)
                    << keyed << stored << QString(then);
}

// A new row whose reply was lost, then changed or deleted in the list: the next Save all finds
// whether it is in the table by the values sent, and her edit or delete is done on that row.
void TestQueryLayer::lostReplyThenEditOrDelete()
{
    QFETCH(bool, keyed);
    QFETCH(bool, stored);
    QFETCH(QString, then);
    TestDatabase db;
    if (!keyed)
        db.exec("ALTER TABLE pp_special DROP PRIMARY KEY");
    // Another workstation's row beside ours (under the same id where nothing keeps them apart).
    db.exec(QString("INSERT INTO pp_special (pp_special_id, hn, doctor) VALUES (%1, '000054321', "
                    "'0009')")
                .arg(keyed ? 12 : 11));
    Session s(db);
    const QString sql = "select * from pp_special where hn=\"000012345\"";
    ClientDataSet ds;
    ds.load(QueryData(s.dm, sql));
    addRows(ds, 1);
    const Change sent = ds.changeLog().changes.first();
    if (stored) // what the lost INSERT did
        db.exec("INSERT INTO pp_special (pp_special_id, vn, hn, doctor, pp_special_type_id, "
                "entry_datetime) VALUES (11, '000000000000', '000012345', '0001', 901, "
                "'2026-03-04 10:20:30')");
    ds.setRecNo(0);
    if (then == "edit") {
        ds.edit();
        ds.setValue("doctor", "0002");
        ds.post();
    } else {
        ds.deleteRow();
    }
    const ApplyResult r = ApplyDelta(s.dm, ds.changeLog(), sql, {{sent.id, sent.current}});
    QCOMPARE(r.failed, 0);
    QVERIFY(r.unconfirmed.isEmpty());
    const int ours = then == "edit" ? 1 : 0;
    QCOMPARE(db.value("select count(*) from pp_special where hn='000012345'").toInt(), ours);
    if (ours)
        QCOMPARE(db.value("select doctor from pp_special where hn='000012345'").toString(),
                 QString("0002"));
    // The other workstation's row is untouched, whether the table has a key or not.
    QCOMPARE(db.value("select doctor from pp_special where hn='000054321'").toString(),
             QString("0009"));
    QCOMPARE(db.value("select count(*) from pp_special").toInt(), 1 + ours);
}

QTEST_GUILESS_MAIN(TestQueryLayer)
#include "TestQueryLayer.moc"
