#include "db/QueryLayer.h"

#include "db/TDSDM.h"

#include <QCoreApplication>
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

QVariant QueryValue(TDSDM& dm, const QString& sql)
{
    const DataPacket packet = QueryData(dm, sql);
    if (packet.rows.isEmpty() || packet.columns.isEmpty())
        return QVariant();
    return packet.rows.first().first();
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

QString quotedName(const QString& name)
{
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QLatin1String("``")) +
           QLatin1Char('`');
}

QString condition(const QString& column, const QVariant& value)
{
    if (isUnset(value) || isSqlNull(value))
        return quotedName(column) + QStringLiteral(" IS NULL");
    return quotedName(column) + QStringLiteral(" = ") + DbConnection::literal(value);
}

// Finds the row by its key columns, or by every column when the table reports no key.
QString whereClause(const QVector<Column>& columns, const QVector<QVariant>& original, bool keyOnly)
{
    bool anyKey = false;
    for (const Column& c : columns)
        anyKey = anyKey || c.primaryKey;
    QStringList parts;
    for (int i = 0; i < columns.size(); ++i)
        if (!keyOnly || !anyKey || columns[i].primaryKey)
            parts << condition(columns[i].name, original.value(i));
    return QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

QString statementFor(const QString& table, const QVector<Column>& columns, const Change& change,
                     bool keyOnly)
{
    switch (change.kind) {
    case ChangeKind::Inserted: {
        QStringList names, values;
        for (int i = 0; i < columns.size(); ++i) {
            if (isUnset(change.current.value(i)))
                continue;
            names << quotedName(columns[i].name);
            values << DbConnection::literal(change.current.value(i));
        }
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, names.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
    }
    case ChangeKind::Modified: {
        QStringList sets;
        for (int i = 0; i < columns.size(); ++i)
            if (DbConnection::literal(change.current.value(i)) !=
                DbConnection::literal(change.original.value(i)))
                sets << quotedName(columns[i].name) + QStringLiteral(" = ") +
                            DbConnection::literal(change.current.value(i));
        if (sets.isEmpty()) // nothing to change: the statement only has to find the row
            sets << quotedName(columns.first().name) + QStringLiteral(" = ") +
                        quotedName(columns.first().name);
        return QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") +
               sets.join(QStringLiteral(", ")) + whereClause(columns, change.original, keyOnly);
    }
    case ChangeKind::Deleted:
        return QStringLiteral("DELETE FROM ") + table +
               whereClause(columns, change.original, keyOnly);
    }
    return QString();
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

// Runs one change's statement; false (with the reason) when the server refuses it or it does not
// hit exactly one row. A failed connection is no answer about the row: ConnectionError goes on
// to the caller. goneIsDone: a deletion found by its key that hits no row is done, since another
// workstation has deleted the row already.
bool writeChange(DbConnection& db, const QString& statement, ChangeKind kind, bool goneIsDone,
                 FailedChange& failure)
{
    try {
        const quint64 rows = db.execute(statement);
        if (kind == ChangeKind::Deleted && rows == 0 && goneIsDone)
            return true;
        if (kind != ChangeKind::Inserted && rows != 1) {
            failure.reason = rows == 0
                                 ? QStringLiteral("The row to write was not found")
                                 : QStringLiteral("More than one row matched the row to write");
            failure.code = 0;
            return false;
        }
        return true;
    } catch (const ConnectionError&) {
        throw;
    } catch (const Error& e) {
        const Error explained = explainedError(e, statement);
        failure.reason = explained.text();
        failure.code = explained.code();
        return false;
    }
}

bool hasKey(const QVector<Column>& columns)
{
    return std::any_of(columns.begin(), columns.end(),
                       [](const Column& c) { return c.primaryKey; });
}

bool isNullish(const QVariant& v)
{
    return isUnset(v) || isSqlNull(v);
}

// Whether the server holds the value we gave, as it stores it: an integer given as text, a time
// cut or rounded to the column's whole seconds, a text without the blanks a CHAR drops.
bool sameStoredValue(const Column& column, const QVariant& ours, const QVariant& stored)
{
    if (isNullish(ours) || isNullish(stored))
        return isNullish(ours) && isNullish(stored);
    switch (column.type) {
    case FieldType::Integer16:
    case FieldType::Integer32:
    case FieldType::Integer64: {
        bool ok1 = false, ok2 = false;
        const qlonglong a = ours.metaType().id() == QMetaType::Bool
                                ? qlonglong(ours.toBool())
                                : ours.toString().trimmed().toLongLong(&ok1);
        const qlonglong b = stored.toString().toLongLong(&ok2);
        return (ok1 || ours.metaType().id() == QMetaType::Bool) && ok2 && a == b;
    }
    case FieldType::Decimal:
    case FieldType::Float: {
        bool ok1 = false, ok2 = false;
        const double a = ours.toString().trimmed().toDouble(&ok1);
        const double b = stored.toString().toDouble(&ok2);
        return ok1 && ok2 && (a == b || qAbs(a - b) <= 1e-6 * qMax(qAbs(a), qAbs(b)));
    }
    case FieldType::DateTime: {
        const QDateTime a = ours.toDateTime();
        const QDateTime b = stored.toDateTime();
        if (!a.isValid() || !b.isValid())
            return ours.toString() == stored.toString();
        const qint64 apart = qAbs(a.msecsTo(b));
        return apart == 0 || (b.time().msec() == 0 && apart < 1000);
    }
    case FieldType::Date:
        return ours.toDate() == stored.toDate();
    case FieldType::Blob:
        return ours.toByteArray() == stored.toByteArray();
    case FieldType::Time:
    case FieldType::Text: {
        QString a = ours.toString(), b = stored.toString();
        while (a.endsWith(QLatin1Char(' ')))
            a.chop(1);
        while (b.endsWith(QLatin1Char(' ')))
            b.chop(1);
        return a == b;
    }
    }
    return false;
}

// An inserted change whose statement went out once already (its reply may have been lost): the
// row is there when the table has one with our key and every value we gave.
bool insertedRowIsThere(DbConnection& db, const QString& table, const QVector<Column>& columns,
                        const Change& change)
{
    QStringList key;
    for (int i = 0; i < columns.size(); ++i) {
        if (!columns[i].primaryKey)
            continue;
        if (isNullish(change.current.value(i)))
            return false;
        key << condition(columns[i].name, change.current.value(i));
    }
    if (key.isEmpty())
        return false;
    DataPacket found;
    try {
        found = db.query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") +
                         key.join(QStringLiteral(" AND ")));
    } catch (const ConnectionError&) {
        throw;
    } catch (const Error&) {
        return false; // then the row is written again, as any other failed change
    }
    if (found.rows.size() != 1)
        return false;
    for (int i = 0; i < columns.size(); ++i) {
        if (isUnset(change.current.value(i)))
            continue;
        const int at = found.columnIndex(columns[i].name);
        if (at < 0 || !sameStoredValue(columns[i], change.current.value(i), found.rows[0][at]))
            return false;
    }
    return true;
}

} // namespace

