// System variables, serial numbers, access rights, value lists and field look-ups against the
// run's private MariaDB server.
#include "base/Error.h"
#include "db/SqlLiteral.h"
#include "db/SqlValue.h"
#include "db/TDSDM.h"
#include "his/HostUtils.h"
#include "support/FakePlatform.h"
#include "support/RecordingMessages.h"
#include "support/TestDatabase.h"

#include <QtTest>
#include <set>
#include <thread>

namespace {
// Opens DSDBConnection itself, with the UTF8 charset option set before open, without going through
// CheckConnection; messages and platform are declared before dm, so they are already built when
// dm's initializer receives them.
struct Session
{
    explicit Session(TestDatabase& db) : dm(messages, platform)
    {
        dm.DSDBConnection.setParams(db.params());
        dm.DSDBConnection.setOption("MySQL.CharSet", "UTF8");
        dm.DSDBConnection.open();
    }
    RecordingMessages messages;
    FakePlatform platform;
    TDSDM dm;
};

// Holds a single quote, a double quote, a backslash and carets, characters that break SQL text
// unless escaped; used below as names, values and keys.
const QString dangerous = QStringLiteral("a'b\"c\\d^^e");
} // namespace

class TestHostUtils : public QObject
{
    Q_OBJECT
private slots:
    void getSysVarCreatesMissingRowOnce();
    void setSysVarCreatesThenSets();
    void getSysVarReportsErrors();
    void serialStartsAtOneAndCounts();
    void serialFromNullRowRestarts();
    void serialNumbersDistinctAcrossConnections();
    void serialLockReleasedAfterFailingStep();
    void serialAtTheEdgeOfItsType_data();
    void serialAtTheEdgeOfItsType();
    void accessRight_data();
    void accessRight();
    void accessRightRegisteredOnce();
    void valueList_data();
    void valueList();
    void colonField_data();
    void colonField();
    void lookupField();
    void dangerousNamesRoundTrip();
    void hospitalIdentity();
    void computerName();
};

void TestHostUtils::getSysVarCreatesMissingRowOnce()
{
    TestDatabase db;
    Session s(db);
    // A missing key gives an empty string and, as the next checks show, inserts its row with a
    // NULL value.
    QCOMPARE(GetSysVar(s.dm, "new_key"), QString());
    QCOMPARE(db.value("select count(*) from sys_var where sys_name='new_key'").toInt(), 1);
    QVERIFY(isSqlNull(db.value("select sys_value from sys_var where sys_name='new_key'")));
    // A second read of the same key finds the row and adds none, so the whole table still has one
    // row.
    QCOMPARE(GetSysVar(s.dm, "new_key"), QString());
    QCOMPARE(db.value("select count(*) from sys_var").toInt(), 1);
    db.exec("UPDATE sys_var SET sys_value='v1' WHERE sys_name='new_key'");
    // A value written straight into the table is read back, so nothing is kept between calls.
    QCOMPARE(GetSysVar(s.dm, "new_key"), QString("v1"));
    QVERIFY(s.messages.texts.isEmpty());
}

void TestHostUtils::setSysVarCreatesThenSets()
{
    TestDatabase db;
    Session s(db);
    // The first call inserts the row and the second updates it, leaving one row that holds the
    // later value.
    SetSysVar(s.dm, "application_korvalen", "3680716");
    QCOMPARE(
        db.value("select sys_value from sys_var where sys_name='application_korvalen'").toString(),
        QString("3680716"));
    SetSysVar(s.dm, "application_korvalen", "3680717");
    QCOMPARE(db.value("select count(*) from sys_var").toInt(), 1);
    QCOMPARE(GetSysVar(s.dm, "application_korvalen"), QString("3680717"));
}

void TestHostUtils::getSysVarReportsErrors()
{
    TestDatabase db;
    Session s(db);
    // With the table gone the query fails; GetSysVar reports the failure as a message and returns
    // an empty string instead of throwing.
    db.exec("DROP TABLE sys_var");
    QCOMPARE(GetSysVar(s.dm, "x"), QString());
    QCOMPARE(s.messages.texts.size(), 1);
    QVERIFY2(s.messages.texts[0].startsWith("Error : Get Variable x\r"),
             qPrintable(s.messages.texts[0]));
    QVERIFY(s.messages.texts[0].contains("sys_var"));
}

