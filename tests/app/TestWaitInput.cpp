// An impatient nurse during a stalled server: the keys, clicks and text she gives while the window
// shows that it waits are dropped, all of them, and the window says so; nothing is replayed into
// the message box that opens after the wait, nor into a question after that. Quitting during such a wait does not spin the window's thread, and what
// the waiting action has to say still reaches the messages.
// The server is private to this test: pausing it touches no other test.
#include "checklists/FormSession.h"
#include "support/ModalHelper.h"
#include "support/PrivateServer.h"
#include "support/QueuedInput.h"
#include "support/StartFixture.h"
#include "support/ThreadCpu.h"

#include "app/HeldInput.h"
#include "app/QtMessages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QWindow>
#include <QtTest>

#include <thread>

class TestWaitInput : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void inputDuringStalledActionIsDropped_data();
    void inputDuringStalledActionIsDropped();
    void quitDuringWaitStaysQuiet_data();
    void quitDuringWaitStaysQuiet();

private:
    std::unique_ptr<StartFixture> window();
    // Freezes the server just before the first statement starting with the text goes out.
    void pauseBefore(StartFixture& f, const QString& start)
    {
        auto seen = std::make_shared<bool>(false);
        f.window().DSDM().DSDBConnection.setObserver([this, start, seen](const QString& sql) {
            if (!*seen && sql.startsWith(start)) {
                *seen = true;
                m_server->pause();
            }
        });
    }
    static void addService(StartFixture& f)
    {
        auto* box = f.find<QComboBox>("cxLookupComboBox3");
        box->setCurrentIndex(box->findText("ให้สุขศึกษารายบุคคล"));
        QTest::mouseClick(f.find<QPushButton>("cxButton5"), Qt::LeftButton);
    }

    // Short enough for a test; each stalled statement still waits longer than the second after
    // which the window shows that it waits.
    const ConnectionLimits m_limits{2, 3, 3, 1};
    std::unique_ptr<PrivateServer> m_server;
    QString m_database;
    int m_databases = 0;
};

namespace {

enum class Action { AddItem, SaveAll, ChecklistSave };
enum class Input { Space, Enter, Esc, CloseBox, Clicks, Typing };

// Runs a function on the window's thread after a delay, as the window system's input comes: by
// the event queue, which a waiting window goes on reading.
class Later
{
public:
    Later(int ms, std::function<void()> function)
        : m_thread([this, ms, function] {
              std::this_thread::sleep_for(std::chrono::milliseconds(ms));
              QMetaObject::invokeMethod(&m_target, function, Qt::QueuedConnection);
          })
    {
    }
    ~Later() { m_thread.join(); }

private:
    QObject m_target;
    std::thread m_thread;
};

void give(Input input, QWindow* front, StartFixture& f)
{
    switch (input) {
    case Input::Space:
        queueKey(Qt::Key_Space, " ");
        break;
    case Input::Enter:
        queueKey(Qt::Key_Return, "\r");
        break;
    case Input::Esc:
        queueKey(Qt::Key_Escape, QString(QChar(27)));
        break;
    case Input::CloseBox:
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            front);
        break;
    case Input::Clicks:
        queueClick(f.find<QPushButton>("cxButton16"));
        queueClick(f.find<QPushButton>("cxButton3"));
        break;
    case Input::Typing: // the next code into the service box, and Add item
        queueClick(f.find<QComboBox>("cxLookupComboBox3")->lineEdit());
        queueKey(Qt::Key_A, QString(QChar(1)), Qt::ControlModifier);
        for (const QChar c : QStringLiteral("zz'; DROP"))
            queueKey(c.toUpper().unicode(), QString(c));
        queueClick(f.find<QPushButton>("cxButton5"));
        break;
    }
}

