/*
 * Keeps a table in memory as rows, each with a stable id, a status, its current values and the
 * values it was loaded with, plus a separate list of deleted rows. setValue() passes every value
 * through convert(), which turns text, numbers and dates into the column's type or throws Error,
 * and which maps blank text and invalid dates to SQL NULL. post() and deleteRow() give a row a log
 * sequence number the first time it changes. changeLog() orders logged rows and deleted rows by
 * that number, and acceptChanges() clears it for rows that were written. reload() saves the
 * pending changes, refills the table from the packet and replays those changes onto the rows that
 * still match.
 */
#include "db/ClientDataSet.h"

#include "base/Error.h"
#include "db/SqlLiteral.h"

#include <QDateTime>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// These are the text forms used both to parse strings for date columns and to write dates into
// text columns.
const QString dateFormat = QStringLiteral("yyyy-MM-dd");
const QString dateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString timeFormat = QStringLiteral("HH:mm:ss");

bool isText(const QVariant& v)
{
    return v.metaType().id() == QMetaType::QString;
}

// A blank text in a numeric or date column stands for "no value", which the database keeps as
// NULL.
bool isBlankText(const QVariant& v)
{
    return isText(v) && v.toString().trimmed().isEmpty();
}

bool isInvalidDate(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return !v.toDate().isValid();
    case QMetaType::QDateTime:
        return !v.toDateTime().isValid();
    case QMetaType::QTime:
        return !v.toTime().isValid();
    default:
        return false;
    }
}

// With wide false, the result must also fit an int: "3000000000" parses as a qlonglong but throws
// for an Integer32 column.
QVariant toInteger(const QVariant& value, bool wide)
{
    bool ok = false;
    qlonglong n = 0;
    switch (value.metaType().id()) {
    case QMetaType::QString:
        n = value.toString().trimmed().toLongLong(&ok);
        break;
    case QMetaType::Double:
    case QMetaType::Float: {
        // A fraction would be lost without a word; refuse it like a text that is no integer.
        const double d = value.toDouble();
        // The 9.2e18 bound keeps the cast below qlonglong's maximum; NaN, infinity and values such
        // as 2.5 all count as invalid.
        ok = std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18;
        n = ok ? qlonglong(d) : 0;
        break;
    }
    default:
        n = value.toLongLong(&ok);
    }
    if (ok && !wide)
        ok = n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max();
    if (!ok)
        throw Error(QStringLiteral("'%1' is not a valid integer value").arg(value.toString()));
    return wide ? QVariant(n) : QVariant(int(n));
}

double toFloat(const QVariant& value)
{
    bool ok = false;
    // Text is trimmed first, so " 1.5 " is accepted; NaN and infinity are refused even when they
    // parse.
    const double d = isText(value) ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        throw Error(
            QStringLiteral("'%1' is not a valid floating point value").arg(value.toString()));
    return d;
}

QDateTime toDateTime(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QDate:
        return value.toDate().startOfDay();
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        // Three forms are tried in turn: date with time, date alone (taken at the start of the
        // day), then ISO with milliseconds.
        QDateTime dt = QDateTime::fromString(text, dateTimeFormat);
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(text, dateFormat);
            if (d.isValid())
                dt = d.startOfDay();
        }
        if (!dt.isValid())
            dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (dt.isValid())
            return dt;
        break;
    }
    default:
        break;
    }
    throw Error(QStringLiteral("'%1' is not a valid date and time").arg(value.toString()));
}

