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

namespace {
// The server's "Field '...' doesn't have a default value": a NOT NULL column we did not send.
constexpr unsigned int NoDefault = 1364;
} // namespace

bool isValueRefusal(unsigned int code)
{
    switch (code) {
    case 1048: // column cannot be null
    case 1264: // out of range
    case 1265: // data truncated
    case 1292: // incorrect date or number
    case 1364: // a column that needs a value has no default
    case 1366: // incorrect string value
    case 1367: // illegal value
    case 1406: // data too long
        return true;
    default:
        return isUnstorableTextError(code);
    }
}

QString valueRefusal(const Column& column, const QVariant& value)
{
    if (isUnset(value) || isSqlNull(value))
        return QString();
    const int type = value.metaType().id();
    if (type == QMetaType::QDate || type == QMetaType::QDateTime) {
        const QDate d = type == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
        if (d.isValid() && (d.year() < 1 || d.year() > 9999))
            return QStringLiteral("วันที่อยู่นอกช่วงที่คอลัมน์เก็บได้ จึงไม่ได้ส่งไปบันทึก\r"
                                  "Date out of range for column '%1'")
                .arg(column.name);
        return QString();
    }
    if (column.type != FieldType::Text || column.charLength <= 0 || type == QMetaType::QByteArray)
        return QString();
    const qsizetype length = value.toString().toUcs4().size();
    if (length <= column.charLength)
        return QString();
    return QStringLiteral("ยาว %1 ตัวอักษร เกินที่คอลัมน์เก็บได้ (%3 ตัวอักษร) จึงไม่ได้ส่งไปบันทึก\r"
                          "Data too long for column '%2' (%1 characters, at most %3)")
        .arg(length)
        .arg(column.name)
        .arg(column.charLength);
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

// The values a change sends: every set column of a new row, the changed columns of an edited one.
QVector<int> sentColumns(const QVector<Column>& columns, const Change& change)
{
    QVector<int> sent;
    for (int i = 0; i < columns.size(); ++i) {
        if (change.kind == ChangeKind::Inserted && !isUnset(change.current.value(i)))
            sent << i;
        if (change.kind == ChangeKind::Modified &&
            DbConnection::literal(change.current.value(i)) !=
                DbConnection::literal(change.original.value(i)))
            sent << i;
    }
    return sent;
}

// "pp_special_id 3": the row by its key columns, as a person can look it up.
QString rowName(const QVector<Column>& columns, const Change& change)
{
    const QVector<QVariant>& values =
        change.kind == ChangeKind::Deleted ? change.original : change.current;
    QStringList parts;
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].primaryKey)
            parts << columns[i].name + QLatin1Char(' ') + values.value(i).toString();
    return parts.join(QStringLiteral(", "));
}

// The column a server message is about: "for column 'hn'", "for column `db`.`t`.`hn`",
// "Column 'hn' cannot be null".
QString columnNamedIn(const QString& message)
{
    static const QRegularExpression named(
        QStringLiteral("column\\s+(?:'([^']*)'|(?:`[^`]*`\\.)*`([^`]*)`)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = named.match(message);
    if (!m.hasMatch())
        return QString();
    return m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
}

int columnAt(const QVector<Column>& columns, const QString& name)
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Takes a write back that stored a value other than ours: the new row goes, the edited columns
// get their earlier values. False when the row cannot be found by its key.
bool takeBack(DbConnection& db, const QString& table, const QVector<Column>& columns,
              const Change& change)
{
    if (!std::any_of(columns.begin(), columns.end(), [](const Column& c) { return c.primaryKey; }))
        return false;
    QStringList key;
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].primaryKey)
            key << condition(columns[i].name, change.current.value(i));
    const QString where = QStringLiteral(" WHERE ") + key.join(QStringLiteral(" AND "));
    QString statement;
    if (change.kind == ChangeKind::Inserted) {
        statement = QStringLiteral("DELETE FROM ") + table + where;
    } else {
        QStringList sets;
        for (const int i : sentColumns(columns, change))
            sets << quotedName(columns[i].name) + QStringLiteral(" = ") +
                        DbConnection::literal(change.original.value(i));
        statement = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") +
                    sets.join(QStringLiteral(", ")) + where;
    }
    try {
        return db.execute(statement) == 1;
    } catch (const ConnectionError&) {
        throw;
    } catch (const Error&) {
        return false;
    }
}

// What a change's values can be told before it is sent: the first that cannot fit.
bool refusedBeforeSending(const QVector<Column>& columns, const Change& change,
                          FailedChange& failure)
{
    for (const int i : sentColumns(columns, change)) {
        const QString why = valueRefusal(columns[i], change.current.value(i));
        if (why.isEmpty())
            continue;
        failure.reason = why;
        failure.code = 0;
        failure.column = columns[i].name;
        failure.value = change.current.value(i);
        failure.permanent = true;
        return true;
    }
    return false;
}

