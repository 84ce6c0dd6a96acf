// Impatient hands on the main window: presses that reach a button while an action runs (a
// program's or an assistive tool's press, which is not input held by the wait) are ignored, never
// run inside the action (a save, a checklist form still loading); a double-click or a held key on
// a button is one press, and the rest of a double-click that closed a form does not press what
// was under it.
#include "checklists/FormSession.h"
#include "support/ModalHelper.h"
#include "support/StartFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

class TestPresses : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void pressesDuringSaveAllAreIgnored();
    void checklistButtonPressedTwiceOpensOneForm();
    void pressAfterActionStillWorks();
    void repeatedPressIsOnePress_data();
    void repeatedPressIsOnePress();
    void doubleClickOnFormSaveLeavesWindowBeneath_data();
    void doubleClickOnFormSaveLeavesWindowBeneath();

private:
    // A mouse event as the window system delivers it, at a time of its own.
    static void mouse(QWidget* w, QEvent::Type type, quint64 at)
    {
        const QPoint pos = w->rect().center();
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, pos, w->mapToGlobal(pos), Qt::LeftButton, held, Qt::NoModifier);
        e.setTimestamp(at);
        QApplication::sendEvent(w, &e);
    }
    static void key(QWidget* w, QEvent::Type type, bool autoRepeat, quint64 at)
    {
        QKeyEvent e(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), autoRepeat);
        e.setTimestamp(at);
        QApplication::sendEvent(w, &e);
    }
    // A time after every mouse event QTest has sent; QTest's next ones come after the returned.
    static quint64 freshTime(quint64 span = 1000)
    {
        const quint64 at = quint64(QTest::lastMouseTimestamp) + 1000;
        QTest::lastMouseTimestamp = int(at + span + 1000);
        return at;
    }

    // A press that the user makes now, delivered when the message queue next runs.
    static void queuePress(StartFixture& f, const char* name)
    {
        QPointer<QAbstractButton> button = f.find<QAbstractButton>(name);
        QVERIFY2(button, name);
        QTimer::singleShot(0, [button] {
            if (button)
                QTest::mouseClick(button, Qt::LeftButton);
        });
    }
    static void click(StartFixture& f, const char* name)
    {
        auto* b = f.find<QAbstractButton>(name);
        QVERIFY2(b, name);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    static void pickService(StartFixture& f, const QString& name)
    {
        auto* box = f.find<QComboBox>("cxLookupComboBox3");
        box->setCurrentIndex(box->findText(name));
        QVERIFY(box->currentIndex() >= 0);
    }
};

namespace {
// Closes every modal window as soon as it shows and counts them, until destroyed.
class ModalCloser : public QObject
{
public:
    ModalCloser()
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ++closed;
                modal->close();
            }
        });
        m_poll.start(10);
    }
    int closed = 0;

private:
    QTimer m_poll;
};
} // namespace

void TestPresses::cleanup()
{
    while (QWidget* w = QApplication::activeModalWidget())
        w->close();
}

void TestPresses::pressesDuringSaveAllAreIgnored()
{
    StartFixture f;
    QVERIFY(f.startAndWait());
    pickService(f, "ให้สุขศึกษารายบุคคล");
    click(f, "cxButton5");
    click(f, "cxButton5");
    ClientDataSet& list = f.window().serviceList().pp_special_cds;
    QCOMPARE(list.changeCount(), 2);

    // Save all lets the message queue run before it writes: these arrive inside it.
    for (const char* name : {"cxButton16", "cxButton5", "cxButton17", "navAppend", "navDelete",
                             "navFirst", "cxButton3"})
        queuePress(f, name);
    QTimer::singleShot(0, [&f] { f.window().windowHandle()->close(); }); // the close box
    f.messages.answers << true << true;
    ModalCloser closer;
    click(f, "cxButton16");
    QCoreApplication::processEvents();

    QCOMPARE(f.messages.texts, QStringList());
    QCOMPARE(closer.closed, 0);
    QVERIFY(f.window().isHidden()); // by Auto_close, after the save
    QCOMPARE(list.rowCount(), 4);
    QCOMPARE(list.changeCount(), 0);
    QCOMPARE(f.db.value("select count(*) from pp_special").toInt(), 4);
    QCOMPARE(f.db.value("select serial_no from serial").toInt(), 4);
}

void TestPresses::checklistButtonPressedTwiceOpensOneForm()
{
    StartFixture f;
    f.db.runFile("service_types.sql");
    QVERIFY(f.startAndWait());
    int loads = 0;
    f.window().DSDM().DSDBConnection.setObserver([&](const QString& sql) {
        if (sql.startsWith("select * from pp_special_type  where"))
            ++loads; // the alcohol form has one tab: one query per form
    });
    // The second press arrives while the form loads its tab, before it is modal.
    queuePress(f, "cxButton17");
    ModalCloser closer;
    click(f, "cxButton17");
    QCoreApplication::processEvents();
    f.window().DSDM().DSDBConnection.setObserver(nullptr);
    QCOMPARE(loads, 1);
    QCOMPARE(closer.closed, 1);
    QCOMPARE(f.messages.texts, QStringList());
}