ApplyResult ApplyDelta(TDSDM& dm, const ChangeLog& log, const QString& tableSql)
{
    pumpMessages();
    const QString selectSql = ConvertQuotes(tableSql);
    pumpMessages();
    const QString table = tableOf(selectSql);
    DbConnection& db = dm.DSDBConnection;

    ApplyResult result;
    QVector<int> failed;
    QVector<FailedChange> failures(log.changes.size()); // why each change of failed failed
    const bool keyed = hasKey(log.columns);
    // A failed connection ends the pass: the changes not yet written stay unwritten, and what
    // was written before is reported.
    auto connectionFailed = [&](const ConnectionError& e) {
        result.failed = int(log.changes.size() - result.written.size());
        result.firstError = e.text();
        return ApplyDeltaError(e.text(), result);
    };
    try {
        for (int i = 0; i < log.changes.size(); ++i) {
            const Change& change = log.changes[i];
            FailedChange& failure = failures[i];
            failure.id = change.id;
            failure.kind = change.kind;
            if (writeChange(db, statementFor(table, log.columns, change, true), change.kind, keyed,
                            failure)) {
                result.written << change.id;
            } else {
                failed << i;
            }
        }
    } catch (const ConnectionError& e) {
        throw connectionFailed(e);
    }
    result.failed = failed.size();
    for (const int i : failed)
        result.failures << failures[i];
    if (failed.isEmpty())
        return result;

    // Second pass, only over what failed: the rows as the table SQL shows them now.
    DataPacket current;
    try {
        current = db.query(selectSql);
    } catch (const ConnectionError& e) {
        throw connectionFailed(e);
    } catch (const Error& e) {
        result.firstError = failures[failed.first()].reason;
        throw ApplyDeltaError(e.text(), result);
    }
    result.failed = 0;
    result.failures.clear();
    try {
        for (int k = 0; k < failed.size(); ++k) {
            const Change& change = log.changes[failed[k]];
            if (change.kind == ChangeKind::Inserted &&
                insertedRowIsThere(db, table, log.columns, change)) {
                result.written << change.id;
                continue;
            }
            bool found = change.kind == ChangeKind::Inserted;
            for (int r = 0; !found && r < current.rows.size(); ++r)
                found = holdsOriginal(current, r, log.columns, change.original);
            FailedChange& failure = failures[failed[k]];
            if (found && writeChange(db, statementFor(table, log.columns, change, false),
                                     change.kind, false, failure)) {
                result.written << change.id;
            } else {
                ++result.failed;
                result.failures << failure;
                if (result.firstError.isEmpty())
                    result.firstError = failure.reason;
            }
        }
    } catch (const ConnectionError& e) {
        throw connectionFailed(e);
    }
    return result;
}
