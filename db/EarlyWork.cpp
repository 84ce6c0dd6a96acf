/*
 * Opens the connection and sends a list of reads on a thread of its own, keeps their answers, and
 * hands them out only to a caller asking for the same statements at the same connection
 * generation. open and send first end any earlier work, then start resets what is kept and
 * launches the task. The connection is lent to that task, so calls from other threads wait for it.
 * openConnection and take wait for the work, then compare generations to tell whether its results
 * still count.
 */
#include "db/EarlyWork.h"

#include "base/ServerWait.h"

#include <utility>

void EarlyWork::open(const QStringList& reads, const EarlyWork* alongside)
{
    end();
    start(!m_connection.isOpen(), reads,
          alongside ? alongside->m_work : std::shared_future<void>());
}

void EarlyWork::send(const QStringList& reads)
{
    end();
    start(false, m_connection.isOpen() ? reads : QStringList(), {});
}

void EarlyWork::start(bool openFirst, const QStringList& reads, std::shared_future<void> alongside)
{
    // Whatever the work before this one left is dropped.
    m_reads = reads;
    m_answers = {};
    m_openTried = openFirst;
    m_openFailure = nullptr;
    m_generation = m_connection.generation();
    if (!openFirst && reads.isEmpty())
        return;
    m_work = std::async(std::launch::async, [this, openFirst, alongside] {
                 // Inside the Lent scope the task's own open and batch go straight on instead of
                 // waiting for the work they belong to.
                 const DbConnection::Lent lent(m_connection);
                 if (openFirst) {
                     try {
                         m_connection.open();
                     } catch (...) {
                         m_openFailure = std::current_exception();
                         m_reads.clear();
                         // Recorded after the failed open, so openConnection, finding the
                         // generation unchanged, rethrows this failure rather than trying again.
                         m_generation = m_connection.generation();
                         return;
                     }
                 }
                 if (alongside.valid())
                     alongside.wait();
                 if (!m_reads.isEmpty()) {
                     try {
                         m_connection.batch(m_reads, m_answers.answers);
                     } catch (...) {
                         m_answers.failure = std::current_exception();
                     }
                 }
                 // Taken after the batch, which starts a new generation, so take matches only
                 // while nothing was sent after it.
                 m_generation = m_connection.generation();
             }).share();
    m_connection.lendTo(m_work);
}

void EarlyWork::end(Waiting waiting)
{
    const std::shared_future<void> work = std::exchange(m_work, {});
    if (waiting == Waiting::Painting)
        ServerWait::waitFor(work);
    else if (work.valid())
        work.wait();
}

void EarlyWork::openConnection()
{
    end();
    // Only the open right after the early one, nothing sent between, takes it for its own.
    const bool tried =
        std::exchange(m_openTried, false) && m_connection.generation() == m_generation;
    const std::exception_ptr failure = std::exchange(m_openFailure, nullptr);
    if (!tried)
        m_connection.open();
    else if (failure)
        std::rethrow_exception(failure);
}

std::optional<EarlyWork::Answers> EarlyWork::take(const QStringList& statements)
{
    end();
    m_openTried = false;
    m_openFailure = nullptr;
    std::optional<Answers> taken;
    // Empty reads never match, so nothing is handed out when nothing was sent.
    if (!m_reads.isEmpty() && m_reads == statements && m_connection.generation() == m_generation)
        taken = std::move(m_answers);
    m_reads.clear();
    m_answers = {};
    return taken;
}