void TestPresses::pressAfterActionStillWorks()
{
    StartFixture f;
    QVERIFY(f.startAndWait());
    pickService(f, "ให้สุขศึกษารายบุคคล");
    click(f, "cxButton5");
    click(f, "cxButton5");
    QVERIFY(f.window().isIdle());
    QCOMPARE(f.window().serviceList().pp_special_cds.changeCount(), 2);
}

void TestPresses::repeatedPressIsOnePress_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("rows");  // added to the list
    QTest::addColumn<int>("forms"); // opened
    QTest::newRow("double-click on Add item") << "cxButton5"
                                              << "double" << 1 << 0;
    QTest::newRow("triple-click on Add item") << "cxButton5"
                                              << "triple" << 1 << 0;
    QTest::newRow("Space held on Add item") << "cxButton5"
                                            << "held" << 1 << 0;
    QTest::newRow("Space held on Add item, repeats unmarked") << "cxButton5"
                                                              << "held, unmarked" << 1 << 0;
    QTest::newRow("double-click on a form button") << "cxButton11"
                                                   << "double" << 0 << 1;
    QTest::newRow("Space held on a form button") << "cxButton11"
                                                 << "held" << 0 << 1;
}

void TestPresses::repeatedPressIsOnePress()
{
    QFETCH(QString, button);
    QFETCH(QString, gesture);
    QFETCH(int, rows);
    QFETCH(int, forms);
    StartFixture f;
    f.db.runFile("service_types.sql");
    QVERIFY(f.startAndWait());
    pickService(f, "ให้สุขศึกษารายบุคคล");
    auto* b = f.find<QPushButton>(qPrintable(button));
    QVERIFY(b);
    ModalCloser closer;
    if (gesture.startsWith("held")) {
        // A key held down, its repeats 33 ms apart, marked as repeats or (as the window system
        // sometimes delivers them) not.
        const bool marked = gesture == "held";
        b->setFocus();
        const quint64 t = 5000;
        key(b, QEvent::KeyPress, false, t);
        for (int i = 1; i <= 6; ++i) {
            key(b, QEvent::KeyRelease, marked, t + 33 * i - 1);
            key(b, QEvent::KeyPress, marked, t + 33 * i);
        }
        key(b, QEvent::KeyRelease, false, t + 33 * 7);
    } else {
        const quint64 t = freshTime();
        mouse(b, QEvent::MouseButtonPress, t);
        mouse(b, QEvent::MouseButtonRelease, t + 40);
        mouse(b, QEvent::MouseButtonDblClick, t + 120);
        mouse(b, QEvent::MouseButtonRelease, t + 160);
        if (gesture == "triple") {
            mouse(b, QEvent::MouseButtonPress, t + 240);
            mouse(b, QEvent::MouseButtonRelease, t + 280);
        }
    }
    QCoreApplication::processEvents();
    QCOMPARE(f.window().serviceList().pp_special_cds.changeCount(), rows);
    QCOMPARE(closer.closed, forms);
    QCOMPARE(f.messages.texts, QStringList());
    // A press after the double-click time is a press again.
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(f.window().serviceList().pp_special_cds.changeCount(), 2 * rows);
    QCOMPARE(closer.closed, 2 * forms);
}

void TestPresses::doubleClickOnFormSaveLeavesWindowBeneath_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("คัดกรองทั้งหมด") << "cxButton4";
    QTest::newRow("บริการผู้สูงอายุ") << "cxButton7";
    QTest::newRow("คัดกรองบุหรี่") << "cxButton11";
    QTest::newRow("คัดกรองสุรา") << "cxButton17";
    QTest::newRow("พัฒนาการเด็ก") << "cxButton12";
}

void TestPresses::doubleClickOnFormSaveLeavesWindowBeneath()
{
    QFETCH(QString, button);
    StartFixture f;
    f.db.runFile("service_types.sql");
    QVERIFY(f.startAndWait());
    quint64 t = 0;
    whenModalOpens([&](QWidget* modal) {
        auto* form = qobject_cast<ChecklistForm*>(modal);
        QVERIFY(form);
        clickTick(*form, 0, 0);
        // The first click of the double-click saves and closes the form.
        auto* save = form->findChild<QPushButton*>("cxButton2");
        t = freshTime();
        mouse(save, QEvent::MouseButtonPress, t);
        mouse(save, QEvent::MouseButtonRelease, t + 40);
    });
    click(f, qPrintable(button));
    QVERIFY(t > 0);
    QCOMPARE(f.window().serviceList().pp_special_cds.changeCount(), 1);
    // The second lands on the close button, which stood under the form's save.
    auto* close = f.find<QPushButton>("cxButton3");
    mouse(close, QEvent::MouseButtonDblClick, t + 120);
    mouse(close, QEvent::MouseButtonRelease, t + 160);
    QCoreApplication::processEvents();
    QCOMPARE(f.messages.texts, QStringList());
    QVERIFY(f.window().isVisible());
    QCOMPARE(f.window().serviceList().pp_special_cds.changeCount(), 1);
}

QTEST_MAIN(TestPresses)
#include "TestPresses.moc"
