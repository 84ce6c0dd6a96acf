/*
 * Test helpers for the benchmarks: they point connections at the private MariaDB server that the
 * bench script started, build fixture databases on it, and replay recorded round trips over a bare
 * Connector/C connection to give a floor. They also time code and print result rows.
 * recordRoundTrips fills a RoundTrips list from a DbConnection, and RawConnection::replay then
 * sends the same batches with nothing of the program around them. medianMicros and median turn
 * samples into one figure, and header, report and note print the Markdown-style table that
 * compares the program with the floor.
 */
#include "BenchSupport.h"

#include "base/Error.h"
#include "support/TestDatabase.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <mysql.h>
#ifdef _WIN32
#include <windows.h>
// psapi.h needs windows.h first
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

namespace bench {

ConnectionValues serverParams(const QString& database)
{
    // Both a missing BENCH_DB_DIR and an unreadable port file stop the process. The port is
    // trimmed so that a trailing newline in the file does not spoil the number.
    const QString dir = qEnvironmentVariable("BENCH_DB_DIR");
    QFile file(dir + QStringLiteral("/port"));
    if (dir.isEmpty() || !file.open(QIODevice::ReadOnly))
        qFatal("No private MariaDB: run the benchmarks through ./scripts/bench");
    return ConnectionValues{QStringLiteral("127.0.0.1"), QStringLiteral("his"),
                            QStringLiteral("his-pass"), database,
                            QString::fromLatin1(file.readAll().trimmed())};
}

void buildDatabase(const QString& database, const QStringList& fixtureFiles)
{
    // An empty database name lets the connection open before the target database exists, so it can
    // be dropped and created. The name is pasted into the SQL as it is, so it must be a plain
    // identifier.
    ConnectionValues p = serverParams(QString());
    DbConnection c;
    c.setParams(p);
    c.setOption(QStringLiteral("MySQL.CharSet"), QStringLiteral("UTF8"));
    c.open();
    c.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + database);
    c.execute(QStringLiteral("CREATE DATABASE ") + database +
              QStringLiteral(" CHARACTER SET utf8mb4"));
    // USE switches the connection to the new database, so the fixture scripts create their tables
    // there.
    c.execute(QStringLiteral("USE ") + database);
    for (const QString& name : fixtureFiles)
        TestDatabase::runFileOn(c, name);
}

// dm takes messages and platform, which are declared before it in Session, so both are already
// constructed when dm is built.
Session::Session(const QString& database) : dm(messages, platform)
{
    dm.DSDBConnection.setParams(serverParams(database));
    dm.DSDBConnection.setOption(QStringLiteral("MySQL.CharSet"), QStringLiteral("UTF8"));
    dm.DSDBConnection.open();
    dm.session.HospitalCode = QStringLiteral("10669");
}

RawConnection::RawConnection(const ConnectionValues& p)
{
    m_mysql = mysql_init(nullptr);
    mysql_options(m_mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // CLIENT_MULTI_STATEMENTS is what lets replay send a whole trip, joined with semicolons, as
    // one query.
    if (!mysql_real_connect(m_mysql, p.host.toUtf8().constData(), p.user.toUtf8().constData(),
                            p.password.toUtf8().constData(), p.db.toUtf8().constData(),
                            p.port.toUInt(), nullptr, CLIENT_FOUND_ROWS | CLIENT_MULTI_STATEMENTS))
        qFatal("raw connect: %s", mysql_error(m_mysql));
}

RawConnection::~RawConnection()
{
    mysql_close(m_mysql);
}

void RawConnection::run(const QByteArray& sql, bool ignoreErrors)
{
    // Even when an error is ignored, any pending result is still read below, so the connection
    // stays ready for the next query.
    if (mysql_real_query(m_mysql, sql.constData(), sql.size()) != 0 && !ignoreErrors)
        qFatal("raw query: %s", mysql_error(m_mysql));
    if (MYSQL_RES* r = mysql_store_result(m_mysql)) {
        while (mysql_fetch_row(r)) {
        }
        mysql_free_result(r);
    }
}

void RawConnection::replay(const RoundTrips& trips, bool ignoreErrors)
{
    for (const QList<QByteArray>& trip : trips) {
        QByteArray text;
        for (const QByteArray& statement : trip)
            text += (text.isEmpty() ? QByteArray() : QByteArray(";\n")) + statement;
        if (mysql_real_query(m_mysql, text.constData(), text.size()) != 0) {
            if (!ignoreErrors)
                qFatal("raw query: %s", mysql_error(m_mysql));
            // A trip the server refuses as a whole is skipped, and replay moves on to the next
            // trip.
            continue;
        }
        for (;;) {
            if (MYSQL_RES* r = mysql_store_result(m_mysql)) {
                while (mysql_fetch_row(r)) {
                }
                mysql_free_result(r);
            }
            if (!mysql_more_results(m_mysql))
                break;
            // A positive return means a later statement in the trip failed; the rest of that
            // trip's results are abandoned.
            if (mysql_next_result(m_mysql) > 0) {
                if (!ignoreErrors)
                    qFatal("raw query: %s", mysql_error(m_mysql));
                break;
            }
        }
    }
}

void recordRoundTrips(DbConnection& connection, RoundTrips& trips)
{
    // The lambda holds trips by reference, so trips must outlive the observer.
    connection.setRoundTripObserver([&trips](const QStringList& statements) {
        QList<QByteArray> trip;
        for (const QString& s : statements)
            trip << s.toUtf8();
        trips << trip;
    });
}

int statementCount(const RoundTrips& trips)
{
    int n = 0;
    for (const QList<QByteArray>& trip : trips)
        n += int(trip.size());
    return n;
}

double medianMicros(int runs, int perRun, const std::function<void()>& body)
{
    QVector<double> samples;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < perRun; ++i)
            body();
        // Gives the time of one call: a run of 10 calls that takes 5,000,000 ns yields 5,000,000 /
        // 1000 / 10 = 500 µs.
        samples << double(t.nsecsElapsed()) / 1000.0 / perRun;
    }
    std::sort(samples.begin(), samples.end());
    // Expects at least one run; with an even count the upper middle value is taken, so 4 samples
    // give index 2.
    return samples[samples.size() / 2];
}

double median(QVector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

void header()
{
    // The dash runs below are each column's width plus its two padding spaces, for example 46 + 2
    // = 48.
    std::printf("| %-46s | %13s | %13s | %6s |\n", "benchmark", "program", "floor", "ratio");
    std::printf("|%s|%s|%s|%s|\n", QByteArray(48, '-').constData(), QByteArray(15, '-').constData(),
                QByteArray(15, '-').constData(), QByteArray(8, '-').constData());
}

void report(const QString& name, double programMicros, double floorMicros, const QString& unit)
{
    // The ratio is program time over floor time, so 150 against 100 prints 1.500.
    std::printf("| %-46s | %10.1f %s | %10.1f %s | %6.3f |\n", qPrintable(name), programMicros,
                qPrintable(unit), floorMicros, qPrintable(unit), programMicros / floorMicros);
    std::fflush(stdout);
}

void note(const QString& name, double floor, const QString& unit)
{
    // Leaves the program and ratio columns blank and prints the floor figure alone.
    std::printf("| %-46s | %13s | %10.1f %s |        |\n", qPrintable(name), "", floor,
                qPrintable(unit));
    std::fflush(stdout);
}

long peakKiB()
{
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return long(counters.PeakWorkingSetSize / 1024);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux getrusage already reports ru_maxrss in kilobytes.
    return usage.ru_maxrss;
#endif
}

} // namespace bench
