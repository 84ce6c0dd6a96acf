#include "db/WriteCheck.h"

#include "base/DailyLog.h"
#include "db/QueryLayer.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>

namespace {

// The server's "Field '...' doesn't have a default value": a NOT NULL column we did not send.
constexpr unsigned int NoDefault = 1364;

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

bool isNullish(const QVariant& v)
{
    return isUnset(v) || isSqlNull(v);
}

// A condition that finds the value as the column stores it: a time with milliseconds is held
// to the second (cut by some servers, rounded by others).
QString storedCondition(const Column& column, const QVariant& value)
{
    if (column.type != FieldType::DateTime || value.metaType().id() != QMetaType::QDateTime ||
        value.toDateTime().time().msec() == 0)
        return condition(column.name, value);
    QDateTime second = value.toDateTime();
    second.setTime(QTime(second.time().hour(), second.time().minute(), second.time().second()));
    return quotedName(column.name) + QStringLiteral(" BETWEEN ") +
           DbConnection::literal(second) + QStringLiteral(" AND ") +
           DbConnection::literal(second.addSecs(1));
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

// A row of the packet as the change's columns, in their order (NULL for one it lacks).
QVector<QVariant> rowAsColumns(const QVector<Column>& columns, const DataPacket& packet, int row)
{
    QVector<QVariant> values;
    for (const Column& c : columns) {
        const int at = packet.columnIndex(c.name);
        values << (at >= 0 ? packet.rows[row][at] : sqlNull());
    }
    return values;
}

QString shown(const QVariant& value)
{
    return isNullish(value) ? QStringLiteral("NULL") : value.toString();
}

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

WriteCheck::WriteCheck(QString table, QVector<Column> columns)
    : m_table(std::move(table)), m_columns(std::move(columns))
{
    m_keyed = std::any_of(m_columns.begin(), m_columns.end(),
                          [](const Column& c) { return c.primaryKey; });
}

QVector<int> WriteCheck::sentColumns(const Change& change) const
{
    QVector<int> sent;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (change.kind == ChangeKind::Inserted && !isUnset(change.current.value(i)))
            sent << i;
        if (change.kind == ChangeKind::Modified &&
            DbConnection::literal(change.current.value(i)) !=
                DbConnection::literal(change.original.value(i)))
            sent << i;
    }
    return sent;
}

QString WriteCheck::keyCondition(const QVector<QVariant>& values) const
{
    QStringList parts;
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].primaryKey)
            parts << condition(m_columns[i].name, values.value(i));
    return parts.join(QStringLiteral(" AND "));
}

// The row by its key columns, or by every column when keyOnly is false or the table has none.
QString WriteCheck::rowCondition(const QVector<QVariant>& values, bool keyOnly) const
{
    if (keyOnly && m_keyed)
        return keyCondition(values);
    QStringList parts;
    for (int i = 0; i < m_columns.size(); ++i)
        parts << condition(m_columns[i].name, values.value(i));
    return parts.join(QStringLiteral(" AND "));
}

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

int WriteCheck::writeAt(const Change& change)
{
    return change.kind == ChangeKind::Modified ? 1 : 0;
}

