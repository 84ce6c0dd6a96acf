#include "db/QueryLayer.h"

#include "db/TDSDM.h"

#include <QCoreApplication>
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
        return Error(QStringLiteral("ค่า \"%1\" มีอักขระที่ชุดอักขระ %2 เก็บไม่ได้\r%3")
                         .arg(value, where, error.text()),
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

// Runs one change's statement; false (with the reason) when it fails or does not hit exactly
// one row. goneIsDone: a deletion found by its key that hits no row is done, since another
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
    QVector<FailedChange> failures(log.changes.size());
    const bool keyed = hasKey(log.columns);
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
            if (result.firstError.isEmpty())
                result.firstError = failure.reason;
        }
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
    } catch (const Error& e) {
        throw ApplyDeltaError(e.text(), result);
    }
    result.failed = 0;
    result.failures.clear();
    for (const int i : failed) {
        const Change& change = log.changes[i];
        bool found = change.kind == ChangeKind::Inserted;
        for (int r = 0; !found && r < current.rows.size(); ++r)
            found = holdsOriginal(current, r, log.columns, change.original);
        FailedChange& failure = failures[i];
        if (!found) {
            failure.reason = QStringLiteral("The row to write was not found");
            failure.code = 0;
        }
        if (found && writeChange(db, statementFor(table, log.columns, change, false), change.kind,
                                 false, failure)) {
            result.written << change.id;
        } else {
            ++result.failed;
            result.failures << failure;
        }
    }
    return result;
}
