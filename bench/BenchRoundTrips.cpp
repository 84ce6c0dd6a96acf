// Each action far from the server: through a relay that holds every request 0, 20 and 50 ms, as a
// health centre's link to its hospital's database. The floor of a delayed run is the same action
// without delay plus its round trips times the delay: what the round trips alone must cost.
#include "BenchSupport.h"

#include "app/TStart_f.h"
#include "checklists/FormSession.h"
#include "checklists/TSpecial_pp_edit_2_f.h"
#include "settings/SettingsFile.h"
#include "support/LatencyRelay.h"
#include "support/ModalHelper.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The time of one action and the relay's count of round trips during it.
struct Measure
{
    double ms = 0;
    int roundTrips = 0;
};

// The main window started on a workstation whose settings name the relay.
struct Workstation
{
    // The fake executable sits in the temporary folder, and the settings file is written into that
    // same folder before the window is built.
    explicit Workstation(const ConnectionValues& values)
    {
        platform.executable = folder.filePath(QStringLiteral("Korvalen.exe"));
        DialogSettings entries;
        entries.connection = values;
        writeSettings(settingsFilePath(folder.path()), entries);
        window = std::make_unique<TStart_f>(messages, platform);
    }
    bool start()
    {
        window->show();
        // Waits up to 60 s for the window to become idle or hide; false means it did neither in
        // time.
        return QTest::qWaitFor([this] { return window->isHidden() || window->isIdle(); }, 60000);
    }
    template <typename T> T* find(const char* name)
    {
        return window->findChild<T*>(QLatin1String(name));
    }
    void addService()
    {
        // Selects the service by its display text and clicks the add button; findText gives -1
        // when the text is missing, which leaves no item chosen.
        auto* box = find<QComboBox>("cxLookupComboBox3");
        box->setCurrentIndex(box->findText(QStringLiteral("ให้สุขศึกษารายบุคคล")));
        QTest::mouseClick(find<QPushButton>("cxButton5"), Qt::LeftButton);
    }
    QTemporaryDir folder;
    FakePlatform platform;
    RecordingMessages messages;
    std::unique_ptr<TStart_f> window;
};

enum class Action { StartUp, AddItem, OpenChecklist, SaveTicks, SaveAll };

Measure measure(Action action, int delayMs)
{
    // Every measurement rebuilds the database and starts a new relay, so no run inherits another's
    // rows, delay or count.
    bench::buildDatabase(QStringLiteral("bench_far"),
                         {QStringLiteral("his_schema.sql"), QStringLiteral("his_basic.sql"),
                          QStringLiteral("service_types.sql")});
    const ConnectionValues direct = bench::serverParams(QStringLiteral("bench_far"));
    LatencyRelay relay(direct.port.toInt());
    const ConnectionValues viaRelay = relay.through(direct);
    {
        // This start runs before any delay is set and is never timed; it only adds the setting
        // keys the measured start expects.
        Workstation first(viaRelay); // the HIS's setting keys are added by a first start
        first.platform.computer = QStringLiteral("ward-pc1");
        if (!first.start())
            qFatal("the first start did not end");
    }
    relay.setDelay(delayMs);
    Measure m;
    QElapsedTimer clock;
    Workstation w(viaRelay);
    w.platform.computer = QStringLiteral("ward-pc1");
    // Reset just before the start, so the count covers the start-up alone and not the earlier
    // start.
    relay.resetCount();
    clock.start();
    if (!w.start())
        qFatal("the start did not end");
    m.ms = clock.nsecsElapsed() / 1e6;
    m.roundTrips = relay.roundTrips();
    if (action == Action::StartUp)
        return m;
    // Save all first adds 20 rows untimed; the clock and count are reset only afterwards, so just
    // the Save all click is measured.
    if (action == Action::AddItem || action == Action::SaveAll) {
        const int rows = action == Action::AddItem ? 1 : 20;
        if (action == Action::SaveAll)
            for (int i = 0; i < rows; ++i)
                w.addService();
        relay.resetCount();
        clock.restart();
        if (action == Action::AddItem)
            w.addService();
        else
            QTest::mouseClick(w.find<QPushButton>("cxButton16"), Qt::LeftButton);
        m.ms = clock.nsecsElapsed() / 1e6;
        m.roundTrips = relay.roundTrips();
        return m;
    }
    // The callback writes into m by reference. Opening the checklist is timed up to the modal's
    // appearance and the modal is then closed. For the ticks case, the clock restarts after Check
    // all, so only the save is timed.
    whenModalOpens([&](QWidget* modal) {
        if (action == Action::OpenChecklist) {
            m.ms = clock.nsecsElapsed() / 1e6;
            m.roundTrips = relay.roundTrips();
            modal->close();
            return;
        }
        auto* form = qobject_cast<TSpecial_pp_edit_2_f*>(modal);
        form->findChild<QCheckBox*>(QStringLiteral("CheckAll"))->setChecked(true);
        relay.resetCount();
        clock.restart();
        clickSave(*form);
        m.ms = clock.nsecsElapsed() / 1e6;
        m.roundTrips = relay.roundTrips();
    });
    // The reset comes right before the click that opens the modal; whatever the callback put into
    // m is what the click leaves to be returned.
    relay.resetCount();
    clock.restart();
    QTest::mouseClick(w.find<QAbstractButton>("cxButton7"), Qt::LeftButton);
    return m;
}

// Only the times are reduced to a median; the round-trip count is the last run's.
Measure median(Action action, int delayMs, int runs)
{
    QVector<double> times;
    Measure m;
    for (int r = 0; r < runs; ++r) {
        m = measure(action, delayMs);
        times << m.ms;
    }
    m.ms = bench::median(times);
    return m;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const struct
    {
        Action action;
        const char* name;
    } actions[] = {{Action::StartUp, "start-up to ready"},
                   {Action::AddItem, "Add item"},
                   {Action::OpenChecklist, "elderly checklist open"},
                   {Action::SaveTicks, "save of 18 ticked codes"},
                   {Action::SaveAll, "Save all of 20 rows"}};
    bench::header();
    for (const auto& a : actions) {
        // Three runs at 0 ms give the near time, which both delayed floors then build on.
        const Measure near = median(a.action, 0, 3);
        bench::note(QStringLiteral("%1, %2 round trips, 0 ms")
                        .arg(QLatin1String(a.name))
                        .arg(near.roundTrips),
                    near.ms, QStringLiteral("ms"));
        for (const int delay : {20, 50}) {
            const Measure far = median(a.action, delay, 3);
            // Floor = near time + round trips × delay: 400 ms near with 30 round trips at 20 ms
            // allows 400 + 600 = 1000 ms.
            bench::report(QStringLiteral("  the same at %1 ms a round trip").arg(delay), far.ms,
                          near.ms + far.roundTrips * delay, QStringLiteral("ms"));
        }
    }
    return 0;
}
