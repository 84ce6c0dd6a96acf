/*
 * Checks the writes of a change log to one table. For each inserted, modified or deleted row it
 * builds the statements to send: the write, SHOW WARNINGS where the write has values, and reads of
 * the row by its key or by the values sent. Values the column cannot hold are refused before
 * sending, partly with one character-set probe on the server. The answers are then judged as
 * Written, Altered or Failed, with values compared as the server stores them. Failures fill a
 * FailedChange and go to the daily log; findStored and holdsOriginal look for rows already written
 * or still as read.
 */
#include "db/WriteCheck.h"

#include "base/DailyLog.h"
#include "db/SqlLiteral.h"
#include "db/Statements.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <limits>

namespace {

// The server's "Field '...' doesn't have a default value": a NOT NULL column we did not send.
constexpr unsigned int NoDefault = 1364;

// Backquotes the name and doubles any backquote inside it: a`b becomes `a``b`.
QString quotedName(const QString& name)
{
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QLatin1String("``")) +
           QLatin1Char('`');
}

// Unset (never given) and SQL NULL are treated alike wherever this is used.
bool isNullish(const QVariant& v)
{
    return isUnset(v) || isSqlNull(v);
}

// A decimal number as text: sent bare to a DECIMAL column, so that it is compared as a decimal
// and not as a double.
bool isDecimalText(const QString& text)
{
    // Digits with an optional leading minus and fraction, with no plus and no exponent: "-12.50"
    // matches, "+5" and "1e3" do not.
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    return number.match(text).hasMatch();
}

// A decimal text for a DECIMAL column goes bare, e.g. "12.50" as 12.50 rather than '12.50'; every
// other value goes through sqlLiteral.
QString valueLiteral(const Column& column, const QVariant& value)
{
    if (column.type == FieldType::Decimal && value.metaType().id() == QMetaType::QString &&
        isDecimalText(value.toString()))
        return value.toString();
    return sqlLiteral(value);
}

// NULL needs IS NULL, since a comparison with = NULL matches no row.
QString condition(const Column& column, const QVariant& value)
{
    if (isNullish(value))
        return quotedName(column.name) + QStringLiteral(" IS NULL");
    return quotedName(column.name) + QStringLiteral(" = ") + valueLiteral(column, value);
}

// A condition that finds a value we sent as the column stores it: a time with milliseconds
// sent to a column of whole seconds is held to the second (cut by some servers, rounded by
// others).
QString sentValueCondition(const Column& column, const QVariant& value)
{
    // Only a QDateTime with milliseconds, sent to a DATETIME column of whole seconds, needs the
    // range; any other value uses the plain condition.
    if (column.type != FieldType::DateTime || column.decimals > 0 ||
        value.metaType().id() != QMetaType::QDateTime || value.toDateTime().time().msec() == 0)
        return condition(column, value);
    // 12:30:05.750 is looked for BETWEEN 12:30:05 and 12:30:06, which covers both the cut value
    // and the rounded one.
    QDateTime second = value.toDateTime();
    second.setTime(QTime(second.time().hour(), second.time().minute(), second.time().second()));
    return quotedName(column.name) + QStringLiteral(" BETWEEN ") + sqlLiteral(second) +
           QStringLiteral(" AND ") + sqlLiteral(second.addSecs(1));
}

