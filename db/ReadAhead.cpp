/*
 * Keeps, in sending order, one entry per read sent ahead, holding its answer, its error, or
 * nothing when the server did not run it. send adds the entries and fills them either from early
 * reads waiting in the data module or from a round trip of its own. keep records what a round trip
 * gave each entry, and take serves the first untaken entry with the same sent text. Entries are
 * marked taken rather than removed, so the indices a round trip recorded stay valid until discard
 * clears them.
 */
#include "db/ReadAhead.h"

#include "base/Error.h"
#include "base/KeepPainting.h"
#include "db/Statements.h"
#include "db/TDSDM.h"

#include <QMutexLocker>

ReadAhead::ReadAhead(TDSDM& dm) : m_dm(dm)
{
    // Listed in the data module for its whole life; the destructor takes it out again, so the list
    // never holds a destroyed object.
    m_dm.m_readAheads.append(this);
}

ReadAhead::~ReadAhead()
{
    m_dm.m_readAheads.removeOne(this);
}

void ReadAhead::send(const QStringList& reads)
{
    if (reads.isEmpty())
        return;
    keepWindowsPainted();
    QMutexLocker locker(&queryLock());
    const QStringList texts = sentReads(reads);
    QVector<int> added;
    for (const QString& text : texts) {
        Entry entry;
        entry.text = text;
        m_entries.append(entry);
        added << int(m_entries.size() - 1);
    }
    // Early answers are used only when the data module holds them for exactly these texts;
    // otherwise the entries go out now in one batch.
    if (std::optional<EarlyWork::Answers> early = m_dm.mainEarly.take(texts))
        keep(added, early->answers, early->failure);
    else
        sendNow(added);
}

void ReadAhead::sendEarly(TDSDM& dm, const QStringList& reads)
{
    dm.mainEarly.send(sentReads(reads));
}

void ReadAhead::sendNow(const QVector<int>& entries)
{
    QStringList texts;
    for (const int i : entries)
        texts << m_entries[i].text;
    QVector<StatementResult> answers;
    std::exception_ptr thrown;
    try {
        m_dm.DSDBConnection.batch(texts, answers);
    } catch (const Error&) {
        thrown = std::current_exception();
    }
    keep(entries, answers, thrown);
}

void ReadAhead::keep(const QVector<int>& entries, QVector<StatementResult>& answers,
                     const std::exception_ptr& thrown)
{
    // Stays -1 when nothing failed. Example: three entries, a BatchError at 1 with one answer:
    // entry 0 becomes Answered, entry 1 Failed, and entry 2 stays NotRun for take to send.
    int failedAt = -1;
    std::exception_ptr failure;
    try {
        if (thrown)
            std::rethrow_exception(thrown);
    } catch (const BatchError& e) {
        // As QueryData would have thrown it for this statement.
        failedAt = e.failedAt;
        // Rebuilt with the failing statement's own text, so that take throws the same error
        // QueryData would.
        failure = std::make_exception_ptr(explainedError(
            Error(e.text(), e.code()),
            e.failedAt < entries.size() ? m_entries[entries[e.failedAt]].text : QString()));
    } catch (const ConnectionError&) {
        // The statement whose answer did not come; the ones after it were not run.
        failedAt = int(answers.size());
        failure = std::current_exception();
    }
    for (int k = 0; k < answers.size() && k < entries.size(); ++k) {
        Entry& e = m_entries[entries[k]];
        e.state = State::Answered;
        e.packet = std::move(answers[k].packet);
    }
    if (failedAt >= 0 && failedAt < entries.size()) {
        Entry& e = m_entries[entries[failedAt]];
        e.state = State::Failed;
        e.failure = failure;
    }
}

int ReadAhead::find(const QString& sentText) const
{
    // Exact match on the sent text; the earliest untaken entry wins, so a read sent twice is
    // served in the order it was sent.
    for (int i = 0; i < m_entries.size(); ++i)
        if (!m_entries[i].taken && m_entries[i].text == sentText)
            return i;
    return -1;
}

void ReadAhead::forget(const QStringList& reads)
{
    for (const QString& read : reads)
        for (int i = find(ConvertQuotes(read)); i >= 0; i = find(ConvertQuotes(read)))
            m_entries[i].taken = true;
}

const DataPacket* ReadAhead::peek(const QString& read) const
{
    const int i = find(ConvertQuotes(read));
    // Points into m_entries, which the next send's append may move; peeking does not mark the
    // entry taken.
    return i >= 0 && m_entries[i].state == State::Answered ? &m_entries[i].packet : nullptr;
}

std::optional<DataPacket> ReadAhead::take(const QString& sentText)
{
    const int i = find(sentText);
    if (i < 0)
        return std::nullopt;
    if (m_entries[i].state == State::NotRun) {
        // A read before it in its round trip failed. It goes now, with the reads after it that
        // were not run either.
        QVector<int> rest;
        // The untaken NotRun entries after it go in the same round trip, so one resend serves them
        // all.
        for (int j = i; j < m_entries.size(); ++j)
            if (!m_entries[j].taken && m_entries[j].state == State::NotRun)
                rest << j;
        sendNow(rest);
    }
    Entry& e = m_entries[i];
    e.taken = true;
    if (e.state == State::Failed)
        std::rethrow_exception(e.failure);
    if (e.state == State::NotRun) // the connection failed before it
        throw Error(QStringLiteral("The server did not answer: ") + sentText);
    return std::move(e.packet);
}