QString toText(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate().toString(dateFormat);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(dateTimeFormat);
    case QMetaType::QTime:
        return value.toTime().toString(timeFormat);
    case QMetaType::QByteArray:
        // Bytes are read as UTF-8, matching how a Blob column stores text.
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

// The value as the column holds it. NULL and "not set" pass unchanged.
QVariant convert(const Column& column, const QVariant& value)
{
    if (isUnset(value) || isSqlNull(value))
        return value;
    // Text and Blob are handled before the blank check, so a blank text stays an empty string in
    // them instead of becoming NULL.
    switch (column.type) {
    case FieldType::Text:
        return toText(value);
    case FieldType::Blob:
        return isText(value) ? value.toString().toUtf8() : value.toByteArray();
    default:
        break;
    }
    // Likewise an invalid date or time (an empty date box): no value, never a made-up one.
    if (isBlankText(value) || isInvalidDate(value))
        return sqlNull();
    switch (column.type) {
    case FieldType::Integer16:
    case FieldType::Integer32:
        return toInteger(value, false);
    case FieldType::Integer64:
        return toInteger(value, true);
    case FieldType::Float:
        return toFloat(value);
    case FieldType::Decimal:
        // Kept as text so that no digit is lost; checked as a number all the same.
        toFloat(value);
        return value.toString().trimmed();
    case FieldType::Date:
        return toDateTime(value).date();
    case FieldType::DateTime:
        return toDateTime(value);
    case FieldType::Time:
        // From a date-time only the time part is kept, as HH:mm:ss text.
        if (value.metaType().id() == QMetaType::QDateTime)
            return value.toDateTime().time().toString(timeFormat);
        return toText(value);
    case FieldType::Text:
    case FieldType::Blob:
        break;
    }
    return value;
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    // Unset matches only unset and NULL matches only NULL, so neither is mistaken for an empty
    // value that QVariant would compare equal.
    if (isUnset(a) || isUnset(b))
        return isUnset(a) && isUnset(b);
    if (isSqlNull(a) || isSqlNull(b))
        return isSqlNull(a) && isSqlNull(b);
    return a == b;
}

bool sameValues(const QVector<QVariant>& a, const QVector<QVariant>& b)
{
    // Vectors of different length count as different.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameValue);
}

} // namespace

ClientDataSet::ClientDataSet(QObject* parent) : QObject(parent) {}

void ClientDataSet::load(const DataPacket& packet)
{
    // Views are warned before fill() throws the old rows away.
    emit aboutToReset();
    fill(packet);
    m_current = m_rows.isEmpty() ? -1 : 0;
    endReset(DataSetState::Browse);
}

void ClientDataSet::fill(const DataPacket& packet)
{
    m_columns = packet.columns;
    m_rows.clear();
    m_rows.reserve(packet.rows.size());
    for (const QVector<QVariant>& values : packet.rows) {
        Row row;
        // Ids keep counting across loads, so an id is never reused within one data set.
        row.id = m_nextId++;
        row.values = values;
        // Each row is padded or cut to the column count, so values[c] exists for every column c.
        row.values.resize(m_columns.size());
        row.original = row.values;
        m_rows.append(row);
    }
    m_deleted.clear();
    m_editBackup.clear();
}

QVector<quint64> ClientDataSet::reload(const DataPacket& packet)
{
    // Posting first turns an open edit or insert into a logged change that can be carried over.
    post();
    struct Pending
    {
        quint64 logSeq = 0;
        quint64 id = 0;
        RowStatus status = RowStatus::Inserted; // Modified, or Unchanged for a deleted row
        QVector<QVariant> values;
        QVector<QVariant> original;
    };
    QVector<Pending> pending;
    for (const Row& row : std::as_const(m_rows))
        if (row.logSeq != 0)
            pending << Pending{row.logSeq, row.id, row.status, row.values, row.original};
    for (const DeletedRow& row : std::as_const(m_deleted))
        pending << Pending{row.logSeq, row.id, RowStatus::Unchanged, {}, row.original};
    // Sorted so the changes are replayed in log order, and an earlier change claims its matching
    // row first.
    std::sort(pending.begin(), pending.end(),
              [](const Pending& a, const Pending& b) { return a.logSeq < b.logSeq; });
    const int current = m_current;

    emit aboutToReset();
    fill(packet);
    // A value never set (a row inserted here and not read since) names nothing.
    const auto sameRow = [this](const QVector<QVariant>& loaded,
                                const QVector<QVariant>& original) {
        for (int c = 0; c < m_columns.size(); ++c)
            if (!isUnset(original.value(c)) &&
                sqlLiteral(loaded.value(c)) != sqlLiteral(original.value(c)))
                return false;
        return true;
    };
    QVector<quint64> dropped;
    for (Pending& p : pending) {
        p.values.resize(m_columns.size());
        // A new row is appended as it was, keeping its id and logSeq; it has no original values to
        // match.
        if (p.status == RowStatus::Inserted) {
            Row row;
            row.id = p.id;
            row.status = RowStatus::Inserted;
            row.logSeq = p.logSeq;
            row.values = p.values;
            m_rows.append(row);
            continue;
        }
        const auto found = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& row) {
            // Only a row that is not yet claimed (logSeq 0) can take a change, so two saved
            // changes never land on the same reloaded row.
            return row.logSeq == 0 && sameRow(row.values, p.original);
        });
        if (found == m_rows.end()) {
            // The row changed in the database since it was read, so the edit or deletion cannot be
            // placed and its id is reported.
            dropped << p.id;
            continue;
        }
        if (p.status == RowStatus::Unchanged) { // deleted
            m_deleted.append(DeletedRow{p.id, p.logSeq, found->original});
            m_rows.erase(found);
            continue;
        }
        found->id = p.id;
        found->status = RowStatus::Modified;
        found->logSeq = p.logSeq;
        found->values = p.values;
    }
    // The old position is kept when it still exists: current 7 with 5 rows left becomes 4.
    m_current = m_rows.isEmpty() ? -1 : std::clamp(current, 0, int(m_rows.size()) - 1);
    endReset(DataSetState::Browse);
    return dropped;
}

