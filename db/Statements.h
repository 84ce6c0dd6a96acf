#pragma once
// Statement texts as the program writes them, and what is said of them: callers write string
// literals in double quotes, and each " becomes ' and each ^^ becomes " before sending; whether a
// text is a command; the error a user sees for a value a table's character set cannot hold; the
// lock around every round trip on the main connection.
#include "base/Error.h"

#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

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

// The error as it reaches the user: for a value that the character set of the table cannot hold
// ("Illegal mix of collations", "Incorrect string value"), a line naming that value of the
// statement follows the server's text. Any other error is returned as it is.
Error explainedError(const Error& error, const QString& sentSql);
// Whether a server error number says that text does not fit a character set.
bool isUnstorableTextError(unsigned int code);

// The reads as they are sent (quotes converted); throws Error for a text that is not a read: a
// write sent ahead would change what the step reads before it.
QStringList sentReads(const QStringList& reads);