// Shows the messages in real boxes. Each box that is still open a while after it opened (no
// earlier input answered it) is closed here with its Esc answer, and counted.
struct BoxCloser
{
    explicit BoxCloser(RecordingMessages& messages)
    {
        messages.shown = &boxes;
        messages.onMessage = [this](const QString& text) {
            QTimer::singleShot(600, [this, text] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box || box->text() != QtMessages::displayText(text))
                    return;
                ++closedByTest;
                box->button(box->buttons().contains(box->button(QMessageBox::No)) ? QMessageBox::No
                                                                                  : QMessageBox::Ok)
                    ->click();
            });
        };
    }
    QtMessages boxes;
    int closedByTest = 0;
};

} // namespace

void TestWaitInput::initTestCase()
{
    // What the window system says of its own (a window shown takes the focus) is handled at
    // once, as on Windows; only the nurse's input waits in the queue.
    QWindowSystemInterface::setSynchronousWindowSystemEvents(true);
    m_server = std::make_unique<PrivateServer>();
}

void TestWaitInput::cleanupTestCase()
{
    m_server.reset();
}

void TestWaitInput::cleanup()
{
    m_server->resume();
    while (QWidget* w = QApplication::activeModalWidget())
        w->close();
}

std::unique_ptr<StartFixture> TestWaitInput::window()
{
    auto f = std::make_unique<StartFixture>();
    m_database = QString("waitinput%1").arg(++m_databases);
    f->writeSettings(m_server->createDatabase(m_database, "his_basic.sql"));
    m_server->runFile(m_database, "service_types.sql");
    f->window().DSDM().setLimits(m_limits);
    return f;
}

void TestWaitInput::inputDuringStalledActionIsDropped_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("input");
    const QList<QPair<const char*, Action>> actions{{"Add item", Action::AddItem},
                                                    {"Save all", Action::SaveAll},
                                                    {"checklist save", Action::ChecklistSave}};
    const QList<QPair<const char*, Input>> inputs{{"Space", Input::Space},
                                                  {"Enter", Input::Enter},
                                                  {"Esc", Input::Esc},
                                                  {"close box", Input::CloseBox},
                                                  {"clicks on Save all and close", Input::Clicks},
                                                  {"a code typed and Add item", Input::Typing}};
    for (const auto& [actionName, action] : actions)
        for (const auto& [inputName, input] : inputs)
            QTest::addRow("%s, %s", actionName, inputName) << int(action) << int(input);
}

void TestWaitInput::inputDuringStalledActionIsDropped()
{
    QFETCH(int, action);
    QFETCH(int, input);
    auto f = window();
    QVERIFY(f->startAndWait());
    f->window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f->window()));
    QStatusBar* bar = f->window().findChild<QStatusBar*>("StatusBar1");
    QVERIFY(bar);
    ClientDataSet& list = f->window().serviceList().pp_special_cds;
    if (action != int(Action::ChecklistSave)) {
        for (int i = 0; i < 3; ++i)
            addService(*f);
        QCOMPARE(list.changeCount(), 3);
    }
    // The stalled statement waits 3 s; the input comes once the window has shown the wait.
    BoxCloser closer(f->messages);
    bool formOpen = false;
    int ticked = 0;
    switch (Action(action)) {
    case Action::AddItem: {
        pauseBefore(*f, "LOCK TABLES");
        const Later nurse(1500, [&] { give(Input(input), f->window().windowHandle(), *f); });
        addService(*f);
        break;
    }
    case Action::SaveAll: {
        pauseBefore(*f, "INSERT");
        const Later nurse(1500, [&] { give(Input(input), f->window().windowHandle(), *f); });
        QTest::mouseClick(f->find<QPushButton>("cxButton16"), Qt::LeftButton);
        break;
    }
    case Action::ChecklistSave:
        whenModalOpens([&](QWidget* modal) {
            auto* form = qobject_cast<ChecklistForm*>(modal);
            QVERIFY(form);
            tickType(*form, 0, 167);
            tickType(*form, 4, 191);
            pauseBefore(*f, "LOCK TABLES");
            {
                const Later nurse(1500, [&] { give(Input(input), form->windowHandle(), *f); });
                clickSave(*form);
            }
            m_server->resume();
            QCoreApplication::processEvents();
            formOpen = form->isVisible();
            ticked = form->checklist().tickedCount();
            form->close();
        });
        QTest::mouseClick(f->find<QAbstractButton>("cxButton11"), Qt::LeftButton);
        break;
    }
    f->window().DSDM().DSDBConnection.setObserver(nullptr);
    m_server->resume();
    QCoreApplication::processEvents();

    // The window says that what she gave did nothing. A close box is no press of hers, and the
    // window under an open form takes no clicks at any time.
    const bool pressed = input != int(Input::CloseBox) &&
                         !(action == int(Action::ChecklistSave) && input == int(Input::Clicks));
    QCOMPARE(bar->currentMessage(), pressed ? HeldInput::droppedText() : QString());
    const QString serviceText = f->find<QComboBox>("cxLookupComboBox3")->lineEdit()->text();
    QVERIFY2(!serviceText.contains("DROP"), qPrintable(serviceText));
    // One message, the failure's, read until the test closed it; no question asked.
    QCOMPARE(f->messages.texts.size(), 1);
    QCOMPARE(f->messages.defaults.size(), 0);
    QCOMPARE(closer.closedByTest, 1);
    QVERIFY(f->window().isVisible());
    if (action == int(Action::ChecklistSave)) {
        QVERIFY(formOpen);
        QCOMPARE(ticked, 2); // still there to be saved
        QCOMPARE(list.changeCount(), 0);
    } else {
        QCOMPARE(list.changeCount(), 3); // all three still there for Save all
    }
}