void TestHostUtils::serialStartsAtOneAndCounts()
{
    TestDatabase db;
    Session s(db);
    // Each name counts from 1 on its own, and the table keeps the last number handed out.
    QCOMPARE(NextSerialNumber(s.dm, "pp_special_id"), 1);
    QCOMPARE(NextSerialNumber(s.dm, "pp_special_id"), 2);
    QCOMPARE(NextSerialNumber(s.dm, "other"), 1);
    QCOMPARE(db.value("select serial_no from serial where name='pp_special_id'").toInt(), 2);
}

void TestHostUtils::serialFromNullRowRestarts()
{
    TestDatabase db;
    // A NULL serial counts as no number: the next is 1, written into the existing row rather than
    // a second one.
    db.exec("INSERT INTO serial VALUES ('pp_special_id', NULL)");
    Session s(db);
    QCOMPARE(NextSerialNumber(s.dm, "pp_special_id"), 1);
    QCOMPARE(db.value("select count(*) from serial").toInt(), 1);
}

void TestHostUtils::serialNumbersDistinctAcrossConnections()
{
    TestDatabase db;
    Session a(db), b(db);
    QList<int> fromA, fromB;
    auto take = [](TDSDM& dm, QList<int>& into) {
        for (int i = 0; i < 40; ++i)
            into << NextSerialNumber(dm, "pp_special_id");
    };
    // Two Sessions mean two separate connections, each taking 40 numbers at the same time; 80
    // distinct values whose largest is 80 show none was handed out twice or skipped.
    std::thread ta([&] { take(a.dm, fromA); });
    std::thread tb([&] { take(b.dm, fromB); });
    ta.join();
    tb.join();
    std::set<int> all(fromA.begin(), fromA.end());
    all.insert(fromB.begin(), fromB.end());
    QCOMPARE(int(all.size()), 80);
    QCOMPARE(*all.rbegin(), 80);
}

void TestHostUtils::serialLockReleasedAfterFailingStep()
{
    TestDatabase db;
    db.exec("INSERT INTO serial VALUES ('full', 2147483647)"); // the increment overflows
    Session s(db);
    QVERIFY_THROWS_EXCEPTION(Error, NextSerialNumber(s.dm, "full"));
    // Bounds the wait on the test's own connection to 3 seconds, so a lock left by the failed call
    // fails the insert quickly instead of hanging.
    db.exec("SET SESSION lock_wait_timeout = 3");
    db.exec("INSERT INTO serial VALUES ('after', 1)"); // would wait for the lock and fail
    QCOMPARE(db.value("select count(*) from serial").toInt(), 2);
    // 'after' was inserted at 1, so 2 shows the program's connection still works after the error.
    QCOMPARE(NextSerialNumber(s.dm, "after"), 2); // the program's connection goes on too
}

void TestHostUtils::serialAtTheEdgeOfItsType_data()
{
    QTest::addColumn<QString>("columnType");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QList<qint64>>("numbers"); // handed out before the error, if any
    QTest::addColumn<QString>("error");         // the start of the error's text
    // From 2147483645 the column hands out 2147483646 and 2147483647, then the next call fails
    // because no larger INT exists.
    QTest::newRow("INT up to its top")
        << "INT"
        << "2147483645" << QList<qint64>{2147483646, 2147483647}
        << "Serial edge stands at 2147483647, the largest number its column holds: it cannot "
           "give a new number";
    // Numbers past 2147483647 come back whole, not cut to 32 bits.
    QTest::newRow("BIGINT past 32 bits")
        << "BIGINT"
        << "2147483646" << QList<qint64>{2147483647, 2147483648LL, 2147483649LL} << QString();
    // 9223372036854775807 is the largest signed BIGINT, so the one number handed out is the last.
    QTest::newRow("BIGINT up to its top")
        << "BIGINT"
        << "9223372036854775806" << QList<qint64>{9223372036854775807LL}
        << "BIGINT value is out of range"; // the sum overflows before it is stored
    // The unsigned column stores 9223372036854775808, one past the largest qint64, and that number
    // is refused.
    QTest::newRow("BIGINT UNSIGNED past the signed range")
        << "BIGINT UNSIGNED"
        << "9223372036854775806" << QList<qint64>{9223372036854775807LL}
        << "Serial edge gave 9223372036854775808, which cannot serve as a key";
    // -1 plus one gives 0, which is refused.
    QTest::newRow("below one") << "INT"
                               << "-1" << QList<qint64>{}
                               << "Serial edge gave 0, which cannot serve as a key";
}