// A decimal's text without the zeros that do not change its value.
QString plainDecimal(QString text)
{
    // For example "+12.500" becomes "12.5", "3.000" becomes "3" and "-0.0" becomes "0".
    text = text.trimmed();
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    // Zeros are cut only after a point, so 100 keeps its zeros.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // A negative zero left after the cuts compares equal to 0.
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// Whether the server holds the value we gave, as it stores it: an integer given as text, a time
// cut or rounded to the column's whole seconds, a text without the blanks a CHAR drops.
bool sameStoredValue(const Column& column, const QVariant& ours, const QVariant& stored)
{
    // NULL matches only NULL: a NULL stored for a value that was given is a difference, and so is
    // the reverse.
    if (isNullish(ours) || isNullish(stored))
        return isNullish(ours) && isNullish(stored);
    switch (column.type) {
    case FieldType::Integer16:
    case FieldType::Integer32:
    case FieldType::Integer64: {
        // A boolean given to an integer column is stored as 1 or 0, so the stored text is compared
        // with that digit.
        if (ours.metaType().id() == QMetaType::Bool)
            return stored.toString() == (ours.toBool() ? QLatin1String("1") : QLatin1String("0"));
        [[fallthrough]];
    }
    case FieldType::Decimal:
        // Integers fall through to this case too: the texts are compared without the zeros that do
        // not change the value, so 12.50 given and 12.5000 stored are equal.
        return plainDecimal(ours.toString()) == plainDecimal(stored.toString());
    case FieldType::Float: {
        bool ok1 = false, ok2 = false;
        const double a = ours.toString().trimmed().toDouble(&ok1);
        const double b = stored.toString().toDouble(&ok2);
        // Equal within a relative 1e-6: 100.0000001 and 100.0 match. A text that is not a number
        // on either side never matches.
        return ok1 && ok2 && (a == b || qAbs(a - b) <= 1e-6 * qMax(qAbs(a), qAbs(b)));
    }
    case FieldType::DateTime: {
        const QDateTime a = ours.toDateTime();
        const QDateTime b = stored.toDateTime();
        // When either side is text, or is not a valid time, the two texts are compared as they
        // are.
        if (!a.isValid() || !b.isValid() || ours.metaType().id() == QMetaType::QString ||
            stored.metaType().id() == QMetaType::QString)
            return ours.toString() == stored.toString();
        const qint64 apart = qAbs(a.msecsTo(b));
        // Besides an exact match, a whole-second column whose stored value has no milliseconds may
        // be up to a second away: 12:30:05.750 given matches 12:30:05 or 12:30:06 stored.
        return apart == 0 || (column.decimals == 0 && b.time().msec() == 0 && apart < 1000);
    }
    case FieldType::Date:
        return ours.toDate() == stored.toDate();
    case FieldType::Blob:
        return ours.toByteArray() == stored.toByteArray();
    case FieldType::Time:
    case FieldType::Text: {
        QString a = ours.toString(), b = stored.toString();
        // Trailing blanks are dropped on both sides: 'AB  ' and 'AB' match. TIME values are
        // compared this way too.
        while (a.endsWith(QLatin1Char(' ')))
            a.chop(1);
        while (b.endsWith(QLatin1Char(' ')))
            b.chop(1);
        return a == b;
    }
    }
    // A type outside the switch never counts as the same.
    return false;
}

// The column a server message is about: "for column 'hn'", "for column `db`.`t`.`hn`",
// "Column 'hn' cannot be null".
QString columnNamedIn(const QString& message)
{
    // Takes the single-quoted name, or the last of a chain of backquoted names: `db`.`t`.`hn`
    // gives hn. The match is case-blind, so "Column 'hn'" is found as well.
    static const QRegularExpression named(
        QStringLiteral("column\\s+(?:'([^']*)'|(?:`[^`]*`\\.)*`([^`]*)`)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = named.match(message);
    if (!m.hasMatch())
        return QString();
    // Only the group of the form that matched is filled.
    return m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
}

// Names are compared case-blind; -1 when no column has the name, which callers read as no known
// column.
int columnAt(const QVector<Column>& columns, const QString& name)
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A row of the packet as the change's columns, in their order (NULL for one it lacks).
QVector<QVariant> rowAsColumns(const QVector<Column>& columns, const DataPacket& packet, int row)
{
    QVector<QVariant> values;
    for (const Column& c : columns) {
        const int at = packet.columnIndex(c.name);
        // A change column that the packet lacks comes back as SQL NULL, so the positions stay
        // those of the change's columns.
        values << (at >= 0 ? packet.rows[row][at] : sqlNull());
    }
    return values;
}

QString shown(const QVariant& value)
{
    // For the log, NULL is written as the word.
    return isNullish(value) ? QStringLiteral("NULL") : value.toString();
}

QString outOfRange(const Column& column)
{
    return QStringLiteral("ค่าอยู่นอกช่วงที่คอลัมน์เก็บได้ จึงไม่ได้ส่งไปบันทึก\r"
                          "Out of range value for column '%1'")
        .arg(column.name);
}

// Whether an integer column holds the number written as text (an integer is sent as given).
bool integerFits(const Column& column, const QString& text)
{
    // integerBytes 2 gives 16 bits: signed holds -32768 to 32767, unsigned 0 to 65535.
    const int bits = column.integerBytes * 8;
    bool ok = false;
    if (column.isUnsigned) {
        // An unsigned column takes a minus sign only on zero: "-0" fits, "-1" does not.
        if (text.startsWith(QLatin1Char('-')))
            return text.mid(1).toULongLong(&ok) == 0 && ok;
        const quint64 v = text.toULongLong(&ok);
        // Below 64 bits the value must be under 2^bits; a 64-bit column holds any number
        // toULongLong accepts.
        return ok && (bits >= 64 || v < (quint64(1) << bits));
    }
    const qint64 v = text.toLongLong(&ok);
    if (!ok)
        return false;
    if (bits >= 64)
        return true;
    // For 32 bits the limit is 2^31: -2147483648 fits and 2147483648 does not.
    const qint64 limit = qint64(1) << (bits - 1);
    return v >= -limit && v < limit;
}

} // namespace

// Server error numbers that refuse the value itself, so the same change sent again fails the same
// way; every other code falls to the character-set errors.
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
    // Nothing is checked for NULL: whether the column takes NULL is left to the server.
    if (isNullish(value))
        return QString();
    const int type = value.metaType().id();
    // A QDate is taken as midnight of its day, and only the date part is range-checked.
    if (type == QMetaType::QDate || type == QMetaType::QDateTime) {
        const QDateTime at =
            type == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0)) : value.toDateTime();
        // A TIMESTAMP column takes only the days inside its margin. Any other column takes years 1
        // to 9999, and an invalid date is not refused here.
        const QDate d = at.date();
        // A TIMESTAMP holds 1970-01-01 00:00:01 to 2038-01-19 03:14:07 UTC: a day's margin
        // covers the session's time zone, whatever it is.
        const bool outside = column.timestamp ? d < QDate(1970, 1, 2) || d > QDate(2038, 1, 18)
                                              : d.isValid() && (d.year() < 1 || d.year() > 9999);
        if (outside)
            return QStringLiteral("วันที่อยู่นอกช่วงที่คอลัมน์เก็บได้ จึงไม่ได้ส่งไปบันทึก\r"
                                  "Date out of range for column '%1'")
                .arg(column.name);
        return QString();
    }
    const QString text = value.toString().trimmed();
    // An integer column checks only a text of digits with an optional sign. A boolean, or any
    // other text, is not refused here.
    if (column.integerBytes > 0 && type != QMetaType::Bool) {
        static const QRegularExpression integer(QStringLiteral("^[-+]?[0-9]+$"));
        if (integer.match(text).hasMatch() && !integerFits(column, text))
            return outOfRange(column);
        return QString();
    }
    // Example: DECIMAL(5,2), signed, is reported with size 7, so the precision is 7 - 1 - 1 = 5,
    // with at most 3 digits before the point. 123.45 fits, 1234.5 is out of range, and 1.234 has
    // too many decimals.
    if (column.type == FieldType::Decimal && isDecimalText(plainDecimal(text))) {
        // DECIMAL(M,D) is reported with a length of M, one more for the point and one for the
        // sign: at most M - D digits before the point, D after it.
        const QString plain = plainDecimal(text);
        const int precision =
            column.size - (column.decimals > 0 ? 1 : 0) - (column.isUnsigned ? 0 : 1);
        const qsizetype point = plain.indexOf(QLatin1Char('.'));
        QString whole = point < 0 ? plain : plain.left(point);
        whole.remove(QLatin1Char('-'));
        // A lone 0 before the point counts as no digit, so 0.99 fits DECIMAL(2,2).
        const qsizetype wholeDigits = whole == QLatin1String("0") ? 0 : whole.size();
        const qsizetype fraction = point < 0 ? 0 : plain.size() - point - 1;
        // A precision that is not positive skips both the whole-digit check and the sign check.
        if (precision > 0 && (wholeDigits > precision - column.decimals ||
                              (column.isUnsigned && plain.startsWith(QLatin1Char('-')))))
            return outOfRange(column);
        if (fraction > column.decimals)
            return QStringLiteral("มีทศนิยมเกินที่คอลัมน์เก็บได้ (%1 ตำแหน่ง) จึงไม่ได้ส่งไปบันทึก\r"
                                  "Too many decimals for column '%2'")
                .arg(column.decimals)
                .arg(column.name);
        return QString();
    }
    // Only a text column with a known length is measured, and bytes never are.
    if (column.type != FieldType::Text || column.charLength <= 0 || type == QMetaType::QByteArray)
        return QString();
    // Counted in code points: a character outside the BMP counts once, not as its two UTF-16
    // units.
    const qsizetype length = value.toString().toUcs4().size();
    if (length <= column.charLength)
        return QString();
    return QStringLiteral("ยาว %1 ตัวอักษร เกินที่คอลัมน์เก็บได้ (%3 ตัวอักษร) จึงไม่ได้ส่งไปบันทึก\r"
                          "Data too long for column '%2' (%1 characters, at most %3)")
        .arg(length)
        .arg(column.name)
        .arg(column.charLength);
}

