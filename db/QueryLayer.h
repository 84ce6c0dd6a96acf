#pragma once
// Every statement of the program goes through these functions, on the data module's main
// connection. Callers write string literals in double quotes; the layer turns each " into '
// and each ^^ into " before sending. Values from outside go in through sqlValue().
#include "base/Error.h"
#include "db/ClientDataSet.h"
#include "db/DataPacket.h"
#include "db/Statements.h"
#include "db/WriteCheck.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>

class TDSDM;

// Runs a statement; a query's whole result comes back, a command gives an empty packet.
// Lets the message queue run first. Errors reach the caller as Error; one about a value that
// the table's character set cannot hold names the value first.
DataPacket QueryData(TDSDM& dm, const QString& sql);
// The first column of the first row; an invalid QVariant when there is no row, sqlNull() for
// a NULL.
QVariant QueryValue(TDSDM& dm, const QString& sql);
// The same of a packet already read (one answer of a batch).
QVariant firstValue(const DataPacket& packet);
// Statements that do not depend on each other, in one round trip: their results in order (an
// empty packet for a command). Lets the message queue run first. A statement the server refuses
// throws its error as QueryData does (BatchError, with the results before it); the statements
// after it were not run.
QVector<DataPacket> QueryBatch(TDSDM& dm, const QStringList& sqls);

// New rows whose write went out when the connection failed, with the values sent: whether the
// server stored them is not known until a read finds them.
using UnconfirmedRows = QHash<quint64, QVector<QVariant>>;

struct ApplyResult
{
    int failed = 0;           // changes not written
    QVector<quint64> written; // ids of the changes that were written (for acceptChanges)
    QString firstError;       // the server's text for the first change that failed
    QVector<FailedChange> failures;
    // Taken by the server, but the table holds them otherwise than given, or they cannot be
    // shown to be there as given (they stay so: nothing is sent to repair them).
    QVector<FailedChange> altered;
    // Those still unconfirmed: sent now and unanswered, or found stored before and not yet
    // brought to what the nurse has since made of them.
    UnconfirmedRows unconfirmed;
};

// An error outside the row-by-row writing; carries what had been written before it.
class ApplyDeltaError : public Error
{
public:
    ApplyDeltaError(const QString& text, ApplyResult partial)
        : Error(text), result(std::move(partial))
    {
    }
    ApplyResult result;
};

// Writes a change log to the table named in the FROM clause of tableSql. Each change goes out
// with the reads that judge it (WriteCheck), the changes together in as few round trips as the
// server's refusals allow: a value a column cannot hold is refused before it is sent; an edited
// or deleted row is found by its key and all its original values, so that a row changed or
// moved meanwhile is left alone and the change fails; a new row is written as given only by
// proof, and what the table holds otherwise is reported in altered. Nothing is sent to undo or
// repair a write. The changes that failed for a reason that may pass are tried once more, those
// edited or deleted only while the rows tableSql returns still hold them as they were read.
// unconfirmed: new rows whose earlier write's reply was lost; one read tells which the table
// holds as sent, and only the others are sent (an edit or deletion of one the table holds is
// done on that row).
// Throws ApplyDeltaError when tableSql or a read before sending cannot be run, or the
// connection fails.
ApplyResult ApplyDelta(TDSDM& dm, const ChangeLog& log, const QString& tableSql,
                       const UnconfirmedRows& unconfirmed = {});