QStringList WriteCheck::statements(const Change& change, bool keyOnly) const
{
    const QString where = QStringLiteral(" WHERE ");
    const QString select = QStringLiteral("SELECT * FROM ") + m_table + where;
    switch (change.kind) {
    case ChangeKind::Inserted: {
        QStringList names, values, sentValues;
        for (const int i : sentColumns(change)) {
            names << quotedName(m_columns[i].name);
            values << DbConnection::literal(change.current.value(i));
            sentValues << storedCondition(m_columns[i], change.current.value(i));
        }
        // Without a key the row is looked for by the values we sent.
        const QString stored =
            m_keyed ? keyCondition(change.current) : sentValues.join(QStringLiteral(" AND "));
        return {QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(m_table, names.join(QLatin1Char(',')), values.join(QLatin1Char(','))),
                QStringLiteral("SHOW WARNINGS"), select + stored};
    }
    case ChangeKind::Modified: {
        QStringList sets;
        for (const int i : sentColumns(change))
            sets << quotedName(m_columns[i].name) + QStringLiteral(" = ") +
                        DbConnection::literal(change.current.value(i));
        if (sets.isEmpty()) // nothing to change: the statement only has to find the row
            sets << quotedName(m_columns.first().name) + QStringLiteral(" = ") +
                        quotedName(m_columns.first().name);
        const QString found = rowCondition(change.original, keyOnly);
        QStringList list{select + found,
                         QStringLiteral("UPDATE ") + m_table + QStringLiteral(" SET ") +
                             sets.join(QStringLiteral(", ")) + where + found,
                         QStringLiteral("SHOW WARNINGS")};
        if (m_keyed)
            list << select + keyCondition(change.current);
        return list;
    }
    case ChangeKind::Deleted:
        return {QStringLiteral("DELETE FROM ") + m_table + where +
                rowCondition(change.original, keyOnly)};
    }
    return {};
}

bool WriteCheck::refusedBeforeSending(const Change& change, FailedChange& failure) const
{
    for (const int i : sentColumns(change)) {
        const QString why = valueRefusal(m_columns[i], change.current.value(i));
        if (why.isEmpty())
            continue;
        failure.reason = why;
        failure.code = 0;
        failure.column = m_columns[i].name;
        failure.value = change.current.value(i);
        failure.permanent = true;
        note(change, failure);
        return true;
    }
    return false;
}

// A value that did not reach the table as given goes to the daily log as exactly that.
void WriteCheck::note(const Change& change, const FailedChange& failure) const
{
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
    const Error explained = explainedError(e, statement);
    failure.reason = explained.text();
    failure.code = explained.code();
    failure.column = columnNamedIn(e.text());
    const int at = columnAt(m_columns, failure.column);
    failure.value = at >= 0 ? change.current.value(at) : QVariant();
    failure.permanent = isValueRefusal(e.code());
    if (e.code() == NoDefault)
        failure.reason += QStringLiteral("\rตาราง %1 มีคอลัมน์ที่ต้องมีค่าแต่ไม่มีค่าเริ่มต้น "
                                         "โปรแกรมนี้ไม่ได้ส่งค่าของคอลัมน์นั้น กรุณาแจ้งผู้ดูแลระบบ (IT) "
                                         "ให้กำหนดค่าเริ่มต้น")
                              .arg(m_table);
}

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

// The row goes (a new one) or gets back the values it had just before our write (an edited
// one), found by every value it holds now: a row that is not exactly the one we read back is
// never touched.
DataPacket WriteCheck::locate(DbConnection& db, const Change& change,
                              const QVector<int>& warned) const
{
    QStringList parts;
    for (const int i : sentColumns(change))
        if (!m_columns[i].primaryKey && !warned.contains(i) &&
            m_columns[i].type != FieldType::Float)
            parts << storedCondition(m_columns[i], change.current.value(i));
    if (parts.isEmpty())
        return DataPacket();
    try {
        return db.query(QStringLiteral("SELECT * FROM ") + m_table + QStringLiteral(" WHERE ") +
                        parts.join(QStringLiteral(" AND ")) + QStringLiteral(" LIMIT 2"));
    } catch (const ConnectionError&) {
        throw;
    } catch (const Error&) {
        return DataPacket(); // then what is under our key is said
    }
}