WriteCheck::WriteCheck(QString table, QVector<Column> columns, bool returning)
    : m_table(std::move(table)), m_columns(std::move(columns)), m_returning(returning)
{
    // A table with any primary-key column is keyed. Its rows are then named by the key in reads
    // and in the log; otherwise they are found by their values.
    m_keyed = std::any_of(m_columns.begin(), m_columns.end(),
                          [](const Column& c) { return c.primaryKey; });
}

// An insert sends every column given a value, leaving unset ones to the table's default. An edit
// sends the columns whose literal changed, so Int 1 and double 1.0 count as unchanged. A deletion
// sends none.
QVector<int> WriteCheck::sentColumns(const Change& change) const
{
    QVector<int> sent;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (change.kind == ChangeKind::Inserted && !isUnset(change.current.value(i)))
            sent << i;
        if (change.kind == ChangeKind::Modified &&
            sqlLiteral(change.current.value(i)) != sqlLiteral(change.original.value(i)))
            sent << i;
    }
    return sent;
}

// Key columns joined by AND, e.g. `hn` = '123' AND `vn` = '456'; the result is empty for an
// unkeyed table, which callers guard against with m_keyed.
QString WriteCheck::keyCondition(const QVector<QVariant>& values) const
{
    QStringList parts;
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].primaryKey)
            parts << condition(m_columns[i], values.value(i));
    return parts.join(QStringLiteral(" AND "));
}

