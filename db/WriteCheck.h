#pragma once
// The statements of one change of a change log, and the judge of what the server answered. It
// never writes: a value a column cannot hold is refused before anything is sent, an edited or
// deleted row is named by its key and every value it had, so that a write can only touch the
// row the nurse saw, and a new row is called ours only by proof: the server's own answer
// (INSERT ... RETURNING), or the row under our key holding every value we sent. Whatever the
// table holds otherwise, or cannot be shown to hold, is reported, never repaired.
#include "base/Error.h"
#include "db/ClientDataSet.h"
#include "db/DataPacket.h"
#include "db/DbConnection.h"

#include <QHash>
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
    bool permanent = false; // the same change can never be written as it is
    bool gone = false;      // an edited row that is no longer in the table
    bool changed = false;   // the row no longer holds the values it had when it was read
    // Written rows only: each column the table holds otherwise than given, as the server said.
    QVector<StoredValue> stored;
};

// Why this column cannot hold the value as it is, known before anything is sent: a text longer
// than the column, a number or date outside the column's range. Empty when it fits. The text
// names neither the value nor the column (the caller says which).
QString valueRefusal(const Column& column, const QVariant& value);
// Whether a server error or warning number says that a value did not fit its column.
bool isValueRefusal(unsigned int code);

class WriteCheck
{
public:
    enum class Outcome {
        Written,
        Failed,
        Altered, // the server took it, but the table holds it otherwise or it cannot be shown
    };

    // returning: the server answers an INSERT with the row it stored.
    WriteCheck(QString table, QVector<Column> columns, bool returning);

    const QString& table() const { return m_table; }

    // For each change, whether a value it would send cannot be stored as given (failure filled,
    // noted in the daily log). Text that a column's character set may not hold is asked of the
    // server: one read of the table's character sets and one of the values, only when such
    // text is sent.
    // skip: changes settled already, which are not looked at.
    QVector<bool> refuseBeforeSending(DbConnection& db, const QVector<Change>& changes,
                                      const QVector<bool>& skip,
                                      QVector<FailedChange>& failures) const;
    // The change's statements, in order: the write, the server's warnings, and the reads that
    // judge() needs, all sent in one round trip.
    QStringList statements(const Change& change) const;
    // Where the write stands among the statements.
    int writeAt(const Change& change) const;
    // Judges the server's answers to the change's statements (fewer than all of them when the
    // batch ended early). Sends nothing.
    Outcome judge(const Change& change, const QVector<StatementResult>& answers,
                  FailedChange& failure) const;
    // The change's write that the server refused: why, and whether trying again can help.
    void refused(const Error& e, const QString& statement, const Change& change,
                 FailedChange& failure) const;
    // New rows sent before whose reply was lost, by the values sent: one read tells which the
    // table holds as sent (under their key, or for a table without one, anywhere). Each found
    // comes back with the row as read; the others were not stored.
    QHash<quint64, QVector<QVariant>>
    findStored(DbConnection& db, const QHash<quint64, QVector<QVariant>>& sent) const;
    // Whether a row of the packet holds every original value of the change that can be compared.
    bool holdsOriginal(const DataPacket& rows, int row, const Change& change) const;

    // "pp_special_id 3": the row by its key columns, as a person can look it up.
    QString rowName(const Change& change) const;

private:
    QVector<int> sentColumns(const Change& change) const;
    QString keyCondition(const QVector<QVariant>& values) const;
    // Every value of the row that can be compared exactly (not FLOAT or DOUBLE).
    QString wholeRowCondition(const QVector<QVariant>& values) const;
    // The values we sent (a new row's), for finding it where the table has no key.
    QString sentCondition(const Change& change) const;
    QString select(const QString& condition) const;
    // Each sent column whose stored value is not the one given.
    QVector<StoredValue> differences(const Change& change, const DataPacket& stored, int row) const;
    // Columns named by the server's warnings among those we sent, and the first warning.
    QVector<int> warnedColumns(const Change& change, const QVector<StatementResult>& answers,
                               int at, ServerWarning& first) const;
    Outcome judgeInsert(const Change& change, const QVector<StatementResult>& answers,
                        FailedChange& failure) const;
    Outcome judgeEdit(const Change& change, const QVector<StatementResult>& answers,
                      FailedChange& failure) const;
    Outcome judgeDelete(const Change& change, const QVector<StatementResult>& answers,
                        FailedChange& failure) const;
    // The server took the write; the row cannot be shown to hold what was given.
    Outcome unproven(const Change& change, const ServerWarning& warning,
                     FailedChange& failure) const;
    // Text that some column's character set cannot hold, by the server's own conversion.
    // Of the changes asked about: (change, column) pairs.
    QVector<std::pair<int, int>> unstorableText(DbConnection& db, const QVector<Change>& changes,
                                                const QVector<bool>& asked) const;
    // An edit or deletion not done because the row no longer holds what it held when read.
    static Outcome changedElsewhere(const QString& notDone, FailedChange& failure);
    void note(const Change& change, const FailedChange& failure) const;

    QString m_table;
    QVector<Column> m_columns;
    bool m_keyed = false;
    bool m_returning = false;
};
