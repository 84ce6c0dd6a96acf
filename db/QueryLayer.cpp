#include "db/QueryLayer.h"

#include "base/DailyLog.h"
#include "base/KeepPainting.h"
#include "db/ReadAhead.h"
#include "db/SqlLiteral.h"
#include "db/TDSDM.h"

#include <QDate>
#include <QDateTime>
#include <QMutexLocker>
#include <QRegularExpression>
#include <algorithm>

DataPacket QueryData(TDSDM& dm, const QString& sql)
{
    keepWindowsPainted();
    QMutexLocker locker(&queryLock());
    const QString text = ConvertQuotes(sql);
    if (ReadAhead* ahead = dm.readAhead(); ahead && !isCommandText(sql))
        if (std::optional<DataPacket> answer = ahead->take(text))
            return std::move(*answer);
    try {
        if (isCommandText(sql)) {
            dm.DSDBConnection.execute(text);
            return DataPacket();
        }
        return dm.DSDBConnection.query(text);
    } catch (const Error& e) {
        if (!isUnstorableTextError(e.code()))
            throw; // as it came, a failed connection included
        throw explainedError(e, text);
    }
}

QVector<DataPacket> QueryBatch(TDSDM& dm, const QStringList& sqls)
{
    keepWindowsPainted();
    QMutexLocker locker(&queryLock());
    QStringList texts;
    for (const QString& sql : sqls)
        texts << ConvertQuotes(sql);
    QVector<DataPacket> packets;
    // The answers of the reads the step sent ahead, in order; the statements from the first one
    // that was not sent ahead on go now.
    const auto doneSoFar = [&packets] {
        QVector<StatementResult> done;
        for (const DataPacket& p : packets)
            done << StatementResult{p};
        return done;
    };
    if (ReadAhead* ahead = dm.readAhead()) {
        while (packets.size() < sqls.size() && !isCommandText(sqls[packets.size()])) {
            std::optional<DataPacket> answer;
            try {
                answer = ahead->take(texts[packets.size()]);
            } catch (const ConnectionError&) {
                throw;
            } catch (const Error& e) {
                throw BatchError(e, int(packets.size()), doneSoFar());
            }
            if (!answer)
                break;
            packets << std::move(*answer);
        }
    }
    const int answered = int(packets.size());
    if (answered == texts.size())
        return packets;
    try {
        for (StatementResult& answer : dm.DSDBConnection.batch(texts.mid(answered)))
            packets << std::move(answer.packet);
    } catch (const BatchError& e) {
        const int at = answered + e.failedAt;
        QVector<StatementResult> done = doneSoFar();
        done += e.done;
        if (!isUnstorableTextError(e.code()))
            throw BatchError(e, at, done);
        throw BatchError(explainedError(e, texts.value(at)), at, done);
    }
    return packets;
}

QVariant firstValue(const DataPacket& packet)
{
    if (packet.rows.isEmpty() || packet.columns.isEmpty())
        return QVariant();
    return packet.rows.first().first();
}

QVariant QueryValue(TDSDM& dm, const QString& sql)
{
    return firstValue(QueryData(dm, sql));
}

