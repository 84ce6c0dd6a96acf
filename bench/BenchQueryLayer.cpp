// The cost the query layer adds per statement (message pumping, lock, quote conversion, data
// packet) and the cost of a serial number, each against a plain Connector/C loop sending the
// same statements to the same server in the same run.
#include "BenchSupport.h"

#include "db/QueryLayer.h"
#include "db/TDSDM.h"
#include "his/HostUtils.h"
#include "his/ServiceList.h"

#include <QApplication>
#include <QDateTime>
#include <algorithm>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv); // the layer pumps a GUI message queue
    const QString database = QStringLiteral("bench_query");
    bench::buildDatabase(database,
                         {QStringLiteral("his_schema.sql"), QStringLiteral("his_basic.sql"),
                          QStringLiteral("service_types.sql")});
    const ConnectionValues params = bench::serverParams(database);
    bench::Session session(database);
    TDSDM& dm = session.dm;
    bench::RawConnection raw(params);

    const int runs = 7, perRun = 300;
    const QString lookup = QStringLiteral(
        "select * from pp_special_type  where pp_special_code between \"1B1240\" and \"1B1259\" ");
    const QByteArray lookupRaw = ConvertQuotes(lookup).toUtf8();
    const double layerQuery = bench::medianMicros(runs, perRun, [&] { QueryData(dm, lookup); });
    const double rawQuery = bench::medianMicros(runs, perRun, [&] { raw.run(lookupRaw); });

    const QByteArray serialStatements[] = {
        "select count(*) as cc from serial where name='bench_raw' and serial_no is not null",
        "LOCK TABLES serial WRITE",
        "update serial set serial_no=serial_no+1 where name='bench_raw'",
        "select serial_no from serial where name='bench_raw'", "UNLOCK TABLES"};
    raw.run("INSERT INTO serial VALUES ('bench_raw', 0)");
    const double layerSerial = bench::medianMicros(
        runs, perRun, [&] { NextSerialNumber(dm, QStringLiteral("bench_id")); });
    const double rawSerial = bench::medianMicros(runs, perRun, [&] {
        for (const QByteArray& s : serialStatements)
            raw.run(s);
    });

    // Save all of 100 rows against the same INSERTs (each with its SHOW WARNINGS) sent by the
    // plain client in the program's round trips.
    QVector<double> saveSamples, insertSamples, oneByOneSamples;
    int saveTrips = 0;
    const int saveRuns = 21;
    for (int run = 0; run < saveRuns; ++run) {
        const QString hn = QStringLiteral("SAVE%1").arg(run);
        ServiceList list;
        list.load(dm, Visit{hn, QStringLiteral("000000000000")});
        for (int i = 0; i < 100; ++i)
            list.addService(dm, 901,
                            ServiceEntry{QStringLiteral("0001"), 1, QDateTime::currentDateTime()});
        // Both sides write the same rows into the same table state: each run first saves them
        // once (recording the statements), deletes them, and then times the plain client and the
        // program's write of the same change log, each after deleting the rows again.
        const ChangeLog log = list.pp_special_cds.changeLog();
        const QString sql =
            QStringLiteral("select * from pp_special   where vn=\"000000000000\" and hn=\"") + hn +
            QStringLiteral("\"");
        bench::RoundTrips inserts;
        bench::recordRoundTrips(dm.DSDBConnection, inserts);
        list.saveAll(dm);
        dm.DSDBConnection.setRoundTripObserver(nullptr);
        saveTrips = int(inserts.size());
        bench::RoundTrips single;
        for (const QList<QByteArray>& trip : inserts)
            for (const QByteArray& statement : trip)
                single << QList<QByteArray>{statement};
        const QByteArray cleanUp = "DELETE FROM pp_special WHERE hn LIKE 'SAVE%'";
        auto timeFloor = [&] {
            raw.run(cleanUp);
            insertSamples << bench::medianMicros(1, 1, [&] { raw.replay(inserts); });
            raw.run(cleanUp);
            oneByOneSamples << bench::medianMicros(1, 1, [&] { raw.replay(single); });
        };
        auto timeProgram = [&] {
            raw.run(cleanUp);
            saveSamples << bench::medianMicros(1, 1, [&] { ApplyDelta(dm, log, sql); });
        };
        // Which goes first alternates, so neither side always meets the freshly emptied table.
        if (run % 2) {
            timeFloor();
            timeProgram();
        } else {
            timeProgram();
            timeFloor();
        }
        raw.run(cleanUp);
    }

    bench::header();
    bench::report(QStringLiteral("QueryData, one code-set query"), layerQuery, rawQuery);
    bench::report(QStringLiteral("NextSerialNumber (5 statements)"), layerSerial, rawSerial);
    bench::report(QStringLiteral("Save all of 100 rows (%1 round trips)").arg(saveTrips),
                  bench::median(saveSamples) / 1000, bench::median(insertSamples) / 1000,
                  QStringLiteral("ms"));
    bench::note(QStringLiteral("  its statements one per round trip"),
                bench::median(oneByOneSamples) / 1000, QStringLiteral("ms"));
    return 0;
}
