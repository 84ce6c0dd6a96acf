// The program's message boxes: the text as recorded, shown with its line breaks in every
// style, as plain text, and the answer to a question.
#include "app/QtMessages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace {
// Runs the check on the next message box that opens, then presses its button.
void onNextBox(const std::function<void(QMessageBox*)>& check, QMessageBox::StandardButton press)
{
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return; // the test then fails on what it did not see
        check(box);
        box->button(press)->click();
    });
}
} // namespace

class TestQtMessages : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void displayText_data();
    void displayText();
    void boxShowsTheTextWithItsLineBreak_data();
    void boxShowsTheTextWithItsLineBreak();
    void markupIsShownAsWritten();
    void questionAnswersWhatWasPressed();
};

void TestQtMessages::cleanup()
{
    while (QWidget* w = QApplication::activeModalWidget())
        w->close();
}

void TestQtMessages::displayText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("carriage return") << "Connect Error  UniConnection_hos : \rAccess denied"
                                     << "Connect Error  UniConnection_hos : \nAccess denied";
    QTest::newRow("CR LF") << "a\r\nb"
                           << "a\nb";
    QTest::newRow("line feed") << "a\nb"
                               << "a\nb";
    QTest::newRow("two carriage returns") << "a\r\rb"
                                          << "a\n\nb";
    QTest::newRow("at the end") << "a\r"
                                << "a\n";
    QTest::newRow("no line end") << "บันทึกไม่สำเร็จ 3 รายการ"
                                 << "บันทึกไม่สำเร็จ 3 รายการ";
}

void TestQtMessages::displayText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(QtMessages::displayText(text), shown);
}

void TestQtMessages::boxShowsTheTextWithItsLineBreak_data()
{
    QTest::addColumn<bool>("asError");
    QTest::newRow("error") << true;
    QTest::newRow("information") << false;
}

void TestQtMessages::boxShowsTheTextWithItsLineBreak()
{
    QFETCH(bool, asError);
    QString shown;
    onNextBox([&](QMessageBox* box) { shown = box->text(); }, QMessageBox::Ok);
    QtMessages messages;
    const QString text = "Connect Error DSDBConnection : his !!!\rCan't connect to server";
    asError ? messages.error(text) : messages.info(text);
    QCOMPARE(shown, QString("Connect Error DSDBConnection : his !!!\nCan't connect to server"));
}

void TestQtMessages::markupIsShownAsWritten()
{
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    onNextBox(
        [&](QMessageBox* box) {
            format = box->textFormat();
            shown = box->text();
        },
        QMessageBox::Ok);
    QtMessages().error("<b>Unknown column</b> 'x<y'");
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(shown, QString("<b>Unknown column</b> 'x<y'"));
}

void TestQtMessages::questionAnswersWhatWasPressed()
{
    QtMessages messages;
    const QString question = "Please confirm Download New Version and install  ?";
    onNextBox([](QMessageBox*) {}, QMessageBox::Yes);
    QVERIFY(messages.askYesNo(question));
    onNextBox([](QMessageBox*) {}, QMessageBox::No);
    QVERIFY(!messages.askYesNo(question));
}

QTEST_MAIN(TestQtMessages)
#include "TestQtMessages.moc"
