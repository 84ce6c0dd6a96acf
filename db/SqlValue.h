#pragma once
// The one way an outside value (HN, login, computer name, code, id) goes into SQL text. A quote,
// a backslash or "^^" inside the value reaches the server as part of the value and cannot end
// its literal, whether or not the session runs with NO_BACKSLASH_ESCAPES. An ordinary value
// comes out exactly as plain concatenation would give it, so the statement texts stay as the
// HIS knows them.
//
// A quote is written doubled, which every sql_mode reads alike. A backslash is written as the
// escape our sessions read (two backslashes): DbConnection takes NO_BACKSLASH_ESCAPES out of
// each session's sql_mode and sends nothing on a session that has it.

#include <QString>

// For SQL handed to the query layer (which turns " into ' and ^^ into "): the value between
// double quotes, e.g. sqlValue("1234") == "\"1234\"".
QString sqlValue(const QString& value);
// The same without the surrounding quotes, for texts that quote the value themselves.
QString sqlEscaped(const QString& value);
// For SQL sent as written, without quote conversion: the value between single quotes.
QString sqlRawValue(const QString& value);
