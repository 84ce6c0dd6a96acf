#pragma once
// The data module: the program's connections to the HIS database, the settings file's path and
// the values of this run's session. One instance lives as long as the main window.
#include "base/ConnectionValues.h"
#include "db/DbConnection.h"
#include "db/EarlyWork.h"
#include "db/SessionValues.h"

#include <QStringList>
#include <QVector>

struct Messages;
struct Platform;
class ReadAhead;

class TDSDM
{
public:
    TDSDM(Messages& messages, Platform& platform);

    // Configures both connections from the five values and opens them, reporting each failure
    // itself. A port text that is not an integer throws Error before anything is opened.
    // An attempt started by connectEarly() with the same values is taken as the first.
    void CheckConnection(const ConnectionValues& values);
    // Starts opening both connections with these values on threads of their own and returns at
    // once; once the main one is open, the reads are sent on it, for the step that sends them
    // through a ReadAhead to take (EarlyWork::open). Values that cannot be used start nothing.
    void connectEarly(const ConnectionValues& values, const QStringList& reads);
    // The waits of every connection of the module, from their next open on.
    void setLimits(const ConnectionLimits& limits);
    // Before a user's action that reads or writes: the main connection answers, or is opened
    // again, or ConnectionError says why it cannot be.
    void ensureConnected() { DSDBConnection.ensureAlive(); }
    // For a step that answers a failure itself (a message, a value left empty): once the main
    // connection is known to be down, the failure goes on as ConnectionError instead, so the
    // steps after it are not each tried and reported.
    void passOnIfDown(const Error& e) const
    {
        if (DSDBConnection.isDown())
            throw ConnectionError(e.text(), e.code());
    }

    DbConnection DSDBConnection;           // every statement of the program runs here
    DbConnection UniConnection_hos;        // a second connection to the same database
    DbConnection UniImageServerConnection; // the separate image database, when the HIS has one
    // The work sent early on the two connections to the HIS database; it ends before they go.
    EarlyWork mainEarly{DSDBConnection};
    EarlyWork secondEarly{UniConnection_hos};
    // Waits for the work sent early to end, nothing running meanwhile: whatever it uses (the
    // client library, the daily log, the windows' wait) must outlive it.
    void endEarlyWork()
    {
        mainEarly.end(EarlyWork::Waiting::Blocked);
        secondEarly.end(EarlyWork::Waiting::Blocked);
    }
    QString SettingsFilePath;
    SessionValues session;

    Messages& messages;
    Platform& platform;

    // The reads the running step sent ahead, when it did (the innermost step's, when one runs
    // nested inside another); the query layer takes their answers from there.
    ReadAhead* readAhead() const { return m_readAheads.isEmpty() ? nullptr : m_readAheads.last(); }

private:
    friend class ReadAhead;
    void DataModuleCreate();
    // Sets both connections to the values (closing them when they change) and notes the connect
    // in the daily log, unless connectEarly() began it with the same values.
    void configure(const ConnectionValues& values);

    bool m_connectingEarly = false; // connectEarly() began opening; CheckConnection not yet run

    QVector<ReadAhead*> m_readAheads;
};

// Converts a decimal text to an int as the HIS front end does; throws
// Error("'<text>' is not a valid integer value") otherwise.
int toInteger(const QString& text);
