// A nurse who goes on typing and clicking while the window waits for a far server. What she gives
// during a wait the window never shows comes after it, whole and in the order given, as typed
// ahead: every row she meant is added, every box holds what she typed, the form she asked for
// opens, and nothing acts on what she has not seen. The same script gives the same result on a
// near server and on one 300 ms away.
#include "app/HeldInput.h"
#include "app/LiveWait.h"
#include "checklists/ChecklistForm.h"
#include "support/LatencyRelay.h"
#include "support/ModalHelper.h"
#include "support/QueuedInput.h"
#include "support/StartFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <thread>

class TestTypeAhead : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void givenDuringUnseenWaitsActsInOrder_data();
    void givenDuringUnseenWaitsActsInOrder();
};

namespace {

enum class Script { FiveCodes, AddThenForm, TypeDuringAdd };

// One thing the nurse does, at a time from the script's start.
struct Step
{
    int atMs;
    enum Kind { Click, Key } kind;
    QWidget* target = nullptr; // a click's
    int key = 0;               // a key's, with its text and modifiers
    QString text;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;

    static Step click(int atMs, QWidget* target) { return {atMs, Click, target, 0, {}}; }
    static Step press(int atMs, int key, const QString& text,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        return {atMs, Key, nullptr, key, text, modifiers};
    }
};

void give(const Step& step)
{
    if (step.kind == Step::Key)
        queueKey(step.key, step.text, step.modifiers);
    else
        queueClick(step.target);
}

// Plays the script on a thread of its own, as a hand keeps time, each step handed to the
// window's thread's queue when its time comes, whatever the window is doing.
class Nurse
{
public:
    explicit Nurse(QVector<Step> steps)
        : m_thread([this, steps = std::move(steps)] {
              const auto start = std::chrono::steady_clock::now();
              for (const Step& step : steps) {
                  std::this_thread::sleep_until(start + std::chrono::milliseconds(step.atMs));
                  QMetaObject::invokeMethod(
                      &m_target, [step] { give(step); }, Qt::QueuedConnection);
              }
              // Done once the window's thread has handed on the last step.
              QMetaObject::invokeMethod(
                  &m_target, [this] { m_done = true; }, Qt::QueuedConnection);
          })
    {
    }
    ~Nurse() { m_thread.join(); }
    bool done() const { return m_done; }

private:
    QObject m_target;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Click the box, select its text, type the text at 8 keys a second; Enter if asked.
int typeInto(QVector<Step>& steps, int at, QWidget* box, const QString& text, bool enter)
{
    steps.append(Step::click(at, box));
    steps.append(Step::press(at += 150, Qt::Key_A, QString(QChar(1)), Qt::ControlModifier));
    for (const QChar c : text)
        steps.append(Step::press(at += 125, c.toUpper().unicode(), QString(c)));
    if (enter)
        steps.append(Step::press(at += 125, Qt::Key_Return, QStringLiteral("\r")));
    return at;
}

// The service types of the rows added since the list was read, in the order added.
QStringList addedTypes(const ClientDataSet& list, qint64 firstNewId)
{
    QVector<QPair<qint64, QString>> added;
    const int id = list.fieldIndex("pp_special_id");
    const int type = list.fieldIndex("pp_special_type_id");
    for (int row = 0; row < list.rowCount(); ++row)
        if (list.value(row, id).toLongLong() >= firstNewId)
            added.append({list.value(row, id).toLongLong(), list.value(row, type).toString()});
    std::sort(added.begin(), added.end());
    QStringList types;
    for (const auto& [rowId, rowType] : added)
        types << rowType;
    return types;
}

} // namespace

void TestTypeAhead::initTestCase()
{
    // What the window system says of its own (a window shown takes the focus) is handled at
    // once, as on Windows; only the nurse's input waits in the queue.
    QWindowSystemInterface::setSynchronousWindowSystemEvents(true);
}

void TestTypeAhead::givenDuringUnseenWaitsActsInOrder_data()
{
    QTest::addColumn<int>("script");
    QTest::addColumn<int>("roundTripMs");
    const QList<QPair<const char*, Script>> scripts{
        {"five codes typed, Enter, Add item", Script::FiveCodes},
        {"Add item, then a form button at once", Script::AddThenForm},
        {"the next code typed during Add item", Script::TypeDuringAdd}};
    for (const auto& [name, script] : scripts)
        for (const int ms : {0, 50, 300})
            QTest::addRow("%s, %d ms", name, ms) << int(script) << ms;
}

void TestTypeAhead::givenDuringUnseenWaitsActsInOrder()
{
    QFETCH(int, script);
    QFETCH(int, roundTripMs);
    StartFixture f;
    f.db.runFile("service_types.sql");
    LatencyRelay relay(TestDatabase::serverPort());
    f.writeSettings(relay.through(f.db.params()));
    QVERIFY(f.startAndWait());
    f.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window()));
    ClientDataSet& list = f.window().serviceList().pp_special_cds;
    const qint64 firstNewId =
        f.db.value("select max(pp_special_id) + 1 from pp_special").toLongLong();
    auto* service = f.find<QComboBox>("cxLookupComboBox3");
    QWidget* serviceText = service->lineEdit();
    QPushButton* add = f.find<QPushButton>("cxButton5");
    QStatusBar* bar = f.window().findChild<QStatusBar*>("StatusBar1");
    QVERIFY(serviceText && add && bar);
    QStringList lines;
    connect(bar, &QStatusBar::messageChanged, bar, [&](const QString& line) {
        if (!line.isEmpty())
            lines << line;
    });
    int formsOpened = 0;
    const auto closeForms = [&](QWidget* modal) {
        formsOpened += qobject_cast<ChecklistForm*>(modal) != nullptr;
        modal->close();
    };

    QVector<Step> steps;
    QStringList meant; // the service types of the rows she means to add, in order
    QString boxAfter;  // what the service box holds at the end
    switch (Script(script)) {
    case Script::FiveCodes: {
        int at = 0;
        for (const char* code : {"1B0030", "1B0031", "1B0039", "1B0041", "1B0049"}) {
            at = typeInto(steps, at, serviceText, code, true);
            steps.append(Step::click(at += 150, add));
            at += 200;
            meant << f.db.value(QString("select pp_special_type_id from pp_special_type "
                                        "where pp_special_code = '%1'")
                                    .arg(code))
                         .toString();
        }
        boxAfter = "คัดกรองมะเร็งเต้านม 1B0049";
        break;
    }
    case Script::AddThenForm:
        service->setCurrentIndex(service->findText("ให้สุขศึกษารายบุคคล"));
        meant << service->currentData().toString();
        steps.append(Step::click(0, add));
        steps.append(Step::click(60, f.find<QPushButton>("cxButton11")));
        whenModalOpens(closeForms);
        boxAfter = service->currentText();
        break;
    case Script::TypeDuringAdd:
        service->setCurrentIndex(service->findText("ให้สุขศึกษารายบุคคล"));
        meant << service->currentData().toString();
        steps.append(Step::click(0, add));
        // Thai words, for which the box offers rows as they are typed, and then a code.
        typeInto(steps, 40, serviceText, "ตรวจ 1B004", false);
        boxAfter = "ตรวจ 1B004";
        break;
    }

    relay.setDelay(roundTripMs);
    {
        const Nurse nurse(steps);
        QTRY_VERIFY_WITH_TIMEOUT(nurse.done(), 30000);
    }
    // Whatever she gave comes before the last action's end is looked at.
    QTRY_COMPARE_WITH_TIMEOUT(addedTypes(list, firstNewId).size(), meant.size(), 20000);
    if (script == int(Script::AddThenForm))
        QTRY_COMPARE_WITH_TIMEOUT(formsOpened, 1, 20000);
    QTRY_VERIFY(f.window().isIdle());
    QTest::qWait(300);
    relay.setDelay(0);

    QCOMPARE(addedTypes(list, firstNewId), meant);
    QCOMPARE(service->lineEdit()->text(), boxAfter);
    QCOMPARE(f.messages.texts, QStringList()); // nothing refused, nothing asked
    QCOMPARE(f.messages.defaults.size(), 0);
    QCOMPARE(formsOpened, script == int(Script::AddThenForm) ? 1 : 0);
    QVERIFY2(!lines.contains(HeldInput::droppedText()), qPrintable(lines.join('\n')));
    QVERIFY(!lines.contains(LiveWait::waitingText(1)));
}

QTEST_MAIN(TestTypeAhead)
#include "TestTypeAhead.moc"
