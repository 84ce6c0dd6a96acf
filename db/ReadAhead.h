#pragma once
// Reads sent ahead. A step that knows the reads it will make, and knows that nothing it writes
// before making them changes their answers, sends them together in one round trip at its start.
// The step then runs as it always did: each of those reads, sent through QueryData or QueryBatch
// where the step sends it, takes its answer from here, or the error the server gave it, as if it
// had gone out at that moment. A read the server did not run because one before it in the same
// round trip failed is sent when the step comes to it. Only reads go ahead; a write always goes
// out where the step makes it.
#include "db/DataPacket.h"
#include "db/DbConnection.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <exception>
#include <optional>

class TDSDM;

class ReadAhead
{
public:
    // Serves the data module's statements for as long as it lives; a step that runs nested
    // inside another's (a timer that falls due while the other pumps) is served by its own.
    explicit ReadAhead(TDSDM& dm);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Sends the reads (written as QueryData takes them) in one round trip, after letting the
    // message queue run. Nothing is thrown: a failure waits for the statement it belongs to.
    // Reads sent early with the same texts, nothing else sent since, are not sent again: their
    // answers are taken (waited for when they are still on their way).
    void send(const QStringList& reads);
    // Sends the reads a step will send first while the program still waits for that step (its
    // timer), and returns at once (EarlyWork::send). Any other statement sent meanwhile
    // drops them, and the step then sends them itself.
    static void sendEarly(TDSDM& dm, const QStringList& reads);
    // The answer to a read sent ahead and not yet taken, without taking it; none when it was not
    // sent, failed or was not run. Valid until the next send.
    const DataPacket* peek(const QString& read) const;

    // Drops the answers not yet taken: after a wait for the user (a question at start-up), what
    // was read before it may be old, and the step reads it again where it makes the read.
    void discard() { m_entries.clear(); }
    // Drops the answers to these reads not yet taken: the step wrote what they read, and reads
    // them again where it makes them.
    void forget(const QStringList& reads);

    // For the query layer: the answer to a read (as sent, quotes converted) sent ahead and not
    // yet taken, taken now; none when it was not sent ahead. Throws the error the server gave it.
    std::optional<DataPacket> take(const QString& sentText);

private:
    enum class State { NotRun, Answered, Failed };
    struct Entry
    {
        QString text; // as sent
        State state = State::NotRun;
        DataPacket packet;
        std::exception_ptr failure;
        bool taken = false;
    };
    // Sends these entries in one round trip and keeps what the server said of each.
    void sendNow(const QVector<int>& entries);
    // Keeps what the server said of these entries: its answers in order, then what it threw.
    void keep(const QVector<int>& entries, QVector<StatementResult>& answers,
              const std::exception_ptr& thrown);
    int find(const QString& sentText) const;

    TDSDM& m_dm;
    QVector<Entry> m_entries;
};