bool WriteCheck::takeBack(DbConnection& db, const Change& change, const DataPacket& stored,
                          const DataPacket* before) const
{
    QStringList now;
    const QVector<QVariant> values = rowAsColumns(m_columns, stored, 0);
    for (int i = 0; i < m_columns.size(); ++i) {
        // A float read back as text need not compare equal to what is stored; the key and the
        // other values name the row.
        if (m_columns[i].type == FieldType::Float)
            continue;
        now << condition(m_columns[i].name, values[i]);
    }
    const QString where = QStringLiteral(" WHERE ") + now.join(QStringLiteral(" AND "));
    QString statement;
    if (change.kind == ChangeKind::Inserted) {
        statement = QStringLiteral("DELETE FROM ") + m_table + where;
    } else {
        if (!before || before->rows.size() != 1)
            return false;
        const QVector<QVariant> earlier = rowAsColumns(m_columns, *before, 0);
        QStringList sets;
        for (const int i : sentColumns(change))
            sets << quotedName(m_columns[i].name) + QStringLiteral(" = ") +
                        DbConnection::literal(earlier[i]);
        statement = QStringLiteral("UPDATE ") + m_table + QStringLiteral(" SET ") +
                    sets.join(QStringLiteral(", ")) + where;
    }
    try {
        return db.execute(statement + QStringLiteral(" LIMIT 1")) == 1;
    } catch (const ConnectionError&) {
        throw;
    } catch (const Error&) {
        return false; // a trigger that refuses, no DELETE right, ...: the row stays, and is told
    }
}

WriteCheck::Outcome WriteCheck::judge(DbConnection& db, const Change& change,
                                      const QVector<StatementResult>& answers, bool goneIsDone,
                                      FailedChange& failure) const
{
    const int w = writeAt(change);
    const quint64 rows = answers.value(w).affected;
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
    const QVector<int> sent = sentColumns(change);
    QVector<int> warned;
    QString warning;
    if (w + 1 < answers.size())
        for (const ServerWarning& sw : DbConnection::warningsIn(answers[w + 1].packet)) {
            const int at = columnAt(m_columns, columnNamedIn(sw.message));
            if (sw.code == NoDefault || at < 0 || !sent.contains(at) || warned.contains(at))
                continue;
            if (warned.isEmpty()) {
                failure.code = sw.code;
                warning = sw.message;
            }
            warned << at;
        }
    const DataPacket* stored = w + 2 < answers.size() ? &answers[w + 2].packet : nullptr;
    const DataPacket* before = w > 0 ? &answers[0].packet : nullptr;
    if (!stored && warned.isEmpty())
        return Outcome::Written; // nothing said otherwise, and nothing to read it in
    // Without a key the row was read back by our values: there as given.
    if (stored && !m_keyed && !stored->rows.isEmpty() && warned.isEmpty())
        return Outcome::Written;

    // What the table holds for the row: the row under our key.
    const auto isWarned = [&](const StoredValue& v) {
        return std::any_of(warned.begin(), warned.end(),
                           [&](int at) { return m_columns[at].name == v.column; });
    };
    const DataPacket* holder = stored && m_keyed && stored->rows.size() == 1 ? stored : nullptr;
    QVector<StoredValue> differs;
    if (holder)
        differs = differences(change, *holder, 0);
    if (holder && warned.isEmpty() && differs.isEmpty())
        return Outcome::Written;
    const bool underKey = holder != nullptr;
    // A new row that is not under our key as we sent it (a HIS trigger moved it, or changed a
    // value the server did not warn of): looked for by the values we sent that the server did
    // not say it changed, so that the nurse is told what the table really holds.
    DataPacket located;
    if (change.kind == ChangeKind::Inserted &&
        (!holder || !std::all_of(differs.begin(), differs.end(), isWarned))) {
        located = locate(db, change, warned);
        if (located.rows.size() == 1) {
            holder = &located;
            differs = differences(change, located, 0);
        }
    }
    const bool moved = holder == &located;

    for (const int at : warned)
        if (std::none_of(differs.begin(), differs.end(),
                         [&](const StoredValue& v) { return v.column == m_columns[at].name; }))
            differs << StoredValue{m_columns[at].name, change.current.value(at),
                                   holder ? rowAsColumns(m_columns, *holder, 0)[at] : QVariant()};
    failure.stored = differs;
    if (!differs.isEmpty()) {
        failure.column = differs.first().column;
        failure.value = differs.first().given;
    }
    failure.permanent = true;

    // Ours beyond doubt: the row under our key holds every value we sent, apart from those the
    // server says it changed. Only then is it taken back.
    const bool ours = underKey && !moved && !warned.isEmpty() &&
                      std::all_of(differs.begin(), differs.end(), isWarned);
    const bool found = holder != nullptr;
    if (ours && takeBack(db, change, *stored, before)) {
        failure.reason = QStringLiteral("ฐานข้อมูล HIS เก็บเป็นค่าอื่น จึงยกเลิกการบันทึกแถวนี้\r") + warning;
        failure.stored.clear();
        note(change, failure);
        return Outcome::Failed;
    }
    if (!found)
        failure.reason = QStringLiteral("บันทึกแล้ว แต่ไม่พบแถวนี้ในตารางตามค่าที่ส่งไป "
                                        "(ฐานข้อมูล HIS อาจเปลี่ยนเลขหรือค่าของแถว) จึงไม่ได้ยกเลิก");
    else if (!m_keyed)
        failure.reason = QStringLiteral("บันทึกแล้ว แต่ตารางไม่มีคีย์หลัก จึงยกเลิกแถวนี้ไม่ได้");
    else if (ours)
        failure.reason = QStringLiteral("ฐานข้อมูล HIS เก็บเป็นค่าอื่น และยกเลิกไม่ได้");
    else
        failure.reason = QStringLiteral("ฐานข้อมูล HIS เก็บแถวนี้ไม่ตรงกับที่ส่งไป "
                                        "(เช่น trigger ของ HIS เปลี่ยนค่า) จึงไม่ได้ยกเลิก");
    if (!warning.isEmpty())
        failure.reason += QLatin1Char('\r') + warning;
    note(change, failure);
    return Outcome::Altered;
}