// A value that did not reach the table as given goes to the daily log as exactly that.
void noteRefusal(const QString& table, const Change& change, const QVector<Column>& columns,
                 const FailedChange& failure)
{
    logNote(QStringLiteral("value refused"),
            QStringLiteral("%1, %2, column %3, value \"%4\": %5")
                .arg(table, rowName(columns, change), failure.column, failure.value.toString(),
                     failure.reason));
}

enum class Outcome {
    Written,
    Failed,
    Altered, // written with a value the server changed, and not taken back
};

// A change's statement that the server refused: why, and whether trying again can help.
Outcome refusedByServer(const Error& e, const QString& table, const QString& statement,
                        const QVector<Column>& columns, const Change& change, FailedChange& failure)
{
    const Error explained = explainedError(e, statement);
    failure.reason = explained.text();
    failure.code = explained.code();
    failure.column = columnNamedIn(e.text());
    const int at = columnAt(columns, failure.column);
    failure.value = at >= 0 ? change.current.value(at) : QVariant();
    failure.permanent = isValueRefusal(e.code());
    if (e.code() == NoDefault)
        failure.reason += QStringLiteral("\rตาราง %1 มีคอลัมน์ที่ต้องมีค่าแต่ไม่มีค่าเริ่มต้น "
                                         "โปรแกรมนี้ไม่ได้ส่งค่าของคอลัมน์นั้น กรุณาแจ้งผู้ดูแลระบบ (IT) "
                                         "ให้กำหนดค่าเริ่มต้น")
                              .arg(table);
    return Outcome::Failed;
}

// What a change's statement that the server ran did: Failed (with the reason) when it did not hit
// exactly one row, or when the server warns that it stored one of our values otherwise (the
// write is then taken back). goneIsDone: a deletion found by its key that hits no row is done,
// since another workstation has deleted the row already.
Outcome judgedWrite(DbConnection& db, const QString& table, const QVector<Column>& columns,
                    const Change& change, quint64 rows, const QVector<ServerWarning>& warnings,
                    bool goneIsDone, FailedChange& failure)
{
    const ChangeKind kind = change.kind;
    if (kind == ChangeKind::Deleted && rows == 0 && goneIsDone)
        return Outcome::Written;
    if (kind != ChangeKind::Inserted && rows != 1) {
        failure.reason = rows == 0 ? QStringLiteral("The row to write was not found")
                                   : QStringLiteral("More than one row matched the row to write");
        failure.code = 0;
        return Outcome::Failed;
    }
    if (kind == ChangeKind::Deleted)
        return Outcome::Written;
    // A server that is not strict stores a value that does not fit as something else and says
    // so only in a warning. One about a column we did not send (left to its default) is not ours.
    const QVector<int> sent = sentColumns(columns, change);
    for (const ServerWarning& w : warnings) {
        const int at = columnAt(columns, columnNamedIn(w.message));
        if (w.code == NoDefault || at < 0 || !sent.contains(at))
            continue;
        failure.code = w.code;
        failure.column = columns[at].name;
        failure.value = change.current.value(at);
        failure.permanent = true;
        const QString changed = QStringLiteral("ฐานข้อมูล HIS เก็บเป็นค่าอื่น");
        const bool takenBack = takeBack(db, table, columns, change);
        failure.reason = changed +
                         (takenBack ? QStringLiteral(" จึงยกเลิกการบันทึกแถวนี้\r")
                                    : QStringLiteral(" และยกเลิกไม่ได้\r")) +
                         w.message;
        noteRefusal(table, change, columns, failure);
        return takenBack ? Outcome::Failed : Outcome::Altered;
    }
    return Outcome::Written;
}

