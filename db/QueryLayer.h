#pragma once
// Every statement of the program goes through these functions, on the data module's main
// connection. Callers write string literals in double quotes; the layer turns each " into '
// and each ^^ into " before sending. Values from outside go in through sqlValue().
#include "base/Error.h"
#include "db/ClientDataSet.h"
#include "db/DataPacket.h"

#include <QRecursiveMutex>
#include <QString>
#include <QVariant>
#include <QVector>

class TDSDM;

// Replaces every occurrence of find, left to right, without scanning a replacement again.
QString ReplaceAllText(const QString& text, const QString& find, const QString& replacement);
// " becomes ', then ^^ becomes ".
QString ConvertQuotes(const QString& text);
// The text with a to z upper-cased and every other character as it is, as the server's
// case-blind comparison of ASCII names sees it.
QString asciiUpper(QString text);
// Whether the text as written starts with UPDATE, DROP, CREATE, ALTER, DELETE or INSERT.
bool isCommandText(const QString& sql);

// The lock around every round trip of QueryData; the owning thread may take it again.
QRecursiveMutex& queryLock();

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

// The error as it reaches the user: for a value that the character set of the table cannot hold
// ("Illegal mix of collations", "Incorrect string value"), a line naming that value of the
// statement follows the server's text. Any other error is returned as it is.
Error explainedError(const Error& error, const QString& sentSql);
// Whether a server error number says that text does not fit a character set.
bool isUnstorableTextError(unsigned int code);

// A change that was not written, with the reason of its last try.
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
};

struct ApplyResult
{
    int failed = 0;           // changes not written
    QVector<quint64> written; // ids of the changes that were written (for acceptChanges)
    QString firstError;       // the server's text for the first change that failed
    QVector<FailedChange> failures;
    // Written, but the server changed one of our values and the change could not be taken back.
    QVector<FailedChange> altered;
    // Sent when the connection failed, so whether the server stored them is not known.
    QVector<quint64> unconfirmed;
};

// Why this column cannot hold the value as it is, known before anything is sent: a text longer
// than the column, a date outside every date column's range. Empty when it fits. The text names
// neither the value nor the column (the caller says which).
QString valueRefusal(const Column& column, const QVariant& value);
// Whether a server error or warning number says that a value did not fit its column.
bool isValueRefusal(unsigned int code);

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

// Writes a change log to the table named in the FROM clause of tableSql. A first pass finds
// modified and deleted rows by their primary key; the changes that failed there are tried once
// more against the rows tableSql returns, found by all their original values. Nothing is
// written twice. A deletion whose row another workstation deleted first counts as written.
// No value is stored other than the one given, whether the server is strict or not: a value
// that cannot fit is refused before it is sent, and a write after which the server warns that it
// changed one of our values is taken back and counts as failed.
// Throws ApplyDeltaError when tableSql itself cannot be run.
ApplyResult ApplyDelta(TDSDM& dm, const ChangeLog& log, const QString& tableSql);