// The end of a load or close: the new state and the signals a view needs after a reset.
void ClientDataSet::endReset(DataSetState state)
{
    const DataSetState before = m_state;
    m_state = state;
    emit reset();
    // stateChanged is sent only on a real change, but currentRowChanged always goes out so views
    // pick up the new row.
    if (before != m_state)
        emit stateChanged(m_state);
    emit currentRowChanged(m_current);
}

void ClientDataSet::close()
{
    emit aboutToReset();
    m_columns.clear();
    m_rows.clear();
    m_deleted.clear();
    m_editBackup.clear();
    m_current = -1;
    endReset(DataSetState::Inactive);
}

int ClientDataSet::fieldIndex(const QString& name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int ClientDataSet::rowCount() const
{
    return m_rows.size();
}

void ClientDataSet::setRecNo(int row)
{
    requireActive();
    // The range is checked before post(), so a bad row number throws with any open edit still
    // open.
    if (row < 0 || row >= m_rows.size())
        throw Error(QStringLiteral("Row %1 does not exist").arg(row));
    post();
    setCurrent(row);
}

QVariant ClientDataSet::value(const QString& field) const
{
    const int column = requireField(field);
    requireCurrentRow();
    return m_rows[m_current].values[column];
}

QVariant ClientDataSet::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size())
        throw Error(QStringLiteral("Row %1 does not exist").arg(row));
    if (column < 0 || column >= m_columns.size())
        throw Error(QStringLiteral("Field number %1 does not exist").arg(column));
    // Raw access by position; the current row and the state play no part.
    return m_rows[row].values[column];
}

void ClientDataSet::setValue(const QString& field, const QVariant& value)
{
    setValue(requireField(field), value);
}

void ClientDataSet::setValue(int column, const QVariant& value)
{
    if (column < 0 || column >= m_columns.size())
        throw Error(QStringLiteral("Field number %1 does not exist").arg(column));
    // Edit and Insert are only reached with a current row, so m_current is valid here; a
    // conversion that throws leaves the old value in place.
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw Error(QStringLiteral("Dataset not in edit or insert mode"));
    m_rows[m_current].values[column] = convert(m_columns[column], value);
    emit rowChanged(m_current);
}

void ClientDataSet::insert()
{
    requireActive();
    post();
    // With no current row, the new row goes at the end, which is position 0 for an empty table.
    addRow(m_current < 0 ? m_rows.size() : m_current);
}

void ClientDataSet::append()
{
    requireActive();
    post();
    addRow(m_rows.size());
}

void ClientDataSet::edit()
{
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    requireActive();
    requireCurrentRow();
    // The backup serves cancel() and lets changeLog() and acceptChanges() see the values as last
    // posted.
    m_editBackup = m_rows[m_current].values;
    setState(DataSetState::Edit);
}

void ClientDataSet::post()
{
    if (m_state == DataSetState::Insert) {
        // An insert gets its place in the log only when posted, so a cancelled insert takes no
        // sequence number.
        m_rows[m_current].logSeq = m_nextSeq++;
    } else if (m_state == DataSetState::Edit) {
        Row& row = m_rows[m_current];
        if (row.status != RowStatus::Inserted) {
            // An edit that brings every value back to the original takes the row out of the log;
            // an inserted row keeps its status and logSeq.
            if (sameValues(row.values, row.original)) {
                row.status = RowStatus::Unchanged;
                row.logSeq = 0;
            } else {
                row.status = RowStatus::Modified;
                if (row.logSeq == 0)
                    row.logSeq = m_nextSeq++;
            }
        }
        m_editBackup.clear();
    } else {
        return;
    }
    setState(DataSetState::Browse);
}

void ClientDataSet::cancel()
{
    if (m_state == DataSetState::Insert) {
        // The row being inserted is dropped, and the row that took its place becomes current.
        removeRow(m_current);
        setState(DataSetState::Browse);
    } else if (m_state == DataSetState::Edit) {
        m_rows[m_current].values = m_editBackup;
        m_editBackup.clear();
        setState(DataSetState::Browse);
        emit rowChanged(m_current);
    }
}

