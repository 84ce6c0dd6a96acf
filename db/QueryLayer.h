#pragma once
// Every statement of the program goes through these functions, on the data module's main
// connection. Callers write string literals in double quotes; the layer turns each " into '
// and each ^^ into " before sending. Values from outside go in through sqlValue().
#include "base/Error.h"
#include "db/ClientDataSet.h"
#include "db/DataPacket.h"
#include "db/WriteCheck.h"

#include <QRecursiveMutex>
#include <QSet>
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

struct ApplyResult
{
    int failed = 0;           // changes not written
    QVector<quint64> written; // ids of the changes that were written (for acceptChanges)
    QString firstError;       // the server's text for the first change that failed
    QVector<FailedChange> failures;
    // Written, but the table holds them otherwise than given (and they stay so).
    QVector<FailedChange> altered;
    // Sent when the connection failed, so whether the server stored them is not known.
    QVector<quint64> unconfirmed;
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

// Writes a change log to the table named in the FROM clause of tableSql. A first pass finds
// modified and deleted rows by their primary key; the changes that failed there are tried once
// more against the rows tableSql returns, found by all their original values. Nothing is
// written twice. A deletion whose row another workstation deleted first counts as written.
// Every write is checked against what the table holds afterwards (WriteCheck): a value that
// cannot fit is refused before it is sent, a write whose value the server changed is taken back
// when the row is shown to be ours, and what stays otherwise than given is reported in altered.
// unconfirmed: new rows whose earlier write's reply was lost; one read tells which the table
// holds, and only the others are sent.
// Throws ApplyDeltaError when tableSql itself cannot be run, or the connection fails.
ApplyResult ApplyDelta(TDSDM& dm, const ChangeLog& log, const QString& tableSql,
                       const QSet<quint64>& unconfirmed = {});
