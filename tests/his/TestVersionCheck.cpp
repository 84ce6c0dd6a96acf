// The build published in sys_var "application_korvalen", compared at start-up: what is written
// there, when the update is offered, and what a value that is not a number does to the tick.
#include "db/SqlLiteral.h"
#include "support/LimitedAccount.h"
#include "support/StartFixture.h"

#include <QtTest>

namespace {
// Reads the value as text, so the checks compare exactly what was written, blanks included.
QString published(TestDatabase& db)
{
    return db.value("select sys_value from sys_var where sys_name='application_korvalen'")
        .toString();
}

// Inserts a new row on each call; each test calls it at most once per fixture, and
// comparesPublishedBuild checks that only one row is left after start-up.
void publish(TestDatabase& db, const QVariant& value)
{
    db.exec("INSERT INTO sys_var VALUES ('application_korvalen', " + sqlLiteral(value) + ")");
}

// What status panel 7 shows once the tick has loaded the visit context.
const QString patient = QStringLiteral("000012345 : นางบุญมี ศรีสุข");
} // namespace

class TestVersionCheck : public QObject
{
    Q_OBJECT
private slots:
    void comparesPublishedBuild_data();
    void comparesPublishedBuild();
    void notAnIntegerStopsTheTick_data();
    void notAnIntegerStopsTheTick();
    void failedPublishStillLoadsThePatient_data();
    void failedPublishStillLoadsThePatient();
};

// before is what sys_var holds at start, after what it holds once start-up is done, publishedBuild
// what the session keeps: a missing, NULL, lower or negative value is replaced by 3680716, and
// only a higher one stays and offers the update.
void TestVersionCheck::comparesPublishedBuild_data()
{
    QTest::addColumn<QVariant>("before"); // invalid: no row
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("publishedBuild");
    QTest::addColumn<bool>("offered");
    QTest::newRow("no row") << QVariant() << "3680716" << 3680716 << false;
    QTest::newRow("NULL value") << sqlNull() << "3680716" << 3680716 << false;
    QTest::newRow("equal") << QVariant("3680716") << "3680716" << 3680716 << false;
    QTest::newRow("one above") << QVariant("3680717") << "3680717" << 3680717 << true;
    QTest::newRow("below") << QVariant("3680715") << "3680716" << 3680715 << false;
    // Read as unsigned, -1 would be above every build and offer the update; read signed, it is
    // below, so it is overwritten and nothing is offered.
    QTest::newRow("negative, compared signed") << QVariant("-1") << "3680716" << -1 << false;
}

void TestVersionCheck::comparesPublishedBuild()
{
    QFETCH(QVariant, before);
    QFETCH(QString, after);
    QFETCH(int, publishedBuild);
    QFETCH(bool, offered);
    StartFixture f;
    if (before.isValid())
        publish(f.db, before);
    // Offline, the offer ends at its first step with a message of its own.
    f.platform.internet = false;
    QVERIFY(f.startAndWait());
    QCOMPARE(f.messages.texts, offered ? QStringList{"โปรตตรวจสอบ Internet ! "} : QStringList());
    QCOMPARE(published(f.db), after);
    QCOMPARE(
        f.db.value("select count(*) from sys_var where sys_name='application_korvalen'").toInt(),
        1);
    QCOMPARE(f.window().DSDM().session.PublishedBuild, publishedBuild);
    // The tick went on with the visit context.
    QCOMPARE(f.window().panelText(7), patient);
    QCOMPARE(f.window().serviceList().pp_special_cds.rowCount(), 2);
}

void TestVersionCheck::notAnIntegerStopsTheTick_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("letters") << "abc";
    QTest::newRow("decimal point") << "3680717.0";
    // One past the largest signed 32-bit value, so it cannot be read as an int.
    QTest::newRow("beyond 32 bits") << "2147483648";
    QTest::newRow("one blank") << " ";
}

// A value that is not a 32-bit integer raises the conversion message, leaves sys_var as it was and
// stops the tick before the visit context loads: panel 7 stays empty and the list is not opened,
// though the window is shown.
void TestVersionCheck::notAnIntegerStopsTheTick()
{
    QFETCH(QString, value);
    StartFixture f;
    publish(f.db, value);
    QVERIFY(f.startAndWait());
    QCOMPARE(f.messages.texts, QStringList{"'" + value + "' is not a valid integer value"});
    QCOMPARE(published(f.db), value);
    QVERIFY(f.window().isVisible());
    QCOMPARE(f.window().panelText(7), QString());
    QVERIFY(!f.window().serviceList().pp_special_cds.isActive());
}

void TestVersionCheck::failedPublishStillLoadsThePatient_data()
{
    QTest::addColumn<QString>("before"); // empty: no row
    QTest::addColumn<int>("publishedBuild");
    QTest::newRow("older build published") << "3680715" << 3680715;
    QTest::newRow("no row: added without a value") << QString() << 0;
}

// Start-up runs under an account that may insert into sys_var but not update it: an older build
// cannot be overwritten, yet start-up shows no message and still loads the patient and both rows.
void TestVersionCheck::failedPublishStillLoadsThePatient()
{
    QFETCH(QString, before);
    QFETCH(int, publishedBuild);
    StartFixture f;
    if (!before.isEmpty())
        publish(f.db, before);
    // May read sys_var and add rows to it, but not change them.
    const LimitedAccount account(f.db, "LOCK TABLES", [](const QString& table) {
        return table == "sys_var" ? QString("SELECT, INSERT") : QString("ALL");
    });
    // Points the fixture's settings at the limited account, so each statement of the start runs
    // under it.
    f.writeSettings(account.params());
    QVERIFY(f.startAndWait());
    QCOMPARE(f.messages.texts, QStringList());
    QCOMPARE(published(f.db), before);
    QCOMPARE(f.window().DSDM().session.PublishedBuild, publishedBuild);
    QCOMPARE(f.window().panelText(7), patient);
    QCOMPARE(f.window().serviceList().pp_special_cds.rowCount(), 2);
}

QTEST_MAIN(TestVersionCheck)
#include "TestVersionCheck.moc"
