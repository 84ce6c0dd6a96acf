// How many round trips each action costs, counted on a relay between the program and the
// server: far from the server every round trip is 10 to 50 ms, so an action that adds one shows
// here. The most each action may cost stands in the table.
#include "checklists/FormSession.h"
#include "checklists/TSpecial_pp_edit_2_f.h"
#include "support/LatencyRelay.h"
#include "support/ModalHelper.h"
#include "support/StartFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

class TestRoundTrips : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void actionsCostTheirDependencies_data();
    void actionsCostTheirDependencies();
};

void TestRoundTrips::cleanup()
{
    while (QWidget* w = QApplication::activeModalWidget())
        w->close();
}

namespace {
enum class Action { FirstStart, StartUp, AddItem, OpenChecklist, SaveTicks, SaveAll };

void addService(StartFixture& f)
{
    auto* box = f.find<QComboBox>("cxLookupComboBox3");
    box->setCurrentIndex(box->findText("ให้สุขศึกษารายบุคคล"));
    QTest::mouseClick(f.find<QPushButton>("cxButton5"), Qt::LeftButton);
}
} // namespace

void TestRoundTrips::actionsCostTheirDependencies_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("most");
    // The first start on a database adds the HIS's setting keys one by one.
    QTest::newRow("first start: the HIS's setting keys added") << int(Action::FirstStart) << 97;
    // Two connections side by side (five); the user and the lists (two); the header, every
    // reading of the published build and the patient (two); the HIS settings snapshot (three).
    QTest::newRow("start-up: two connections, user, lists, version, patient, snapshot")
        << int(Action::StartUp) << 12;
    QTest::newRow("Add item: ping, service number") << int(Action::AddItem) << 3;
    QTest::newRow("opening the elderly checklist: ping, eleven tabs")
        << int(Action::OpenChecklist) << 2;
    QTest::newRow("saving 18 ticked codes: ping, same-day tests, service numbers")
        << int(Action::SaveTicks) << 4;
    QTest::newRow("Save all of 20 rows: ping, the rows") << int(Action::SaveAll) << 2;
}

void TestRoundTrips::actionsCostTheirDependencies()
{
    QFETCH(int, action);
    QFETCH(int, most);
    StartFixture f;
    f.db.runFile("service_types.sql");
    LatencyRelay relay(TestDatabase::serverPort());
    const ConnectionValues viaRelay = relay.through(f.db.params());
    f.writeSettings(viaRelay);

    QVERIFY(f.startAndWait());
    int spent = relay.roundTrips();
    QCOMPARE(f.messages.texts, QStringList());
    if (action == int(Action::StartUp)) {
        // A workstation starts the program for every patient: the keys are there by then.
        StartFixture again;
        again.writeSettings(viaRelay);
        relay.resetCount();
        QVERIFY(again.startAndWait());
        spent = relay.roundTrips();
        QCOMPARE(again.messages.texts, QStringList());
    }
    if (action == int(Action::SaveAll)) {
        for (int i = 0; i < 20; ++i)
            addService(f);
        relay.resetCount();
        QTest::mouseClick(f.find<QPushButton>("cxButton16"), Qt::LeftButton);
        QVERIFY(f.window().isHidden());
        QCOMPARE(f.db.value("select count(*) from pp_special").toInt(), 22);
        spent = relay.roundTrips();
    } else if (action == int(Action::AddItem)) {
        relay.resetCount();
        addService(f);
        spent = relay.roundTrips();
        QCOMPARE(f.window().serviceList().pp_special_cds.changeCount(), 1);
    } else if (action != int(Action::StartUp) && action != int(Action::FirstStart)) {
        int opened = -1;
        whenModalOpens([&](QWidget* modal) {
            opened = relay.roundTrips();
            auto* form = qobject_cast<TSpecial_pp_edit_2_f*>(modal);
            QVERIFY(form);
            relay.resetCount();
            // The last tab's "all" box ticks its 18 codes.
            form->findChild<QCheckBox*>("CheckAll")->setChecked(true);
            clickSave(*form);
        });
        relay.resetCount();
        QTest::mouseClick(f.find<QAbstractButton>("cxButton7"), Qt::LeftButton);
        QCOMPARE(f.messages.texts, QStringList());
        QCOMPARE(f.window().serviceList().pp_special_cds.changeCount(), 18);
        spent = action == int(Action::OpenChecklist) ? opened : relay.roundTrips();
    }
    qInfo("%d round trips", spent);
    QVERIFY2(spent <= most, qPrintable(QString("%1 round trips, at most %2").arg(spent).arg(most)));
}

QTEST_MAIN(TestRoundTrips)
#include "TestRoundTrips.moc"