void TestHostUtils::serialAtTheEdgeOfItsType()
{
    QFETCH(QString, columnType);
    QFETCH(QString, start);
    QFETCH(QList<qint64>, numbers);
    QFETCH(QString, error);
    TestDatabase db;
    // Changes the column's type for each row while keeping NULL allowed.
    db.exec("ALTER TABLE serial MODIFY serial_no " + columnType + " NULL");
    db.exec("INSERT INTO serial VALUES ('edge', " + start + ")");
    Session s(db);
    // A server that is not strict keeps the top value of the type instead of failing.
    s.dm.DSDBConnection.execute("SET SESSION sql_mode=''");
    for (const qint64 n : numbers)
        QCOMPARE(NextSerialNumber(s.dm, "edge"), n);
    if (error.isEmpty())
        return;
    try {
        NextSerialNumber(s.dm, "edge");
        QFAIL("no error");
    } catch (const Error& e) {
        QVERIFY2(e.text().startsWith(error), qPrintable(e.text()));
    }
    // Every failing row ends by checking that the lock on serial was released, as
    // serialLockReleasedAfterFailingStep does.
    db.exec("SET SESSION lock_wait_timeout = 3");
    db.exec("INSERT INTO serial VALUES ('after', 1)"); // would wait for the lock and fail
    QCOMPARE(NextSerialNumber(s.dm, "after"), 2);
}

void TestHostUtils::accessRight_data()
{
    // users is the raw VALUES list for opduser; empty leaves the table without rows.
    QTest::addColumn<QString>("users");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("right");
    QTest::addColumn<bool>("granted");
    // 'LAB' is found inside '[LABORATORY]', so a right matches as a piece of the stored text, not
    // as a whole bracketed name.
    QTest::newRow("substring of a longer right") << "('nurse', '[LABORATORY]')"
                                                 << "nurse"
                                                 << "LAB" << true;
    QTest::newRow("admin holds every right") << "('boss', '[admin]')"
                                             << "boss"
                                             << "XRAY" << true;
    QTest::newRow("lower-case right name") << "('nurse', '[XRAY]')"
                                           << "nurse"
                                           << "xray" << true;
    QTest::newRow("right not held") << "('nurse', '[LAB]')"
                                    << "nurse"
                                    << "XRAY" << false;
    // With no users at all, every login holds every right.
    QTest::newRow("no users defined") << ""
                                      << "anyone"
                                      << "XRAY" << true;
    QTest::newRow("unknown login") << "('nurse', '[XRAY]')"
                                   << "ghost"
                                   << "XRAY" << false;
    // An empty right is refused even though an empty string occurs in any text.
    QTest::newRow("empty right name never occurs") << "('nurse', '[LAB]')"
                                                   << "nurse"
                                                   << "" << false;
    // \\' in C++ reaches SQL as \', an escaped quote, so the stored login is o'neil.
    QTest::newRow("login with a quote") << "('o\\'neil', '[XRAY]')"
                                        << "o'neil"
                                        << "XRAY" << true;
}

