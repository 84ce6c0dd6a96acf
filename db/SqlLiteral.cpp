/*
 * Turns a value into SQL literal text to be sent as written: NULL for an unset or SQL-null value,
 * bare digits for integers and booleans, full-precision doubles, quoted dates and times, hex for
 * bytes, and for anything else its text, escaped and single-quoted by sqlRawValue. The QString
 * overload goes straight to sqlRawValue, and the QVariant overload ends there for every type it
 * does not handle itself.
 */
#include "db/SqlLiteral.h"

#include "base/Error.h"
#include "db/DataPacket.h"
#include "db/SqlValue.h"

#include <QDate>
#include <QDateTime>
#include <cmath>

QString sqlLiteral(const QString& value)
{
    return sqlRawValue(value);
}

QString sqlLiteral(const QVariant& value)
{
    // An unset value and SQL NULL both become the keyword, never an empty string literal.
    if (isUnset(value) || isSqlNull(value))
        return QStringLiteral("NULL");
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float: {
        // No SQL literal stands for NaN or infinity; "nan" would be read as a column name.
        const double d = value.toDouble();
        if (!std::isfinite(d))
            throw Error(
                QStringLiteral("'%1' is not a number that can be stored").arg(QString::number(d)));
        // Seventeen significant digits read back as the same double, so the literal stores exactly
        // the value held: 0.1 is written as 0.10000000000000001.
        return QString::number(d, 'g', 17);
    }
    case QMetaType::QDate: {
        // Formatted by hand: QDate::toString parses its format at every call.
        const QDate d = value.toDate();
        if (!d.isValid())
            return QStringLiteral("NULL"); // no date, never '0000-00-00' or worse
        return QString::asprintf("'%04d-%02d-%02d'", d.year(), d.month(), d.day());
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return QStringLiteral("NULL");
        const QDate d = dt.date();
        const QTime t = dt.time();
        // Milliseconds are written only when there are some: 12:30:05.250 keeps its ".250", and
        // 12:30:05.000 goes out as 12:30:05.
        if (t.msec())
            return QString::asprintf("'%04d-%02d-%02d %02d:%02d:%02d.%03d'", d.year(), d.month(),
                                     d.day(), t.hour(), t.minute(), t.second(), t.msec());
        return QString::asprintf("'%04d-%02d-%02d %02d:%02d:%02d'", d.year(), d.month(), d.day(),
                                 t.hour(), t.minute(), t.second());
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // An empty array goes as the empty string literal; any other as a hex literal, e.g. the
        // bytes 0x01 0xAB as X'01ab'.
        return bytes.isEmpty() ? QStringLiteral("''")
                               : QStringLiteral("X'%1'").arg(QString::fromLatin1(bytes.toHex()));
    }
    default:
        // Any other type goes as its text, escaped and quoted by the string overload.
        return sqlLiteral(value.toString());
    }
}
