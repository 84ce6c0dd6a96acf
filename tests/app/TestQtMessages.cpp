// The program's message boxes: the text as recorded, shown with its line breaks in every
// style, as plain text, and the answer to a question.
#include "app/QtMessages.h"
#include "support/ModalHelper.h"
#include "support/QueuedInput.h"

#include "app/HeldInput.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStyleHints>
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
    void keyRightAfterOpeningAnswersByDefault_data();
    void keyRightAfterOpeningAnswersByDefault();
    void keyGivenBeforeOpeningIsDroppedAndTold();
    void accessibilityPressRightAfterOpeningActs_data();
    void accessibilityPressRightAfterOpeningActs();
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

void TestQtMessages::keyRightAfterOpeningAnswersByDefault_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("yesByDefault");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("held"); // held down since before the box opened: repeats come
    QTest::addColumn<bool>("answer");
    const QString drop = "ยังไม่ได้บันทึก 3 รายการ ปิดโดยไม่บันทึกหรือไม่ ?";
    const QString remove = "ลบรายการนี้ ?";
    const QString update = "Please confirm Download New Version and install  ?";
    const QList<QPair<const char*, int>> keys{
        {"Space", Qt::Key_Space}, {"Enter", Qt::Key_Return}, {"Esc", Qt::Key_Escape}};
    for (const auto& [name, key] : keys) {
        QTest::addRow("close without saving, %s", name) << drop << false << key << false << false;
        QTest::addRow("delete the row, %s", name) << remove << false << key << false << false;
        QTest::addRow("update, %s", name)
            << update << true << key << false << (key != Qt::Key_Escape);
        QTest::addRow("update, %s held since before", name)
            << update << true << key << true << false;
    }
}

void TestQtMessages::keyRightAfterOpeningAnswersByDefault()
{
    QFETCH(QString, question);
    QFETCH(bool, yesByDefault);
    QFETCH(int, key);
    QFETCH(bool, held);
    QFETCH(bool, answer);
    // The key's last press (the row before) is long enough ago not to count as held.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    bool answeredByKey = false;
    // Right after the box opened, once it has read what was queued before (a key pressed as
    // soon as it shows).
    const auto pressKey = [&](QMessageBox* box) {
        if (!box)
            return;
        // As a box's own keys come: to the widget with the focus.
        QWidget* focus = box->focusWidget() ? box->focusWidget() : box;
        const QString text = key == Qt::Key_Space    ? QStringLiteral(" ")
                             : key == Qt::Key_Return ? QStringLiteral("\r")
                                                     : QString(QChar(27));
        if (held) {
            // The key went down before the box opened; what the box gets are its repeats.
            for (int i = 0; i < 3; ++i) {
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text, true);
                QApplication::sendEvent(focus, &press);
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text, true);
                QApplication::sendEvent(focus, &release);
            }
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
            QApplication::sendEvent(focus, &release);
        } else {
            QTest::keyClick(focus, Qt::Key(key));
        }
        answeredByKey = !box->isVisible();
        if (!answeredByKey) // the test's own answer, opposite of what is expected
            box->button(answer ? QMessageBox::No : QMessageBox::Yes)->click();
    };
    whenModalOpens([&](QWidget* modal) {
        QTimer::singleShot(100, modal, [&, modal] { pressKey(qobject_cast<QMessageBox*>(modal)); });
    });
    const bool yes = QtMessages().askYesNo(question, yesByDefault ? Messages::Answer::Yes
                                                                  : Messages::Answer::No);
    QCOMPARE(answeredByKey, !held);
    if (!held)
        QCOMPARE(yes, answer);
}

void TestQtMessages::keyGivenBeforeOpeningIsDroppedAndTold()
{
    // Enter would take the default Yes; it was pressed before the question opened (while the
    // code that asks was still at work), and waits in the window system's queue.
    // What the window system says of its own (a window shown takes the focus) is handled at
    // once, as on Windows; only the key waits in the queue.
    QWindowSystemInterface::setSynchronousWindowSystemEvents(true);
    QWidget window;
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) {
        QWindowSystemInterface::setSynchronousWindowSystemEvents(false);
        QSKIP("the window system gives the window no focus: a key would go nowhere");
    }
    queueKey(Qt::Key_Return, "\r");
    int told = 0;
    HeldInput::setDropNotice([&told] { ++told; });
    bool stillOpen = false;
    whenModalOpens([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        stillOpen = box->isVisible();
        box->button(QMessageBox::No)->click();
    });
    const bool yes = QtMessages().askYesNo("Please confirm Download New Version and install  ?",
                                           Messages::Answer::Yes);
    HeldInput::setDropNotice(nullptr);
    QWindowSystemInterface::setSynchronousWindowSystemEvents(false);
    QVERIFY(stillOpen);
    QVERIFY(!yes);
    QCOMPARE(told, 1);
}

void TestQtMessages::accessibilityPressRightAfterOpeningActs_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("pressed");
    QTest::newRow("information, OK") << 0 << int(QMessageBox::Ok);
    QTest::newRow("error, OK") << 1 << int(QMessageBox::Ok);
    QTest::newRow("question, Yes") << 2 << int(QMessageBox::Yes);
    QTest::newRow("question, No") << 2 << int(QMessageBox::No);
}

void TestQtMessages::accessibilityPressRightAfterOpeningActs()
{
    QFETCH(int, kind);
    QFETCH(int, pressed);
    // A screen reader's or a UI automation's press: an action on the button, not input. It comes
    // as soon as the box is there, whatever the box does with what was queued before it opened.
    bool found = false, closedByTest = false;
    whenModalOpens([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QAccessibleInterface* button = box ? QAccessible::queryAccessibleInterface(
                                                 box->button(QMessageBox::StandardButton(pressed)))
                                           : nullptr;
        found = button && button->actionInterface();
        if (found)
            button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // A box the press did not close is closed by the test a while later.
        QTimer::singleShot(2000, modal, [&, modal] {
            closedByTest = true;
            modal->close();
        });
    });
    QtMessages messages;
    bool yes = false;
    switch (kind) {
    case 0:
        messages.info("บันทึกเรียบร้อย");
        break;
    case 1:
        messages.error("invalid การให้บริการ !");
        break;
    default:
        yes = messages.askYesNo("ลบรายการนี้ ?", Messages::Answer::No);
        break;
    }
    QVERIFY(found);
    QVERIFY(!closedByTest);
    if (kind == 2)
        QCOMPARE(yes, pressed == int(QMessageBox::Yes));
}

QTEST_MAIN(TestQtMessages)
#include "TestQtMessages.moc"