// A Float column is left out, because a floating value written as a literal need not compare equal
// to what the column holds.
QString WriteCheck::wholeRowCondition(const QVector<QVariant>& values) const
{
    QStringList parts;
    // A column never set (of a row we inserted and never read) holds what the table gave it,
    // which we do not know: the values given and the key name the row.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].type != FieldType::Float && !isUnset(values.value(i)))
            parts << sentValueCondition(m_columns[i], values.value(i));
    return parts.join(QStringLiteral(" AND "));
}

// Only the values this change sends, floats left out; it finds an unkeyed insert's row, or a sent
// row in findStored.
QString WriteCheck::sentCondition(const Change& change) const
{
    QStringList parts;
    for (const int i : sentColumns(change))
        if (m_columns[i].type != FieldType::Float)
            parts << sentValueCondition(m_columns[i], change.current.value(i));
    return parts.join(QStringLiteral(" AND "));
}

// The table name goes in as given, so it may carry a schema and backquotes of its own.
QString WriteCheck::select(const QString& condition) const
{
    return QStringLiteral("SELECT * FROM ") + m_table + QStringLiteral(" WHERE ") + condition;
}

// Names the row in the log by its key, e.g. "hn 123, vn 456", using a deleted row's values as
// read. It is empty for an unkeyed table.
QString WriteCheck::rowName(const Change& change) const
{
    const QVector<QVariant>& values =
        change.kind == ChangeKind::Deleted ? change.original : change.current;
    QStringList parts;
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].primaryKey)
            parts << m_columns[i].name + QLatin1Char(' ') + values.value(i).toString();
    return parts.join(QStringLiteral(", "));
}

// The index of the write's answer: a keyed edit reads the row first, so its UPDATE is answer 1,
// and every other write is answer 0.
int WriteCheck::writeAt(const Change& change) const
{
    return change.kind == ChangeKind::Modified && m_keyed ? 1 : 0;
}

