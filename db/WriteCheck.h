#pragma once
// Writes one change of a change log and checks what the table holds afterwards. A change's
// statements go out in one round trip (with the rest of a batch): the write, the server's
// warnings, and the row as stored (an edit also reads the row as it was just before). A row is
// taken back only when it is shown to be ours: every value we sent is there, apart from those
// the server says it changed, and the take-back names every value the row holds, never its key
// alone. Whatever the table holds other than what was given is reported with both values.
#include "base/Error.h"
#include "db/ClientDataSet.h"
#include "db/DataPacket.h"
#include "db/DbConnection.h"

#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>

// One column of a written row that the table holds otherwise than given.
struct StoredValue
{
    QString column;
    QVariant given;
    QVariant stored;
};

// A change that was not written as given, with the reason of its last try.
struct FailedChange
{
    quint64 id = 0;
    ChangeKind kind = ChangeKind::Inserted;
    QString reason;
    unsigned int code = 0;  // the server's error or warning number, 0 when it said nothing
    QString row;            // the row by its key, as "pp_special_id 3"
    QString column;         // the column whose value was refused or changed, when known
    QVariant value;         // our value for that column
    bool permanent = false; // the same values can never be written: the row must change
    // Written rows only: each column the table holds otherwise than given.
    QVector<StoredValue> stored;
};

// Why this column cannot hold the value as it is, known before anything is sent: a text longer
// than the column, a date outside every date column's range. Empty when it fits. The text names
// neither the value nor the column (the caller says which).
QString valueRefusal(const Column& column, const QVariant& value);
// Whether a server error or warning number says that a value did not fit its column.
bool isValueRefusal(unsigned int code);

class WriteCheck
{
public:
    enum class Outcome {
        Written,
        Failed,
        Altered, // written, but the table holds it otherwise than given and it stays so
    };

    WriteCheck(QString table, QVector<Column> columns);

    const QString& table() const { return m_table; }

    // The first value of the change that cannot fit its column, told before anything is sent;
    // the failure says which (and goes to the daily log).
    bool refusedBeforeSending(const Change& change, FailedChange& failure) const;
    // The change's statements, in order. keyOnly: an edited or deleted row is found by its key
    // (else by all its original values, or by every column when the table has no key).
    QStringList statements(const Change& change, bool keyOnly) const;
    // Where the write stands among the statements.
    static int writeAt(const Change& change);
    // Judges the server's answers to the change's statements (fewer than all of them when the
    // batch ended early). goneIsDone: a deletion found by key that hits no row is done, since
    // another workstation deleted the row first. May take the write back (a round trip of its
    // own, only when the server changed one of our values).
    Outcome judge(DbConnection& db, const Change& change,
                  const QVector<StatementResult>& answers, bool goneIsDone,
                  FailedChange& failure) const;
    // The change's write that the server refused: why, and whether trying again can help.
    void refused(const Error& e, const QString& statement, const Change& change,
                 FailedChange& failure) const;
    // Inserted changes whose earlier write may have reached the table (its reply was lost): one
    // read finds those the table holds under their key. Written (as given) go to `written`,
    // those held otherwise to `altered`; the rest were not stored.
    void findStored(DbConnection& db, const QVector<const Change*>& inserted,
                    QVector<quint64>& written, QVector<FailedChange>& altered) const;

    // "pp_special_id 3": the row by its key columns, as a person can look it up.
    QString rowName(const Change& change) const;
    bool keyed() const { return m_keyed; }

private:
    QVector<int> sentColumns(const Change& change) const;
    QString keyCondition(const QVector<QVariant>& values) const;
    QString rowCondition(const QVector<QVariant>& values, bool keyOnly) const;
    // Each sent column whose stored value is not the one given.
    QVector<StoredValue> differences(const Change& change, const DataPacket& stored,
                                     int row) const;
    // A new row as the table holds it, found by the values we sent that the server did not say
    // it changed (its key left out): at most two rows, so that one can be told from several.
    DataPacket locate(DbConnection& db, const Change& change, const QVector<int>& warned) const;
    bool takeBack(DbConnection& db, const Change& change, const DataPacket& stored,
                  const DataPacket* before) const;
    void note(const Change& change, const FailedChange& failure) const;

    QString m_table;
    QVector<Column> m_columns;
    bool m_keyed = false;
};