void TestHostUtils::accessRight()
{
    QFETCH(QString, users);
    QFETCH(QString, login);
    QFETCH(QString, right);
    QFETCH(bool, granted);
    TestDatabase db;
    if (!users.isEmpty())
        db.exec("INSERT INTO opduser (loginname, accessright) VALUES " + users);
    Session s(db);
    // The login is set directly on the session, which HasAccessRight is expected to consult.
    s.dm.session.LoginName = login;
    QCOMPARE(HasAccessRight(s.dm, right), granted);
}

void TestHostUtils::accessRightRegisteredOnce()
{
    TestDatabase db;
    Session s(db);
    // Two checks of one right leave one accessoperation row, its access name being 'Access_'
    // followed by the right.
    HasAccessRight(s.dm, "ADMIN");
    HasAccessRight(s.dm, "ADMIN");
    const DataPacket p = db.query("select rightname, accessname from accessoperation");
    QCOMPARE(p.rows.size(), 1);
    QCOMPARE(p.rows[0][0].toString(), QString("ADMIN"));
    QCOMPARE(p.rows[0][1].toString(), QString("Access_ADMIN"));
}

void TestHostUtils::valueList_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("expected");
    // A NULL integer comes out as -1; integers are listed bare and joined by commas.
    QTest::newRow("32-bit integers with NULL") << "INT"
                                               << "(1,3),(2,NULL),(3,5)"
                                               << "3,-1,5";
    QTest::newRow("16-bit integers") << "SMALLINT"
                                     << "(1,7),(2,8)"
                                     << "7,8";
    // BIGINT and DECIMAL values come back as quoted text, like VARCHAR.
    QTest::newRow("64-bit integers count as text") << "BIGINT"
                                                   << "(1,7),(2,8)"
                                                   << "'7','8'";
    QTest::newRow("decimals count as text") << "DECIMAL(5,2)"
                                            << "(1,1.50)"
                                            << "'1.50'";
    // Quote characters inside the text are dropped: c'd gives cd.
    QTest::newRow("text loses its quotes") << "VARCHAR(10)"
                                           << "(1,'ab'),(2,'c\\'d')"
                                           << "'ab','cd'";
    // No rows give -999 for an integer column and two double quotes for a text column.
    QTest::newRow("no integer rows") << "INT"
                                     << ""
                                     << "-999";
    QTest::newRow("no text rows") << "VARCHAR(10)"
                                  << ""
                                  << "\"\"";
}

void TestHostUtils::valueList()
{
    QFETCH(QString, type);
    QFETCH(QString, values);
    QFETCH(QString, expected);
    TestDatabase db;
    // The column allows NULL, and the query orders by id so the list order is fixed.
    db.exec("CREATE TABLE list_source (id INT PRIMARY KEY, v " + type + " NULL)");
    if (!values.isEmpty())
        db.exec("INSERT INTO list_source VALUES " + values);
    Session s(db);
    QCOMPARE(QueryValueList(s.dm, "select v from list_source order by id"), expected);
}

void TestHostUtils::colonField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    // Fields count from 1 between colons.
    QTest::newRow("third of four") << "srv:db:usr:pw" << 3 << "usr";
    QTest::newRow("leading colon dropped") << ":a:b" << 1 << "a";
    // A missing field gives a single space, while an empty field between adjacent colons gives an
    // empty string.
    QTest::newRow("n not below the length") << "a:b" << 3 << " ";
    QTest::newRow("too few colons") << "ab" << 2 << " ";
    QTest::newRow("empty text") << "" << 1 << " ";
    // Twelve fields exist, yet n above ten gives a space.
    QTest::newRow("above ten") << "a:b:c:d:e:f:g:h:i:j:k:l" << 11 << " ";
    QTest::newRow("adjacent colons give an empty field") << "a::c" << 2 << "";
    QTest::newRow("last field runs to the end") << "srv:db:usr:pw" << 4 << "pw";
}

void TestHostUtils::colonField()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QString, expected);
    QCOMPARE(ColonField(text, n), expected);
}