QStringList WriteCheck::statements(const Change& change) const
{
    const QString where = QStringLiteral(" WHERE ");
    switch (change.kind) {
    case ChangeKind::Inserted: {
        QStringList names, values;
        for (const int i : sentColumns(change)) {
            names << quotedName(m_columns[i].name);
            values << valueLiteral(m_columns[i], change.current.value(i));
        }
        const QString insert =
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(m_table, names.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
        // With RETURNING, the insert's own answer is the stored row and no read follows. In both
        // forms, answer 1 is SHOW WARNINGS, which judgeInsert reads.
        if (m_returning)
            return {insert + QStringLiteral(" RETURNING *"), QStringLiteral("SHOW WARNINGS")};
        // Without a key the row is looked for by the values we sent.
        return {insert, QStringLiteral("SHOW WARNINGS"),
                m_keyed ? select(keyCondition(change.current))
                        : select(sentCondition(change)) + QStringLiteral(" LIMIT 1")};
    }
    case ChangeKind::Modified: {
        QStringList sets;
        for (const int i : sentColumns(change))
            sets << quotedName(m_columns[i].name) + QStringLiteral(" = ") +
                        valueLiteral(m_columns[i], change.current.value(i));
        // An edit that changes no column still needs a statement that finds the row, so it sets
        // the first column to itself, e.g. SET `hn` = `hn`.
        if (sets.isEmpty()) // nothing to change: the statement only has to find the row
            sets << quotedName(m_columns.first().name) + QStringLiteral(" = ") +
                        quotedName(m_columns.first().name);
        // The WHERE names the row by all its values as read, so a row changed elsewhere since then
        // matches nothing. LIMIT 1 keeps duplicate rows in an unkeyed table to one write.
        const QString update = QStringLiteral("UPDATE ") + m_table + QStringLiteral(" SET ") +
                               sets.join(QStringLiteral(", ")) + where +
                               wholeRowCondition(change.original) + QStringLiteral(" LIMIT 1");
        // Unkeyed: the row is read back by its new values. Keyed: the answers are the before-read
        // 0, UPDATE 1, warnings 2 and after-read 3, the order judgeEdit and writeAt expect.
        if (!m_keyed)
            return {update, QStringLiteral("SHOW WARNINGS"),
                    select(wholeRowCondition(change.current)) + QStringLiteral(" LIMIT 1")};
        // The row under its key just before and just after: gone, changed by someone else, or
        // holding what was given.
        return {select(keyCondition(change.original)), update, QStringLiteral("SHOW WARNINGS"),
                select(keyCondition(change.current))};
    }
    case ChangeKind::Deleted: {
        // Matched on the row as read, as the UPDATE is, so a row changed elsewhere is left in
        // place.
        const QString remove = QStringLiteral("DELETE FROM ") + m_table + where +
                               wholeRowCondition(change.original) + QStringLiteral(" LIMIT 1");
        if (!m_keyed)
            return {remove};
        // The read after the delete tells judgeDelete whether the key is gone anyway.
        return {remove, select(keyCondition(change.original))};
    }
    }
    return {};
}

// Works in two passes. First each change's sent values are checked here by valueRefusal, stopping
// at the change's first refused column. The rest then go to the server in one probe for text their
// column's character set cannot hold. Changes marked in skip are not checked. failures must be
// indexed like changes, and the result marks the refused ones.
QVector<bool> WriteCheck::refuseBeforeSending(DbConnection& db, const QVector<Change>& changes,
                                              const QVector<bool>& skip,
                                              QVector<FailedChange>& failures) const
{
    QVector<bool> refused(changes.size(), false);
    // A refusal is permanent with code 0: the same value sent again cannot be stored either; each
    // one goes to the log at once.
    const auto refuse = [&](int c, int column, const QString& why) {
        FailedChange& failure = failures[c];
        failure.reason = why;
        failure.code = 0;
        failure.column = m_columns[column].name;
        failure.value = changes[c].current.value(column);
        failure.permanent = true;
        refused[c] = true;
        note(changes[c], failure);
    };
    for (int c = 0; c < changes.size(); ++c)
        for (const int i : skip[c] ? QVector<int>() : sentColumns(changes[c])) {
            const QString why = valueRefusal(m_columns[i], changes[c].current.value(i));
            if (!why.isEmpty()) {
                refuse(c, i, why);
                break;
            }
        }
    QVector<bool> asked(changes.size());
    for (int c = 0; c < changes.size(); ++c)
        asked[c] = !skip[c] && !refused[c];
    // A change can have several unstorable columns, and only the first one refuses it.
    for (const auto& [c, column] : unstorableText(db, changes, asked))
        if (!refused[c])
            refuse(c, column,
                   QStringLiteral("มีอักขระที่ชุดอักขระของคอลัมน์เก็บไม่ได้ จึงไม่ได้ส่งไปบันทึก\r"
                                  "Incorrect string value for column '%1'")
                       .arg(m_columns[column].name));
    return refused;
}

// Returns pairs of change index and column index. Only non-ASCII text in a column whose character
// set cannot hold everything is probed; every other value is taken as storable. An empty list of
// candidates or probes sends no probe.
QVector<std::pair<int, int>> WriteCheck::unstorableText(DbConnection& db,
                                                        const QVector<Change>& changes,
                                                        const QVector<bool>& asked) const
{
    // Only text beyond ASCII needs asking: every character set holds ASCII.
    QVector<std::pair<int, int>> candidates;
    for (int c = 0; c < changes.size(); ++c)
        for (const int i : asked[c] ? sentColumns(changes[c]) : QVector<int>()) {
            const QVariant& v = changes[c].current.value(i);
            if (m_columns[i].type != FieldType::Text || v.metaType().id() != QMetaType::QString)
                continue;
            const QString text = v.toString();
            if (std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() > 0x7f; }))
                candidates << std::pair{c, i};
        }
    if (candidates.isEmpty())
        return {};
    // An unqualified table is looked up in the session's current database; his.patient, or
    // `his`.`patient`, is looked up in schema his.
    QString schema = QStringLiteral("DATABASE()");
    QString name = m_table;
    name.remove(QLatin1Char('`'));
    if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot >= 0) {
        schema = sqlLiteral(name.left(dot));
        name = name.mid(dot + 1);
    }
    const DataPacket sets = db.query(
        QStringLiteral("SELECT COLUMN_NAME, CHARACTER_SET_NAME FROM information_schema.COLUMNS "
                       "WHERE TABLE_SCHEMA = %1 AND TABLE_NAME = %2")
            .arg(schema, sqlLiteral(name)));
    QHash<QString, QString> charsetOf;
    // Column names are lowered so the lookup is case-blind.
    for (const QVector<QVariant>& row : sets.rows)
        charsetOf.insert(row.value(0).toString().toLower(), row.value(1).toString());
    // The server's own conversion, there and back: what does not come back as it went cannot be
    // stored as given.
    static const QRegularExpression charsetName(QStringLiteral("^[A-Za-z0-9_]+$"));
    QStringList probes;
    QVector<std::pair<int, int>> probed;
    for (const auto& [c, i] : candidates) {
        const QString charset = charsetOf.value(m_columns[i].name.toLower());
        // A character set that was not found, that is not a plain name, or that holds every
        // character is not probed. Only a plain name is placed after USING.
        if (!charsetName.match(charset).hasMatch() ||
            charset.startsWith(QLatin1String("utf8mb4")) ||
            charset.startsWith(QLatin1String("utf16")) ||
            charset.startsWith(QLatin1String("utf32")))
            continue;
        const QString value = sqlLiteral(changes[c].current.value(i).toString());
        // A probe gives 1 when the text converted into the column's set and back gives the same
        // bytes; a character the set lacks comes back changed and gives 0.
        probes << QStringLiteral("HEX(CONVERT(CONVERT(%1 USING %2) USING utf8mb4)) = "
                                 "HEX(CONVERT(%1 USING utf8mb4))")
                      .arg(value, charset);
        probed << std::pair{c, i};
    }
    if (probes.isEmpty())
        return {};
    // Every probe goes in one SELECT, one column each, so answer column k belongs to probed[k].
    const DataPacket held = db.query(QStringLiteral("SELECT ") + probes.join(QStringLiteral(", ")));
    QVector<std::pair<int, int>> unstorable;
    // An empty answer refuses nothing.
    for (int k = 0; k < probed.size(); ++k)
        if (!held.rows.isEmpty() && held.rows[0].value(k).toInt() != 1)
            unstorable << probed[k];
    return unstorable;
}