void ClientDataSet::deleteRow()
{
    requireActive();
    requireCurrentRow();
    // Deleting a row that was never posted only takes back its insert.
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    // An open edit is undone first, so the log keeps the original values rather than the edited
    // ones.
    cancel();
    const Row& row = m_rows[m_current];
    if (row.status != RowStatus::Inserted)
        m_deleted.append({row.id, row.logSeq != 0 ? row.logSeq : m_nextSeq++, row.original});
    removeRow(m_current);
}

int ClientDataSet::rowOfId(quint64 id) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id)
            return i;
    return -1;
}

int ClientDataSet::changeCount() const
{
    const auto logged =
        std::count_if(m_rows.begin(), m_rows.end(), [](const Row& row) { return row.logSeq != 0; });
    return int(logged) + m_deleted.size();
}

ChangeLog ClientDataSet::changeLog() const
{
    QVector<std::pair<quint64, Change>> entries;
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row& row = m_rows[i];
        if (row.logSeq == 0)
            continue;
        Change change;
        change.id = row.id;
        // postedValues() keeps an edit that is still open out of the log.
        change.current = postedValues(i);
        if (row.status == RowStatus::Modified) {
            // A Change defaults to Inserted, with no original values.
            change.kind = ChangeKind::Modified;
            change.original = row.original;
        }
        entries.append({row.logSeq, change});
    }
    for (const DeletedRow& row : m_deleted)
        entries.append({row.logSeq, Change{row.id, ChangeKind::Deleted, row.original, {}}});
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    ChangeLog log;
    log.columns = m_columns;
    log.changes.reserve(entries.size());
    for (const auto& entry : entries)
        log.changes.append(entry.second);
    return log;
}

void ClientDataSet::acceptChanges(const QVector<quint64>& ids)
{
    const QSet<quint64> accepted(ids.begin(), ids.end());
    for (int i = 0; i < m_rows.size(); ++i) {
        Row& row = m_rows[i];
        // Ids that are not in the log are ignored.
        if (row.logSeq == 0 || !accepted.contains(row.id))
            continue;
        // A row still being edited takes its values from before edit() and stays in Edit.
        row.original = postedValues(i);
        row.status = RowStatus::Unchanged;
        row.logSeq = 0;
    }
    m_deleted.erase(
        std::remove_if(m_deleted.begin(), m_deleted.end(),
                       [&](const DeletedRow& row) { return accepted.contains(row.id); }),
        m_deleted.end());
}

void ClientDataSet::requireActive() const
{
    if (m_state == DataSetState::Inactive)
        throw Error(QStringLiteral("Dataset is not open"));
}

void ClientDataSet::requireCurrentRow() const
{
    if (m_current < 0)
        throw Error(QStringLiteral("Dataset has no current row"));
}

int ClientDataSet::requireField(const QString& field) const
{
    const int column = fieldIndex(field);
    if (column < 0)
        throw Error(QStringLiteral("Field '%1' not found").arg(field));
    return column;
}

void ClientDataSet::setState(DataSetState state)
{
    // Signals only on a real change of state; setCurrent below does the same.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void ClientDataSet::setCurrent(int row)
{
    if (m_current == row)
        return;
    m_current = row;
    emit currentRowChanged(row);
}

void ClientDataSet::addRow(int position)
{
    Row row;
    row.id = m_nextId++;
    row.status = RowStatus::Inserted;
    row.values.resize(m_columns.size());
    emit rowAboutToBeInserted(position);
    m_rows.insert(position, row);
    // m_current is set directly, not through setCurrent(), so currentRowChanged goes out after
    // rowInserted even when the index is unchanged.
    m_current = position;
    emit rowInserted(position);
    emit currentRowChanged(position);
    // The state changes last, after the row and the current index are in place.
    setState(DataSetState::Insert);
}

void ClientDataSet::removeRow(int row)
{
    emit rowAboutToBeRemoved(row);
    m_rows.remove(row);
    // The row that took its place, or the last one, becomes current.
    m_current = std::min(row, int(m_rows.size()) - 1);
    emit rowRemoved(row);
    emit currentRowChanged(m_current);
}

const QVector<QVariant>& ClientDataSet::postedValues(int row) const
{
    if (row == m_current && m_state == DataSetState::Edit)
        return m_editBackup;
    return m_rows[row].values;
}