void WriteCheck::findStored(DbConnection& db, const QVector<const Change*>& inserted,
                            QVector<quint64>& written, QVector<FailedChange>& altered) const
{
    QStringList rows;
    for (const Change* change : inserted)
        rows << QLatin1Char('(') + keyCondition(change->current) + QLatin1Char(')');
    if (!m_keyed || rows.isEmpty())
        return;
    DataPacket found;
    try {
        found = db.query(QStringLiteral("SELECT * FROM ") + m_table + QStringLiteral(" WHERE ") +
                         rows.join(QStringLiteral(" OR ")));
    } catch (const ConnectionError&) {
        throw;
    } catch (const Error&) {
        return; // then they are written again, and a duplicate key says which were there
    }
    for (const Change* change : inserted) {
        for (int r = 0; r < found.rows.size(); ++r) {
            const QVector<QVariant> values = rowAsColumns(m_columns, found, r);
            bool sameKey = true;
            for (int i = 0; i < m_columns.size() && sameKey; ++i)
                sameKey = !m_columns[i].primaryKey ||
                          sameStoredValue(m_columns[i], change->current.value(i), values[i]);
            if (!sameKey)
                continue;
            const QVector<StoredValue> differs = differences(*change, found, r);
            if (differs.isEmpty()) {
                written << change->id;
            } else {
                FailedChange f;
                f.id = change->id;
                f.kind = change->kind;
                f.row = rowName(*change);
                f.stored = differs;
                f.column = differs.first().column;
                f.value = differs.first().given;
                f.permanent = true;
                f.reason = QStringLiteral("ส่งไปแล้วก่อนการเชื่อมต่อขาด ตารางมีแถวเลขนี้อยู่แล้ว "
                                          "แต่ค่าไม่ตรงกับที่ส่งไป จึงไม่ได้ส่งซ้ำ");
                note(*change, f);
                altered << f;
            }
            break;
        }
    }
}
