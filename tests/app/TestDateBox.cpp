// The service date box shows and takes dates with Western digits in its fixed format, whatever
// the system's locale: a Thai Windows would otherwise write Thai digits, which the box then
// could not read back, and it stayed blank.
#include "app/DateBox.h"

#include <QDateTimeEdit>
#include <QToolButton>
#include <QtTest>

class TestDateBox : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void showsAndTakesWesternDigits_data();
    void showsAndTakesWesternDigits();
};

void TestDateBox::cleanup()
{
    QLocale::setDefault(QLocale::system());
}

void TestDateBox::showsAndTakesWesternDigits_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("the system's") << QLocale::system();
    QTest::newRow("Thai") << QLocale(QLocale::Thai, QLocale::Thailand);
    // A locale whose own digits are not Western, as a Thai Windows gives Qt.
    QTest::newRow("Arabic digits") << QLocale(QLocale::Arabic, QLocale::Egypt);
}

void TestDateBox::showsAndTakesWesternDigits()
{
    QFETCH(QLocale, locale);
    QLocale::setDefault(locale);
    DateBox box;
    const QDateTime when(QDate(2026, 12, 12), QTime(13, 32, 30));
    box.setValue(when);
    QCOMPARE(box.editor()->text(), QString("12/12/2026 13:32:30"));
    QCOMPARE(box.value(), when);

    box.clear();
    QVERIFY(box.isEmpty());
    const QDate today = QDate::currentDate();
    box.findChild<QToolButton*>("cxDateEdit1_now")->click();
    QVERIFY(!box.isEmpty());
    QVERIFY(box.value().date() >= today);

    // Typed in, section by section, as a nurse corrects the date.
    const std::pair<QDateTimeEdit::Section, const char*> typed[] = {
        {QDateTimeEdit::DaySection, "01"},    {QDateTimeEdit::MonthSection, "02"},
        {QDateTimeEdit::YearSection, "2025"}, {QDateTimeEdit::HourSection, "08"},
        {QDateTimeEdit::MinuteSection, "09"}, {QDateTimeEdit::SecondSection, "10"}};
    box.setValue(when);
    box.editor()->setFocus();
    for (const auto& [section, digits] : typed) {
        box.editor()->setSelectedSection(section);
        QTest::keyClicks(box.editor(), digits);
    }
    QCOMPARE(box.value(), QDateTime(QDate(2025, 2, 1), QTime(8, 9, 10)));
}

QTEST_MAIN(TestDateBox)
#include "TestDateBox.moc"