// A value that did not reach the table as given goes to the daily log as exactly that.
void WriteCheck::note(const Change& change, const FailedChange& failure) const
{
    // A refused value has no stored row and logs that one value. An altered row logs one line for
    // each differing column, with the given value beside the stored one.
    if (failure.stored.isEmpty()) {
        logNote(QStringLiteral("value refused"),
                QStringLiteral("%1, %2, column %3, value \"%4\": %5")
                    .arg(m_table, rowName(change), failure.column, failure.value.toString(),
                         failure.reason));
        return;
    }
    for (const StoredValue& v : failure.stored)
        logNote(QStringLiteral("value changed"),
                QStringLiteral("%1, %2, column %3, given \"%4\", stored \"%5\": %6")
                    .arg(m_table, rowName(change), v.column, shown(v.given), shown(v.stored),
                         failure.reason));
}

void WriteCheck::refused(const Error& e, const QString& statement, const Change& change,
                         FailedChange& failure) const
{
    // The reason is the server's text, followed by explainedError's line naming the value when a
    // character set could not hold it. The value is the change's one for the column the message
    // names, or none when no known column is named.
    const Error explained = explainedError(e, statement);
    failure.reason = explained.text();
    failure.code = explained.code();
    failure.column = columnNamedIn(e.text());
    const int at = columnAt(m_columns, failure.column);
    failure.value = at >= 0 ? change.current.value(at) : QVariant();
    // Only a refusal of the value itself is marked permanent; other errors are not.
    failure.permanent = isValueRefusal(e.code());
    // A NOT NULL column without a default that was not sent gets a note naming the table added to
    // the reason.
    if (e.code() == NoDefault)
        failure.reason += QStringLiteral("\rตาราง %1 มีคอลัมน์ที่ต้องมีค่าแต่ไม่มีค่าเริ่มต้น "
                                         "โปรแกรมนี้ไม่ได้ส่งค่าของคอลัมน์นั้น กรุณาแจ้งผู้ดูแลระบบ (IT) "
                                         "ให้กำหนดค่าเริ่มต้น")
                              .arg(m_table);
}

// For each sent column, the stored value is set beside the one given. A column the packet lacks
// counts as NULL, so a value given for it is a difference.
QVector<StoredValue> WriteCheck::differences(const Change& change, const DataPacket& stored,
                                             int row) const
{
    QVector<StoredValue> found;
    for (const int i : sentColumns(change)) {
        const int at = stored.columnIndex(m_columns[i].name);
        const QVariant value = at >= 0 ? stored.rows[row][at] : sqlNull();
        if (!sameStoredValue(m_columns[i], change.current.value(i), value))
            found << StoredValue{m_columns[i].name, change.current.value(i), value};
    }
    return found;
}