namespace {

QString tableOf(const QString& convertedSql)
{
    static const QRegularExpression from(QStringLiteral("\\bfrom\\s+([`\\w.$]+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = from.match(convertedSql);
    if (!m.hasMatch())
        throw Error(QStringLiteral("No table to write to in: ") + convertedSql);
    return m.captured(1);
}

// One ApplyDelta: the changes as they go out, and what each came to.
class DeltaWriter
{
public:
    DeltaWriter(DbConnection& db, WriteCheck check) : m_db(db), m_check(std::move(check)) {}

    // The log's changes, with the new rows sent before whose reply was lost settled by what the
    // table holds (one read): one stored as sent is written; one stored and since changed by
    // the nurse becomes an edit of that row, and one since deleted a deletion of it.
    void takeChanges(const ChangeLog& log, const UnconfirmedRows& unconfirmed);
    // Values no column can hold fail here, and are never sent.
    void refuseBeforeSending();
    // Sends the given changes in log order, as few round trips as the server's refusals allow,
    // and judges each by the answers.
    void send(const QVector<int>& which);
    // The changes that failed for a reason that may pass (not a refused value or a row changed
    // meanwhile): an edited or deleted one only while the table SQL's rows still hold it as it
    // was read.
    QVector<int> worthRetrying(const DataPacket* rows) const;
    QVector<int> unsettled() const;
    // Takes failed changes back for another try.
    void forget(const QVector<int>& which);
    // The result, with the failures of the last pass.
    ApplyResult finish();
    ApplyDeltaError connectionFailed(const ConnectionError& e);

private:
    void settle(int i, WriteCheck::Outcome outcome);
    void judge(int i, const QVector<StatementResult>& answers, int from, int to);

    DbConnection& m_db;
    WriteCheck m_check;
    QVector<Change> m_changes;
    QVector<FailedChange> m_failures; // why each change failed, when it did
    QVector<bool> m_settled;          // written, or failed for good in this pass
    QVector<int> m_failed;
    ApplyResult m_result;
};

void DeltaWriter::takeChanges(const ChangeLog& log, const UnconfirmedRows& unconfirmed)
{
    m_changes = log.changes;
    m_settled.fill(false, m_changes.size());
    // Each stays unconfirmed until it is found not stored, or its change is written.
    m_result.unconfirmed = unconfirmed;
    QHash<quint64, QVector<QVariant>> stored;
    if (!unconfirmed.isEmpty())
        stored = m_check.findStored(m_db, unconfirmed);
    for (auto it = unconfirmed.constBegin(); it != unconfirmed.constEnd(); ++it)
        if (!stored.contains(it.key()))
            m_result.unconfirmed.remove(it.key());
    QSet<quint64> inLog;
    for (int i = 0; i < m_changes.size(); ++i) {
        Change& change = m_changes[i];
        if (change.kind != ChangeKind::Inserted || !unconfirmed.contains(change.id))
            continue;
        inLog << change.id;
        const auto found = stored.constFind(change.id);
        if (found == stored.constEnd())
            continue; // not stored: sent again, and the server's answer decides
        const QVector<QVariant>& sent = unconfirmed[change.id];
        bool same = true;
        for (int c = 0; c < log.columns.size(); ++c)
            same = same && sqlLiteral(change.current.value(c)) == sqlLiteral(sent.value(c));
        if (same) {
            m_settled[i] = true;
            m_result.written << change.id;
            m_result.unconfirmed.remove(change.id);
            continue;
        }
        change.kind = ChangeKind::Modified;
        change.original = *found;
        for (int c = 0; c < log.columns.size(); ++c)
            if (isUnset(change.current.value(c)))
                change.current[c] = change.original.value(c);
    }
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
        if (!inLog.contains(it.key())) {
            m_changes << Change{it.key(), ChangeKind::Deleted, it.value(), {}};
            m_settled << false;
        }
    m_failures.resize(m_changes.size());
    for (int i = 0; i < m_changes.size(); ++i) {
        m_failures[i].id = m_changes[i].id;
        m_failures[i].kind = m_changes[i].kind;
        m_failures[i].row = m_check.rowName(m_changes[i]);
    }
}

void DeltaWriter::refuseBeforeSending()
{
    const QVector<bool> refused =
        m_check.refuseBeforeSending(m_db, m_changes, m_settled, m_failures);
    for (int i = 0; i < m_changes.size(); ++i)
        if (refused[i]) {
            m_settled[i] = true;
            m_failed << i;
        }
}

QVector<int> DeltaWriter::unsettled() const
{
    QVector<int> which;
    for (int i = 0; i < m_changes.size(); ++i)
        if (!m_settled[i])
            which << i;
    return which;
}

void DeltaWriter::settle(int i, WriteCheck::Outcome outcome)
{
    m_settled[i] = true;
    if (outcome == WriteCheck::Outcome::Failed) {
        m_failed << i;
        return;
    }
    if (outcome == WriteCheck::Outcome::Altered)
        m_result.altered << m_failures[i];
    m_result.written << m_changes[i].id;
    m_result.unconfirmed.remove(m_changes[i].id);
}

void DeltaWriter::judge(int i, const QVector<StatementResult>& answers, int from, int to)
{
    to = std::min<int>(to, int(answers.size()));
    settle(i,
           m_check.judge(m_changes[i], answers.mid(from, std::max(0, to - from)), m_failures[i]));
}

void DeltaWriter::send(const QVector<int>& which)
{
    for (int next = 0; next < which.size();) {
        QVector<int> starts;
        QStringList statements;
        for (int k = next; k < which.size(); ++k) {
            starts << int(statements.size());
            statements << m_check.statements(m_changes[which[k]]);
        }
        starts << int(statements.size());
        QVector<StatementResult> answers;
        const bool sending = m_db.isOpen();
        int refusedAt = int(statements.size());
        Error refusal(QString{});
        try {
            m_db.batch(statements, answers);
        } catch (const BatchError& e) {
            refusedAt = e.failedAt;
            refusal = e;
        } catch (const ConnectionError&) {
            // What the server answered is judged. A new row whose write went out unanswered may
            // be stored: it waits, with the values sent, for the next try to look for it. An
            // edit or deletion stays in the log; its next try finds whether it was done.
            for (int k = 0; next + k < which.size(); ++k) {
                const int i = which[next + k];
                if (starts[k] + m_check.writeAt(m_changes[i]) < answers.size())
                    judge(i, answers, starts[k], starts[k + 1]);
                else if (sending && m_changes[i].kind == ChangeKind::Inserted)
                    m_result.unconfirmed.insert(m_changes[i].id, m_changes[i].current);
            }
            throw;
        }
        const int batchStart = next;
        next = int(which.size());
        for (int k = 0; batchStart + k < which.size(); ++k) {
            const int i = which[batchStart + k];
            const bool endsHere = refusedAt >= starts[k] && refusedAt < starts[k + 1];
            if (endsHere && refusedAt <= starts[k] + m_check.writeAt(m_changes[i])) {
                // The write, or a read before it, refused: the write did not run.
                m_check.refused(refusal, statements[refusedAt], m_changes[i], m_failures[i]);
                m_settled[i] = true;
                m_failed << i;
            } else {
                judge(i, answers, starts[k], starts[k + 1]);
            }
            if (endsHere) {
                next = batchStart + k + 1; // the next batch starts with the change after it
                break;
            }
        }
    }
}

void DeltaWriter::forget(const QVector<int>& which)
{
    for (const int i : which) {
        m_failed.removeAll(i);
        m_settled[i] = false;
    }
}

QVector<int> DeltaWriter::worthRetrying(const DataPacket* rows) const
{
    QVector<int> which;
    for (const int i : m_failed) {
        if (m_failures[i].permanent)
            continue;
        bool found = m_changes[i].kind == ChangeKind::Inserted || !rows;
        for (int r = 0; !found && r < rows->rows.size(); ++r)
            found = m_check.holdsOriginal(*rows, r, m_changes[i]);
        if (found)
            which << i;
    }
    std::sort(which.begin(), which.end());
    return which;
}

ApplyResult DeltaWriter::finish()
{
    std::sort(m_failed.begin(), m_failed.end());
    m_result.failed = int(m_failed.size());
    m_result.failures.clear();
    for (const int i : m_failed)
        m_result.failures << m_failures[i];
    if (!m_result.failures.isEmpty())
        m_result.firstError = m_result.failures.constFirst().reason;
    return m_result;
}

ApplyDeltaError DeltaWriter::connectionFailed(const ConnectionError& e)
{
    ApplyResult partial = finish();
    partial.failed = int(m_changes.size() - partial.written.size());
    partial.firstError = e.text();
    return ApplyDeltaError(e.text(), partial);
}

} // namespace

ApplyResult ApplyDelta(TDSDM& dm, const ChangeLog& log, const QString& tableSql,
                       const UnconfirmedRows& unconfirmed)
{
    keepWindowsPainted();
    const QString selectSql = ConvertQuotes(tableSql);
    keepWindowsPainted();
    DbConnection& db = dm.DSDBConnection;
    DeltaWriter writer(db, WriteCheck(tableOf(selectSql), log.columns, db.insertReturning()));
    try {
        writer.takeChanges(log, unconfirmed);
        writer.refuseBeforeSending();
        writer.send(writer.unsettled());
        // Second pass, only over what failed for a reason that may pass: the rows as the table
        // SQL shows them now, each edited or deleted row found by all its original values.
        if (!writer.worthRetrying(nullptr).isEmpty()) {
            const DataPacket rows = db.query(selectSql);
            const QVector<int> again = writer.worthRetrying(&rows);
            writer.forget(again);
            writer.send(again);
        }
    } catch (const ConnectionError& e) {
        throw writer.connectionFailed(e);
    } catch (const Error& e) {
        // The table SQL, or a read before sending, refused: what was done so far is reported.
        throw ApplyDeltaError(e.text(), writer.finish());
    }
    return writer.finish();
}