// Runs one change's statement and judges it. A failed connection is no answer about the row:
// ConnectionError goes on to the caller.
Outcome writeChange(DbConnection& db, const QString& table, const QVector<Column>& columns,
                    const Change& change, bool keyOnly, bool goneIsDone, FailedChange& failure)
{
    if (refusedBeforeSending(columns, change, failure)) {
        noteRefusal(table, change, columns, failure);
        return Outcome::Failed;
    }
    const QString statement = statementFor(table, columns, change, keyOnly);
    quint64 rows = 0;
    try {
        rows = db.execute(statement);
    } catch (const ConnectionError&) {
        throw;
    } catch (const Error& e) {
        return refusedByServer(e, table, statement, columns, change, failure);
    }
    const QVector<ServerWarning> warnings =
        change.kind != ChangeKind::Deleted ? db.warnings() : QVector<ServerWarning>();
    return judgedWrite(db, table, columns, change, rows, warnings, goneIsDone, failure);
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
    int current = -1; // the change whose statement is out
    // A failed connection ends the pass: the change in flight may or may not be stored, the ones
    // after it were not sent, and what was written before is reported.
    auto connectionFailed = [&](const ConnectionError& e) {
        if (current >= 0)
            result.unconfirmed << log.changes[current].id;
        result.failed = int(log.changes.size() - result.written.size());
        result.firstError = e.text();
        return ApplyDeltaError(e.text(), result);
    };
    auto write = [&](int i, bool firstPass, bool& found) {
        const Change& change = log.changes[i];
        FailedChange& failure = failures[i];
        failure.id = change.id;
        failure.kind = change.kind;
        failure.row = rowName(log.columns, change);
        current = i;
        const Outcome outcome = found ? writeChange(db, table, log.columns, change, firstPass,
                                                    firstPass && keyed, failure)
                                      : Outcome::Failed;
        current = -1;
        if (outcome == Outcome::Altered)
            result.altered << failure;
        if (outcome != Outcome::Failed)
            result.written << change.id;
        return outcome != Outcome::Failed;
    };
    // First pass: the changes go out together, each write followed by SHOW WARNINGS so that what
    // the server says about each is kept. A statement the server refuses ends a batch; the next
    // batch starts with the change after it, so none is skipped.
    QVector<bool> refusedHere(log.changes.size(), false); // before sending, once
    // What the server's answers to a change's write and its SHOW WARNINGS make of it.
    auto judge = [&](int i, const StatementResult& write, const StatementResult* shown) {
        const QVector<ServerWarning> warnings =
            shown ? DbConnection::warningsIn(shown->packet) : QVector<ServerWarning>();
        const Outcome outcome = judgedWrite(db, table, log.columns, log.changes[i], write.affected,
                                            warnings, keyed, failures[i]);
        if (outcome == Outcome::Altered)
            result.altered << failures[i];
        if (outcome == Outcome::Failed)
            failed << i;
        else
            result.written << log.changes[i].id;
    };
    for (int next = 0; next < log.changes.size();) {
        QVector<int> members;
        QStringList statements;
        for (int i = next; i < log.changes.size(); ++i) {
            const Change& change = log.changes[i];
            FailedChange& failure = failures[i];
            if (refusedHere[i])
                continue;
            failure.id = change.id;
            failure.kind = change.kind;
            failure.row = rowName(log.columns, change);
            if (refusedBeforeSending(log.columns, change, failure)) {
                noteRefusal(table, change, log.columns, failure);
                refusedHere[i] = true;
                failed << i;
                continue;
            }
            members << i;
            statements << statementFor(table, log.columns, change, true)
                       << QStringLiteral("SHOW WARNINGS");
        }
        if (members.isEmpty())
            break;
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
            for (int k = 0; k < members.size(); ++k) {
                if (2 * k + 1 < answers.size())
                    continue;
                if (sending)
                    result.unconfirmed << log.changes[members[k]].id;
            }
            try {
                for (int k = 0; 2 * k + 1 < answers.size(); ++k)
                    judge(members[k], answers[2 * k], &answers[2 * k + 1]);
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
                if (2 * k == refusedAt) {
                    refusedByServer(refusal, table, statements[2 * k], log.columns, change,
                                    failures[i]);
                    failed << i;
                    next = i + 1;
                    break;
                }
                // A SHOW WARNINGS that failed leaves the write without its warnings read.
                judge(i, answers[2 * k],
                      2 * k + 1 < answers.size() ? &answers[2 * k + 1] : nullptr);
                if (2 * k + 1 == refusedAt) {
                    next = i + 1;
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

    // Second pass, only over what failed: the rows as the table SQL shows them now.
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
    try {
        for (const int i : failed) {
            const Change& change = log.changes[i];
            if (failures[i].permanent) {
                ++result.failed;
                result.failures << failures[i];
                continue;
            }
            current = i;
            if (change.kind == ChangeKind::Inserted &&
                insertedRowIsThere(db, table, log.columns, change)) {
                current = -1;
                result.written << change.id;
                continue;
            }
            bool found = change.kind == ChangeKind::Inserted;
            for (int r = 0; !found && r < rows.rows.size(); ++r)
                found = holdsOriginal(rows, r, log.columns, change.original);
            if (!write(i, false, found)) {
                ++result.failed;
                result.failures << failures[i];
            }
        }
    } catch (const ConnectionError& e) {
        throw connectionFailed(e);
    }
    for (const FailedChange& f : result.failures)
        if (result.firstError.isEmpty())
            result.firstError = f.reason;
    return result;
}
