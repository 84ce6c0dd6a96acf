#pragma once
// What every benchmark needs: a database on the private server, a raw Connector/C connection for
// the floor, a data module for the program's own code, and timing helpers.
#include "db/DbConnection.h"
#include "db/TDSDM.h"
#include "support/FakePlatform.h"
#include "support/RecordingMessages.h"

#include <QString>
#include <QVector>
#include <functional>

struct st_mysql;

namespace bench {

// Connection values of the private server started by scripts/bench (its port in
// $BENCH_DB_DIR/port).
ConnectionValues serverParams(const QString& database);
// Drops and builds the database from the test fixtures named.
void buildDatabase(const QString& database, const QStringList& fixtureFiles);

// The program's data module on a database of the private server, as the main window has it.
struct Session
{
    explicit Session(const QString& database);
    RecordingMessages messages;
    FakePlatform platform;
    TDSDM dm;
};

// What a connection sent, one entry per round trip: the statements that went together.
using RoundTrips = QList<QList<QByteArray>>;
// Records the round trips of the connection into `trips` (until the observer is taken off).
void recordRoundTrips(DbConnection& connection, RoundTrips& trips);
// How many statements the round trips hold.
int statementCount(const RoundTrips& trips);

// A plain Connector/C connection: the floor every figure is compared with.
class RawConnection
{
public:
    explicit RawConnection(const ConnectionValues& params);
    ~RawConnection();
    // Sends one statement and reads (and frees) its whole result.
    void run(const QByteArray& sql, bool ignoreErrors = false);
    // Sends the statements of each round trip together, as the program sent them, and reads
    // every answer: the program's work with nothing of the program's own.
    // A trip the server refuses ends there, as the program's would.
    void replay(const RoundTrips& trips, bool ignoreErrors = false);
    st_mysql* handle() const { return m_mysql; }

private:
    st_mysql* m_mysql = nullptr;
};

// Median over `runs` of the time one call of `body` takes, in microseconds; `body` runs
// `perRun` times in each run.
double medianMicros(int runs, int perRun, const std::function<void()>& body);

// The middle value of a set of samples.
double median(QVector<double> samples);

// The head of the result table.
void header();
// One line of the result table.
void report(const QString& name, double programMicros, double floorMicros,
            const QString& unit = QStringLiteral("µs"));

// The process's peak resident memory so far, in KiB: the peak working set on Windows.
long peakKiB();

// A line that shows one part of a floor.
void note(const QString& name, double floor, const QString& unit);

} // namespace bench