void TestHostUtils::lookupField()
{
    TestDatabase db;
    // The stored value has a leading blank that the look-up drops.
    db.exec("INSERT INTO comdep VALUES ('PC1', ' 01')");
    Session s(db);
    // The key is passed as a ready SQL literal, quotes included.
    QCOMPARE(LookupField(s.dm, "computer", "'PC1'", "depcode", "comdep"), QString("01"));
    // A field written with a colon alias returns the same value.
    QCOMPARE(LookupField(s.dm, "computer", "'PC1'", "depcode:dc", "comdep"), QString("01"));
    // A missing row gives an empty string without a message, while an unknown column throws.
    QCOMPARE(LookupField(s.dm, "computer", "'none'", "depcode", "comdep"), QString());
    QVERIFY(s.messages.texts.isEmpty());
    QVERIFY_THROWS_EXCEPTION(Error, LookupField(s.dm, "computer", "'PC1'", "nocolumn", "comdep"));
    // An alias without the colon: the query runs, but no column is called "depcode dc".
    QCOMPARE(LookupField(s.dm, "computer", "'PC1'", "depcode dc", "comdep"), QString());
    QCOMPARE(LookupField(s.dm, "computer", "'none'", "depcode dc", "comdep"), QString());
    // Each of the two look-ups with the spaced alias records the same message, whether or not the
    // row exists.
    QCOMPARE(s.messages.texts,
             QStringList(2, "Error while get string Field 'depcode dc' not found"));
}

void TestHostUtils::dangerousNamesRoundTrip()
{
    TestDatabase db;
    Session s(db);
    SetSysVar(s.dm, dangerous, dangerous);
    // Read back through sqlLiteral on the test's own connection, the stored value equals the input
    // character for character.
    QCOMPARE(db.value("select sys_value from sys_var where sys_name=" + sqlLiteral(dangerous))
                 .toString(),
             dangerous);
    QCOMPARE(GetSysVar(s.dm, dangerous), dangerous);
    QCOMPARE(NextSerialNumber(s.dm, dangerous), 1);
    QCOMPARE(NextSerialNumber(s.dm, dangerous), 2);
    db.exec("INSERT INTO comdep VALUES (" + sqlLiteral(dangerous) + ", '777')");
    // sqlValue turns the dangerous key into a literal for LookupField, which takes the key already
    // quoted.
    QCOMPARE(LookupField(s.dm, "computer", sqlValue(dangerous), "depcode", "comdep"),
             QString("777"));
    // Serial numbers and the comdep row leave sys_var with the single row SetSysVar wrote.
    QCOMPARE(db.value("select count(*) from sys_var").toInt(), 1);
    QVERIFY(s.messages.texts.isEmpty());
}

void TestHostUtils::hospitalIdentity()
{
    TestDatabase db;
    Session s(db);
    // With no opdconfig row the code is empty.
    QCOMPARE(GetHospitalCode(s.dm), QString());
    db.exec(
        "INSERT INTO opdconfig (hospitalcode, hospitalname) VALUES ('10669', 'โรงพยาบาลทดสอบ')");
    QCOMPARE(GetHospitalCode(s.dm), QString("10669"));
    // The Thai name comes back intact through the UTF8 connection.
    QCOMPARE(GetHospitalName(s.dm), QString("โรงพยาบาลทดสอบ"));
    // Reading the code also stores it in the session.
    QCOMPARE(s.dm.session.HospitalCode, QString("10669"));
}

void TestHostUtils::computerName()
{
    FakePlatform platform;
    // FakePlatform's computer name starts as ward-pc1.
    QCOMPARE(GetLocalComputerName(platform), QString("ward-pc1"));
    // Without a computer name GetLocalComputerName throws rather than returning empty.
    platform.computer.clear();
    try {
        GetLocalComputerName(platform);
        QFAIL("no error without a computer name");
    } catch (const Error& e) {
        QCOMPARE(e.text(), QString("Computer name not detected"));
    }
    QCOMPARE(BoolToYN(true), QString("Y"));
    QCOMPARE(BoolToYN(false), QString("N"));
}

QTEST_GUILESS_MAIN(TestHostUtils)
#include "TestHostUtils.moc"