QVector<int> WriteCheck::warnedColumns(const Change& change,
                                       const QVector<StatementResult>& answers, int at,
                                       ServerWarning& first) const
{
    // A server that is not strict stores a value that does not fit as something else and says
    // so only in a warning. One about a column we did not send (left to its default) is not ours.
    const QVector<int> sent = sentColumns(change);
    QVector<int> warned;
    // No answer at that index means no warnings.
    if (at >= answers.size())
        return warned;
    for (const ServerWarning& sw : DbConnection::warningsIn(answers[at].packet)) {
        const int column = columnAt(m_columns, columnNamedIn(sw.message));
        // A warning is skipped when it is about no default, about no known column, about a column
        // not sent, or about a column already counted.
        if (sw.code == NoDefault || column < 0 || !sent.contains(column) || warned.contains(column))
            continue;
        // first holds the first warning kept; a later one only adds its column.
        if (warned.isEmpty())
            first = sw;
        warned << column;
    }
    return warned;
}

// Returns Written, Altered or Failed; failure carries the reason for the last two.
WriteCheck::Outcome WriteCheck::judge(const Change& change, const QVector<StatementResult>& answers,
                                      FailedChange& failure) const
{
    switch (change.kind) {
    case ChangeKind::Inserted:
        return judgeInsert(change, answers, failure);
    case ChangeKind::Modified:
        return judgeEdit(change, answers, failure);
    case ChangeKind::Deleted:
        return judgeDelete(change, answers, failure);
    }
    // Any kind outside the three fails.
    return Outcome::Failed;
}

WriteCheck::Outcome WriteCheck::unproven(const Change& change, const ServerWarning& warning,
                                         FailedChange& failure) const
{
    // The server took the write, so sending it again would repeat it: the failure is permanent and
    // the outcome Altered. The server's first warning about a sent column is added when there was
    // one.
    failure.permanent = true;
    failure.stored.clear();
    failure.reason = QStringLiteral("ส่งไปแล้วและฐานข้อมูล HIS รับไว้ แต่แถวในตารางไม่ตรงกับที่ส่งไป "
                                    "(เช่น trigger ของ HIS ย้ายหรือเปลี่ยนค่า) โปรแกรมจึงบอกไม่ได้ว่า"
                                    "เก็บไว้ที่ใดหรืออย่างไร กรุณาตรวจรายการนี้ในโปรแกรม HIS");
    if (!warning.message.isEmpty()) {
        failure.code = warning.code;
        failure.column = columnNamedIn(warning.message);
        const int at = columnAt(m_columns, failure.column);
        failure.value = at >= 0 ? change.current.value(at) : QVariant();
        failure.reason += QLatin1Char('\r') + warning.message;
    }
    note(change, failure);
    return Outcome::Altered;
}

WriteCheck::Outcome WriteCheck::judgeInsert(const Change& change,
                                            const QVector<StatementResult>& answers,
                                            FailedChange& failure) const
{
    ServerWarning warning;
    // Answer 1 is SHOW WARNINGS in both forms of the insert.
    const QVector<int> warned = warnedColumns(change, answers, 1, warning);
    if (m_returning) {
        // The server's own answer: the row as it stored it, whatever a trigger made of it.
        const DataPacket& stored = answers.value(0).packet;
        // Zero rows or several from RETURNING: which row is ours cannot be told.
        if (stored.rows.size() != 1)
            return unproven(change, warning, failure);
        failure.stored = differences(change, stored, 0);
        if (failure.stored.isEmpty())
            return Outcome::Written;
        // The first differing column stands for the failure; every differing column is kept in
        // stored and logged.
        failure.column = failure.stored.first().column;
        failure.value = failure.stored.first().given;
        failure.permanent = true;
        failure.code = warning.code;
        failure.reason = QStringLiteral("ฐานข้อมูล HIS เก็บแถวนี้ไม่ตรงกับที่ส่งไป "
                                        "(เช่น trigger ของ HIS เปลี่ยนค่า)");
        if (!warning.message.isEmpty())
            failure.reason += QLatin1Char('\r') + warning.message;
        note(change, failure);
        return Outcome::Altered;
    }
    // The answers are insert 0, warnings 1 and read-back 2; fewer than three means no read-back
    // came.
    if (answers.size() < 3)
        return unproven(change, warning, failure); // written; the read-back did not come
    // Ours only when the row found holds every value we sent, and the server changed none.
    const DataPacket& found = answers[2].packet;
    // The read-back is by key, or for an unkeyed table by the sent values with LIMIT 1.
    if (warned.isEmpty() && found.rows.size() == 1 && differences(change, found, 0).isEmpty())
        return Outcome::Written;
    return unproven(change, warning, failure);
}