void TestWaitInput::quitDuringWaitStaysQuiet_data()
{
    QTest::addColumn<bool>("exitAtOnce");
    // quit() asks the windows to close first; the waiting window keeps its close for later, so
    // the quit is refused. exit() ends every event loop that runs or starts from then on,
    // whatever the windows say.
    QTest::newRow("quit") << false;
    QTest::newRow("exit") << true;
}

void TestWaitInput::quitDuringWaitStaysQuiet()
{
    QFETCH(bool, exitAtOnce);
    auto f = window();
    QVERIFY(f->startAndWait());
    f->find<QCheckBox>("Auto_close")->setChecked(false);
    addService(*f);
    pauseBefore(*f, "INSERT");
    double cpu = -1;
    qint64 wall = 0;
    QTimer::singleShot(0, [&] {
        const Later quit(500, [exitAtOnce] {
            if (exitAtOnce)
                QCoreApplication::exit(0);
            else
                QCoreApplication::quit();
        });
        const double before = threadCpuMs();
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(f->find<QPushButton>("cxButton16"), Qt::LeftButton);
        wall = clock.elapsed();
        cpu = threadCpuMs() - before;
        QCoreApplication::exit(0); // when the quit was refused (the window did not close)
    });
    QApplication::exec();
    f->window().DSDM().DSDBConnection.setObserver(nullptr);
    m_server->resume();
    qInfo("%s during a stalled Save all: %.0f ms of the window thread's processor time in "
          "%lld ms",
          exitAtOnce ? "exit" : "quit", cpu, wall);
    QVERIFY(cpu >= 0);
    QVERIFY2(wall >= 2000, qPrintable(QString::number(wall))); // the save waited its limit
    QVERIFY2(cpu < wall / 4.0, qPrintable(QString("%1 of %2 ms").arg(cpu).arg(wall)));
    // What Save all had to say reached the messages (the program logs each one).
    QCOMPARE(f->messages.texts.size(), 1);
    QVERIFY2(f->messages.texts[0].startsWith("การเชื่อมต่อกับฐานข้อมูล HIS ขาดหายระหว่างบันทึก"),
             qPrintable(f->messages.texts[0]));
    QCOMPARE(f->window().serviceList().pp_special_cds.changeCount(), 1);
}

QTEST_MAIN(TestWaitInput)
#include "TestWaitInput.moc"
