// Impatient hands on the main window: presses made while an action runs (a save, a slow
// statement, a checklist form still loading) are dropped, never run inside the action or
// replayed after it.
#include "support/StartFixture.h"

#include <QApplication>
#include <QComboBox>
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
    void pressesDuringSlowStatementAreDropped();
    void checklistButtonPressedTwiceOpensOneForm();
    void pressAfterActionStillWorks();

private:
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

void TestPresses::pressesDuringSlowStatementAreDropped()
{
    StartFixture f;
    QVERIFY(f.startAndWait());
    pickService(f, "ให้สุขศึกษารายบุคคล");
    bool pressed = false;
    f.window().DSDM().DSDBConnection.setObserver([&](const QString& sql) {
        // The window is frozen while the serial number is taken; the nurse clicks three times.
        if (!pressed && sql.startsWith("LOCK TABLES")) {
            pressed = true;
            for (int i = 0; i < 3; ++i)
                queuePress(f, "cxButton5");
        }
    });
    click(f, "cxButton5");
    QCoreApplication::processEvents();
    f.window().DSDM().DSDBConnection.setObserver(nullptr);
    QVERIFY(pressed);
    QCOMPARE(f.messages.texts, QStringList());
    QCOMPARE(f.window().serviceList().pp_special_cds.changeCount(), 1);
    QCOMPARE(f.db.value("select serial_no from serial").toInt(), 3);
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

QTEST_MAIN(TestPresses)
#include "TestPresses.moc"