WriteCheck::Outcome WriteCheck::judgeEdit(const Change& change,
                                          const QVector<StatementResult>& answers,
                                          FailedChange& failure) const
{
    const int w = writeAt(change);
    // A missing answer is an empty result, counted as no row affected.
    const quint64 rows = answers.value(w).affected;
    if (rows == 1) {
        ServerWarning warning;
        const QVector<int> warned = warnedColumns(change, answers, w + 1, warning);
        const DataPacket& after = answers.value(w + 2).packet;
        // The after-read is answer 3 for a keyed edit and answer 2 for an unkeyed one.
        if (warned.isEmpty() && after.rows.size() == 1 && differences(change, after, 0).isEmpty())
            return Outcome::Written;
        return unproven(change, warning, failure);
    }
    failure.code = 0;
    failure.permanent = true;
    // More than one row affected fails permanently.
    if (rows > 1) {
        failure.reason = QStringLiteral("More than one row matched the row to write");
        return Outcome::Failed;
    }
    // Not found as it was read: the row under its key tells why.
    const DataPacket& before = answers.value(0).packet;
    // Nothing under the key before the write: the row was deleted elsewhere, which gone tells the
    // caller.
    if (m_keyed && before.rows.isEmpty()) {
        failure.reason = QStringLiteral("The row to write was not found");
        failure.gone = true;
        return Outcome::Failed;
    }
    // An edit already in the table (its earlier reply was lost): every value as given.
    if (m_keyed && before.rows.size() == 1) {
        // Judged as an insert, so every column given must match, not only the changed ones: the
        // row already holds the whole edit.
        Change done = change;
        done.kind = ChangeKind::Inserted;
        if (differences(done, before, 0).isEmpty())
            return Outcome::Written;
    }
    // Otherwise the row is still there, or unkeyed, but no longer as it was read.
    return changedElsewhere(QStringLiteral("จึงไม่ได้บันทึกการแก้ไขนี้"), failure);
}

// Sets changed and the permanent flag with code 0; notDone completes the message with what was not
// done.
WriteCheck::Outcome WriteCheck::changedElsewhere(const QString& notDone, FailedChange& failure)
{
    failure.code = 0;
    failure.permanent = true;
    failure.changed = true;
    failure.reason = QStringLiteral("แถวนี้ในตารางถูกแก้ไขจากเครื่องอื่นหลังจากที่อ่านมา %1 "
                                    "(ค่าที่เครื่องอื่นบันทึกไว้ยังอยู่)")
                         .arg(notDone);
    return Outcome::Failed;
}

WriteCheck::Outcome WriteCheck::judgeDelete(const Change&, const QVector<StatementResult>& answers,
                                            FailedChange& failure) const
{
    // The DELETE matched the row as read and removed it.
    if (answers.value(0).affected >= 1)
        return Outcome::Written;
    // Nothing under its key any more: deleted already, by another workstation or an earlier
    // try whose reply was lost.
    if (m_keyed && answers.size() > 1 && answers[1].packet.rows.isEmpty())
        return Outcome::Written;
    return changedElsewhere(QStringLiteral("จึงไม่ได้ลบ"), failure);
}

// Whether the row still holds every value of the change as read. Floats and columns never read are
// not compared, and a column the packet lacks counts as not held.
bool WriteCheck::holdsOriginal(const DataPacket& rows, int row, const Change& change) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].type == FieldType::Float)
            continue;
        if (isUnset(change.original.value(i)))
            continue;
        const int at = rows.columnIndex(m_columns[i].name);
        if (at < 0 || !sameStoredValue(m_columns[i], change.original.value(i), rows.rows[row][at]))
            return false;
    }
    return true;
}

// Takes sent rows keyed by change id and sends one read, OR-ing each row's key condition, or its
// sent values when the table is unkeyed. Each change then claims the first unclaimed row that
// holds every value as sent. A change with no such row is absent from the result, and an empty
// input sends no query.
QHash<quint64, QVector<QVariant>>
WriteCheck::findStored(DbConnection& db, const QHash<quint64, QVector<QVariant>>& sent) const
{
    QHash<quint64, QVector<QVariant>> stored;
    QStringList rows;
    QVector<Change> asked;
    for (auto it = sent.begin(); it != sent.end(); ++it) {
        Change change;
        change.id = it.key();
        change.current = it.value();
        rows << QLatin1Char('(') +
                    (m_keyed ? keyCondition(change.current) : sentCondition(change)) +
                    QLatin1Char(')');
        asked << change;
    }
    if (rows.isEmpty())
        return stored;
    const DataPacket found = db.query(select(rows.join(QStringLiteral(" OR "))));
    // A row is claimed only once, so two identical unkeyed inserts each need a row of their own.
    QVector<bool> taken(found.rows.size(), false);
    for (const Change& change : asked)
        for (int r = 0; r < found.rows.size(); ++r) {
            // Ours only with every value as sent; a row of someone else's under our key is not.
            if (taken[r] || !differences(change, found, r).isEmpty())
                continue;
            taken[r] = true;
            // The row is kept in the change's column order, with NULL for any column the answer
            // lacks.
            stored.insert(change.id, rowAsColumns(m_columns, found, r));
            break;
        }
    return stored;
}
