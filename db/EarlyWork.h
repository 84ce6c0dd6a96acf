#pragma once
// Work sent early on a connection: far from the server, each round trip it saves is one the user
// does not wait for. While the program still waits for its next step (a timer's delay), a thread
// of its own opens the connection and sends the reads that step will make in one round trip; their
// answers wait here until the step takes them. It sits above the connection the way a pipeline
// sits above a session: the connection only lets every other call wait for it, and tells by its
// generation whether anything was sent since, which drops the answers (it could change them).
#include "db/DbConnection.h"

#include <QStringList>
#include <QVector>
#include <chrono>
#include <exception>
#include <future>
#include <optional>

class EarlyWork
{
public:
    explicit EarlyWork(DbConnection& connection) : m_connection(connection) {}
    // Waits for the work to end.
    ~EarlyWork() { end(Waiting::Blocked); }
    EarlyWork(const EarlyWork&) = delete;
    EarlyWork& operator=(const EarlyWork&) = delete;

    // Starts opening the connection and returns at once; once it is open, and the early open
    // alongside (if given) has ended too, sends the reads (see send). open() takes that attempt
    // as its own.
    void open(const QStringList& reads, const EarlyWork* alongside = nullptr);
    // Sends the reads in one round trip and returns at once; does nothing on a connection that is
    // not open. Their answers are kept for take() with the same statements.
    void send(const QStringList& reads);

    // Opens the connection, taking the attempt made early as its own when nothing was sent on the
    // connection since: it waits for it, throws its failure once without trying again (a server
    // that cannot be reached is not waited for twice), and does nothing when it opened the
    // connection, even if the reads lost it since (the step that takes their answers meets that).
    // Otherwise opens the connection itself (DbConnection::open).
    void openConnection();

    // The answers of the reads sent early, waited for, when they were exactly these statements
    // and nothing else was sent on the connection since: the answers the server gave, in order,
    // and what the batch threw (BatchError naming the statement, ConnectionError) if it did not
    // answer them all. None otherwise. Taken once.
    struct Answers
    {
        QVector<StatementResult> answers;
        std::exception_ptr failure;
    };
    std::optional<Answers> take(const QStringList& statements);

    // Waits for the work to end; what it read stays to be taken. Whatever the work uses must
    // outlive it: its owner ends it before taking any of that away. Painting: the windows are
    // painted meanwhile, as while waiting for the server; Blocked: nothing runs (a window
    // closing, whose parts may already be going).
    enum class Waiting { Painting, Blocked };
    void end(Waiting waiting = Waiting::Painting);
    // Whether the work is still going.
    bool running() const
    {
        return m_work.valid() &&
               m_work.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    }

private:
    void start(bool openFirst, const QStringList& reads, std::shared_future<void> alongside);

    DbConnection& m_connection;
    std::shared_future<void> m_work; // while it may run
    // Written by the work, read once it has ended.
    bool m_openTried = false;
    std::exception_ptr m_openFailure;
    QStringList m_reads; // sent early, their answers not yet taken
    Answers m_answers;
    quint64 m_generation = 0; // the connection's, once the work ended
};
