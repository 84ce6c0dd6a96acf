#include "db/QueryLayer.h"

#include "base/DailyLog.h"
#include "db/ReadAhead.h"
#include "db/TDSDM.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QMutexLocker>
#include <QRegularExpression>
#include <algorithm>

QString ReplaceAllText(const QString& text, const QString& find, const QString& replacement)
{
    if (find.isEmpty())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(find, from); at >= 0; at = text.indexOf(find, from)) {
        out += QStringView(text).mid(from, at - from);
        out += replacement;
        from = at + find.size();
    }
    out += QStringView(text).mid(from);
    return out;
}

QString ConvertQuotes(const QString& text)
{
    return ReplaceAllText(ReplaceAllText(text, QStringLiteral("\""), QStringLiteral("'")),
                          QStringLiteral("^^"), QStringLiteral("\""));
}

QString asciiUpper(QString text)
{
    for (QChar& c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return text;
}

namespace {

// Blanks and control characters off both ends, ASCII letters upper-cased.
QString classifyingText(const QString& sql)
{
    qsizetype begin = 0, end = sql.size();
    while (begin < end && sql.at(begin).unicode() <= ' ')
        ++begin;
    while (end > begin && sql.at(end - 1).unicode() <= ' ')
        --end;
    return asciiUpper(sql.mid(begin, std::min<qsizetype>(end - begin, 16)));
}

void pumpMessages()
{
    QCoreApplication::processEvents();
}

} // namespace

bool isCommandText(const QString& sql)
{
    const QString head = classifyingText(sql);
    for (const char* verb : {"UPDATE", "DROP", "CREATE", "ALTER", "DELETE", "INSERT"})
        if (head.startsWith(QLatin1String(verb)))
            return true;
    return false;
}

QRecursiveMutex& queryLock()
{
    static QRecursiveMutex lock;
    return lock;
}

DataPacket QueryData(TDSDM& dm, const QString& sql)
{
    pumpMessages();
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

namespace {

// Server error numbers about text that a character set cannot hold.
constexpr unsigned int IllegalMixOfCollations2 = 1267;
constexpr unsigned int IllegalMixOfCollations3 = 1270;
constexpr unsigned int IllegalMixOfCollations = 1271;
constexpr unsigned int IncorrectStringValue = 1366;

// Whether the character set (as the server names it: tis620, latin1, utf8mb3, ...) holds the
// character. Unknown sets are taken to hold ASCII only, so a suspect value is still named.
bool holds(const QString& charset, char32_t c)
{
    if (c < 0x80)
        return true;
    if (charset == QLatin1String("tis620"))
        return c >= 0x0E01 && c <= 0x0E5B;
    if (charset == QLatin1String("latin1"))
        return c <= 0xFF;
    if (charset == QLatin1String("utf8") || charset == QLatin1String("utf8mb3") ||
        charset == QLatin1String("ucs2"))
        return c <= 0xFFFF;
    return charset == QLatin1String("utf8mb4") || charset == QLatin1String("utf16") ||
           charset == QLatin1String("utf32");
}

// The string literals of a statement as sent ('...' with MySQL's escapes), unescaped.
QStringList literalsOf(const QString& sql)
{
    QStringList values;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        if (sql[i] != QLatin1Char('\''))
            continue;
        QString value;
        for (++i; i < sql.size(); ++i) {
            const QChar c = sql[i];
            if (c == QLatin1Char('\\') && i + 1 < sql.size()) {
                value += sql[++i];
            } else if (c == QLatin1Char('\'')) {
                if (i + 1 < sql.size() && sql[i + 1] == QLatin1Char('\'')) {
                    value += c;
                    ++i;
                } else {
                    break;
                }
            } else {
                value += c;
            }
        }
        values << value;
    }
    return values;
}

} // namespace

bool isUnstorableTextError(unsigned int code)
{
    return code == IllegalMixOfCollations2 || code == IllegalMixOfCollations3 ||
           code == IllegalMixOfCollations || code == IncorrectStringValue;
}

Error explainedError(const Error& error, const QString& sentSql)
{
    const unsigned int code = error.code();
    if (!isUnstorableTextError(code))
        return error;
    // "Illegal mix of collations (tis620_thai_ci,IMPLICIT) and (utf8mb4_general_ci,..." names
    // the column's collation first; "Incorrect string value: ... for column" names none.
    static const QRegularExpression collation(QStringLiteral("\\(([a-z0-9]+)_[a-z0-9_]*,"));
    const QRegularExpressionMatch m = collation.match(error.text());
    const QString charset = m.hasMatch() ? m.captured(1) : QString();
    for (const QString& value : literalsOf(sentSql)) {
        const QList<uint> chars = value.toUcs4();
        const bool fits = std::all_of(chars.begin(), chars.end(), [&](uint c) {
            return holds(charset.isEmpty() ? QStringLiteral("ascii") : charset, c);
        });
        if (fits)
            continue;
        const QString where = charset.isEmpty() ? QStringLiteral("ของฐานข้อมูล HIS")
                                                : QStringLiteral("%1 ของฐานข้อมูล HIS").arg(charset);
        return Error(QStringLiteral("%1\rค่า \"%2\" มีอักขระที่ชุดอักขระ %3 เก็บไม่ได้")
                         .arg(error.text(), value, where),
                     code);
    }
    return error;
}

QVector<DataPacket> QueryBatch(TDSDM& dm, const QStringList& sqls)
{
    pumpMessages();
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

// Whether a row of the table SQL's result holds every original value of a change.
bool holdsOriginal(const DataPacket& current, int row, const QVector<Column>& columns,
                   const QVector<QVariant>& original)
{
    for (int i = 0; i < columns.size(); ++i) {
        const int at = current.columnIndex(columns[i].name);
        if (at < 0 || DbConnection::literal(current.rows[row][at]) !=
                          DbConnection::literal(original.value(i)))
            return false;
    }
    return true;
}

} // namespace

ApplyResult ApplyDelta(TDSDM& dm, const ChangeLog& log, const QString& tableSql,
                       const QSet<quint64>& unconfirmed)
{
    pumpMessages();
    const QString selectSql = ConvertQuotes(tableSql);
    pumpMessages();
    const WriteCheck check(tableOf(selectSql), log.columns);
    DbConnection& db = dm.DSDBConnection;
    using Outcome = WriteCheck::Outcome;

    ApplyResult result;
    QVector<int> failed;
    QVector<FailedChange> failures(log.changes.size()); // why each change of failed failed
    for (int i = 0; i < log.changes.size(); ++i) {
        failures[i].id = log.changes[i].id;
        failures[i].kind = log.changes[i].kind;
        failures[i].row = check.rowName(log.changes[i]);
    }
    // A failed connection ends the pass: a change whose write is out may or may not be stored,
    // the ones after it were not sent, and what was written before is reported.
    auto connectionFailed = [&](const ConnectionError& e) {
        result.failed = int(log.changes.size() - result.written.size());
        result.firstError = e.text();
        return ApplyDeltaError(e.text(), result);
    };
    auto settle = [&](int i, Outcome outcome) {
        if (outcome == Outcome::Altered)
            result.altered << failures[i];
        if (outcome == Outcome::Failed)
            return false;
        result.written << log.changes[i].id;
        return true;
    };
    QVector<bool> settled(log.changes.size(), false); // needs nothing sent in the first pass

    // New rows whose write went out before and whose reply was lost: one read tells which the
    // table holds; only the others are sent.
    QVector<const Change*> sentBefore;
    for (const Change& change : log.changes)
        if (change.kind == ChangeKind::Inserted && unconfirmed.contains(change.id))
            sentBefore << &change;
    if (!sentBefore.isEmpty()) {
        QVector<quint64> there;
        QVector<FailedChange> otherwise;
        try {
            check.findStored(db, sentBefore, there, otherwise);
        } catch (const ConnectionError& e) {
            for (const Change* change : sentBefore)
                result.unconfirmed << change->id;
            throw connectionFailed(e);
        }
        for (const FailedChange& f : otherwise)
            there << f.id;
        result.altered += otherwise;
        result.written += there;
        for (int i = 0; i < log.changes.size(); ++i)
            settled[i] = there.contains(log.changes[i].id);
    }

    // First pass: the changes go out together, each write with its checks. A statement the server
    // refuses ends a batch; the next batch starts with the change after it, so none is skipped.
    for (int next = 0; next < log.changes.size();) {
        QVector<int> members, starts;
        QStringList statements;
        for (int i = next; i < log.changes.size(); ++i) {
            if (settled[i])
                continue;
            settled[i] = true; // sent in this batch, or refused before sending
            if (check.refusedBeforeSending(log.changes[i], failures[i])) {
                failed << i;
                continue;
            }
            members << i;
            starts << int(statements.size());
            statements << check.statements(log.changes[i], true);
        }
        if (members.isEmpty())
            break;
        starts << int(statements.size());
        QVector<StatementResult> answers;
        const bool sending = db.isOpen();
        int refusedAt = -1;
        Error refusal(QString{});
        try {
            db.batch(statements, answers);
        } catch (const BatchError& e) {
            refusedAt = e.failedAt;
            refusal = e;
        } catch (const ConnectionError& e) {
            // What the server answered is judged; the rest went out and may have been run.
            try {
                for (int k = 0; k < members.size(); ++k) {
                    const int i = members[k];
                    const int write = starts[k] + WriteCheck::writeAt(log.changes[i]);
                    if (write >= answers.size()) {
                        if (sending)
                            result.unconfirmed << log.changes[i].id;
                        continue;
                    }
                    const int end = std::min<int>(starts[k + 1], int(answers.size()));
                    const Outcome outcome =
                        check.judge(db, log.changes[i], answers.mid(starts[k], end - starts[k]),
                                    check.keyed(), failures[i]);
                    if (!settle(i, outcome))
                        failed << i;
                }
            } catch (const ConnectionError&) {
                // the connection is gone: what could not be judged stays unwritten
            }
            throw connectionFailed(e);
        }
        next = log.changes.size();
        try {
            for (int k = 0; k < members.size(); ++k) {
                const int i = members[k];
                const Change& change = log.changes[i];
                const int write = starts[k] + WriteCheck::writeAt(change);
                const bool endsHere = refusedAt >= starts[k] && refusedAt < starts[k + 1];
                if (endsHere && refusedAt <= write) {
                    // The write, or a read before it, refused: the write did not run.
                    check.refused(refusal, statements[refusedAt], change, failures[i]);
                    failed << i;
                } else {
                    const int end = std::min<int>(starts[k + 1], int(answers.size()));
                    if (!settle(i, check.judge(db, change, answers.mid(starts[k], end - starts[k]),
                                               check.keyed(), failures[i])))
                        failed << i;
                }
                if (endsHere) {
                    next = i + 1;
                    for (int j = next; j < log.changes.size(); ++j)
                        settled[j] = settled[j] && !members.contains(j);
                    break;
                }
            }
        } catch (const ConnectionError& e) {
            throw connectionFailed(e);
        }
    }
    std::sort(failed.begin(), failed.end());
    result.failed = failed.size();
    for (const int i : failed)
        result.failures << failures[i];
    // A value refused before it was sent, or one the server cannot store, fails the same way
    // again: only the others are worth a second pass.
    if (failed.isEmpty())
        return result;
    const bool retry =
        std::any_of(failed.begin(), failed.end(), [&](int i) { return !failures[i].permanent; });
    if (!retry) {
        result.firstError = failures[failed.first()].reason;
        return result;
    }

    // Second pass, only over what failed: the rows as the table SQL shows them now, each change
    // found by all its original values.
    DataPacket rows;
    try {
        rows = db.query(selectSql);
    } catch (const ConnectionError& e) {
        throw connectionFailed(e);
    } catch (const Error& e) {
        result.firstError = failures[failed.first()].reason;
        throw ApplyDeltaError(e.text(), result);
    }
    result.failed = 0;
    result.failures.clear();
    for (const int i : failed) {
        const Change& change = log.changes[i];
        bool found = change.kind == ChangeKind::Inserted && !failures[i].permanent;
        for (int r = 0; !found && !failures[i].permanent && r < rows.rows.size(); ++r)
            found = holdsOriginal(rows, r, log.columns, change.original);
        Outcome outcome = Outcome::Failed;
        if (found) {
            const QStringList statements = check.statements(change, false);
            QVector<StatementResult> answers;
            try {
                try {
                    db.batch(statements, answers);
                    outcome = check.judge(db, change, answers, false, failures[i]);
                } catch (const BatchError& e) {
                    if (e.failedAt <= WriteCheck::writeAt(change))
                        check.refused(e, statements[e.failedAt], change, failures[i]);
                    else
                        outcome = check.judge(db, change, answers, false, failures[i]);
                }
            } catch (const ConnectionError& e) {
                if (answers.size() <= WriteCheck::writeAt(change))
                    result.unconfirmed << change.id;
                throw connectionFailed(e);
            }
        }
        if (!settle(i, outcome)) {
            ++result.failed;
            result.failures << failures[i];
        }
    }
    for (const FailedChange& f : result.failures)
        if (result.firstError.isEmpty())
            result.firstError = f.reason;
    return result;
}
