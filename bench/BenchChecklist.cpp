// The general checklist form: shown and loaded (twenty tabs) against a bare Qt dialog with twenty
// tab grids of the same rows and the twenty selects sent by plain Connector/C; and a save of 100
// ticked codes against the same statements (same-day tests, serial numbers) sent by plain
// Connector/C. The plain client sends them in the program's round trips: the same statements
// one at a time would measure the round trips the program saves, not its own cost.
#include "BenchSupport.h"

#include "checklists/Checklist.h"
#include "checklists/TSpecial_pp_edit_f.h"
#include "db/TDSDM.h"
#include "his/ServiceList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QString database = QStringLiteral("bench_checklist");
    bench::buildDatabase(database,
                         {QStringLiteral("his_schema.sql"), QStringLiteral("his_basic.sql"),
                          QStringLiteral("service_types.sql")});
    const ConnectionValues params = bench::serverParams(database);
    bench::Session session(database);
    TDSDM& dm = session.dm;
    Messages& messages = session.messages;
    bench::RawConnection raw(params);
    const ServiceEntry entry{QStringLiteral("0001"), 1, QDateTime::currentDateTime()};
    // Every timing below is taken seven times and reported as the median.
    const int runs = 7;

    // Opening: construction, the twenty loads and the first paint.
    bench::RoundTrips selects;
    QVector<int> rowsPerTab;
    QVector<double> openTimes, bareTimes, selectTimes;
    for (int run = 0; run < runs; ++run) {
        ServiceList services;
        services.load(dm, Visit{QStringLiteral("OPEN"), QStringLiteral("000000000000")});
        // Recording starts after the services load and only in the first run, so the replayed
        // selects are those of one form opening and nothing else.
        if (run == 0)
            bench::recordRoundTrips(dm.DSDBConnection, selects);
        QElapsedTimer clock;
        // The clock covers construction, showing, a forced repaint and the queued events, but not
        // the form's destruction at the end of the block.
        clock.start();
        {
            TSpecial_pp_edit_f form(dm, messages, services, services.visit(), entry);
            form.resize(1100, 700);
            form.show();
            form.repaint();
            QApplication::processEvents();
            openTimes << clock.nsecsElapsed() / 1e6;
            // Row counts are read in the first run only, before the bare dialog is built, so every
            // run's bare dialog copies the form's tabs row for row.
            if (run == 0)
                for (int t = 0; t < form.checklist().tabCount(); ++t)
                    rowsPerTab << form.checklist().table(t).rowCount();
        }
        // Removed after every run, and after the form is gone, so no later statement lands in the
        // recorded selects.
        dm.DSDBConnection.setRoundTripObserver(nullptr);

        clock.restart();
        {
            // The models and views are parented to the tab widget, so all of them go with the
            // dialog when the block ends and none of that is timed.
            QDialog bare;
            auto* layout = new QVBoxLayout(&bare);
            auto* tabs = new QTabWidget(&bare);
            tabs->setTabPosition(QTabWidget::West);
            for (int t = 0; t < rowsPerTab.size(); ++t) {
                auto* model = new QStandardItemModel(rowsPerTab[t], 2, tabs);
                for (int r = 0; r < rowsPerTab[t]; ++r) {
                    auto* tick = new QStandardItem;
                    tick->setCheckable(true);
                    model->setItem(r, 0, tick);
                    model->setItem(r, 1,
                                   new QStandardItem(QStringLiteral("คัดกรองมะเร็งเต้านม 1B0030")));
                }
                auto* view = new QTableView(tabs);
                view->setModel(model);
                tabs->addTab(view, QStringLiteral("%1.คัดกรองมะเร็งเต้านม มะเร็งปากมดลูก").arg(t + 1));
            }
            layout->addWidget(tabs);
            bare.resize(1100, 700);
            bare.show();
            bare.repaint();
            QApplication::processEvents();
            bareTimes << clock.nsecsElapsed() / 1e6;
        }
        // medianMicros with one run of one call gives a single timing in microseconds; dividing by
        // 1000 turns it into milliseconds, to match the form's times.
        selectTimes << bench::medianMicros(1, 1, [&] { raw.replay(selects); }) / 1000.0;
    }

    // Saving 100 ticked codes for a patient with no rows today.
    QVector<double> saveTimes, saveFloor, oneByOne;
    int saveTrips = 0;
    for (int run = 0; run < runs; ++run) {
        // A new hn for each run (TICK0 to TICK6) keeps earlier runs' saved rows from counting as
        // today's rows for this patient.
        const QString hn = QStringLiteral("TICK%1").arg(run);
        ServiceList services;
        const Visit visit{hn, QStringLiteral("000000000000")};
        services.load(dm, visit);
        TSpecial_pp_edit_f form(dm, messages, services, visit, entry);
        form.FormShow();
        Checklist& checklist = form.checklist();
        int ticked = 0;
        // Ticks rows tab after tab until 100 are done; if all the tabs together hold fewer rows,
        // fewer are ticked and the check after the save stops the bench.
        for (int t = 0; t < checklist.tabCount() && ticked < 100; ++t) {
            ClientDataSet& table = checklist.table(t);
            for (int r = 0; r < table.rowCount() && ticked < 100; ++r, ++ticked) {
                // Each row is edited and posted through the dataset, so the save sees the ticks as
                // changes to write.
                table.setRecNo(r);
                table.edit();
                table.setValue(QStringLiteral("pp_special_code"), Checklist::Ticked);
                table.post();
            }
        }
        bench::RoundTrips trips;
        // Recording starts just before the save and stops right after it, so the trips hold only
        // the save's statements.
        bench::recordRoundTrips(dm.DSDBConnection, trips);
        QElapsedTimer clock;
        clock.start();
        checklist.save(dm, services, visit, entry, messages);
        saveTimes << clock.nsecsElapsed() / 1e6;
        dm.DSDBConnection.setRoundTripObserver(nullptr);
        // Aborts the bench unless exactly 100 pending changes sit in pp_special_cds after the
        // save.
        if (services.pp_special_cds.changeCount() != 100)
            qFatal("the save added %d rows, not 100", services.pp_special_cds.changeCount());
        // Taken from the last run only.
        saveTrips = int(trips.size());
        // The floor replays the save's recorded round trips, grouped as the program sent them.
        saveFloor << bench::medianMicros(1, 1, [&] { raw.replay(trips); }) / 1000.0;
        bench::RoundTrips single;
        // Splits every recorded trip into trips of one statement each: a trip of three statements
        // becomes three, which shows what the program's grouping saves.
        for (const QList<QByteArray>& trip : trips)
            for (const QByteArray& statement : trip)
                single << QList<QByteArray>{statement};
        oneByOne << bench::medianMicros(1, 1, [&] { raw.replay(single); }) / 1000.0;
    }

    const double open = bench::median(openTimes), bare = bench::median(bareTimes),
                 sql = bench::median(selectTimes);
    bench::header();
    // With bare at 200 ms and the selects at 50 ms, the opening is allowed 1.3 × 250 = 325 ms.
    bench::report(QStringLiteral("general form open (floor: 1.3x(bare+SQL))"), open,
                  1.3 * (bare + sql), QStringLiteral("ms"));
    bench::note(QStringLiteral("  bare dialog, twenty tab grids"), bare, QStringLiteral("ms"));
    bench::note(QStringLiteral("  twenty selects, plain client"), sql, QStringLiteral("ms"));
    bench::report(QStringLiteral("save of 100 ticked codes (%1 round trips)").arg(saveTrips),
                  bench::median(saveTimes), bench::median(saveFloor), QStringLiteral("ms"));
    bench::note(QStringLiteral("  its statements one per round trip"), bench::median(oneByOne),
                QStringLiteral("ms"));
    return 0;
}
