#pragma once
// Literals of any value, for statements the program builds itself (the writes of a change log,
// the reads that check them): sent as written, without the query layer's quote conversion.
#include <QString>
#include <QVariant>

// A string literal, quotes included (sqlRawValue).
QString sqlLiteral(const QString& value);
// A literal for any value of a packet: NULL, a number, a date, a text. Throws Error for a number
// no literal stands for (NaN, infinity).
QString sqlLiteral(const QVariant& value);
