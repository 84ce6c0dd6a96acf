/*
 * Turns a client-library result set into a DataPacket. Each field's metadata becomes a Column: the
 * program's type, the byte length, the character length for text, the key, unsigned and timestamp
 * flags, the integer width and the decimals. Then every row is fetched and each value is converted
 * from what the server sent. The columns are built before any row because toValue reads each
 * column's type and unsignedness. Bit fields are tracked in a separate list.
 */
#include "db/ResultPacket.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <mysql.h>

namespace {

// Unsigned integers move to the next wider type when their range outgrows the signed one. An
// unsigned SMALLINT reaches 65535, past Integer16, and an unsigned INT reaches 4294967295, past
// Integer32. Any type not listed is read as Text.
FieldType fieldType(const MYSQL_FIELD& f)
{
    const bool isUnsigned = f.flags & UNSIGNED_FLAG;
    switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_YEAR:
        return FieldType::Integer16;
    case MYSQL_TYPE_SHORT:
        return isUnsigned ? FieldType::Integer32 : FieldType::Integer16;
    case MYSQL_TYPE_INT24:
        return FieldType::Integer32;
    case MYSQL_TYPE_LONG:
        return isUnsigned ? FieldType::Integer64 : FieldType::Integer32;
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_BIT:
        return FieldType::Integer64;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return FieldType::Decimal;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        return FieldType::Float;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return FieldType::Date;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return FieldType::DateTime;
    case MYSQL_TYPE_TIME:
        return FieldType::Time;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
        // String and blob types split on the field's character set number: 63 keeps the bytes as
        // Blob, and any other is decoded as Text.
        return f.charsetnr == 63 ? FieldType::Blob : FieldType::Text;
    default:
        return FieldType::Text;
    }
}

QVariant toValue(const Column& column, bool bitField, const char* data, unsigned long length)
{
    // A null pointer is how the client library gives an SQL NULL.
    if (!data)
        return sqlNull();
    // Wraps the row's buffer without copying; Blob below makes its own copy, because these bytes
    // still belong to the result.
    const QByteArray bytes = QByteArray::fromRawData(data, int(length));
    switch (column.type) {
    case FieldType::Integer16:
    case FieldType::Integer32:
        return bytes.toInt();
    case FieldType::Integer64:
        // Example: the two bytes 0x01 0x02 give 0x0102, that is 258.
        if (bitField) { // sent as its bytes, most significant first
            quint64 bits = 0;
            for (const char byte : bytes)
                bits = (bits << 8) | quint8(byte);
            return QVariant(bits);
        }
        return column.isUnsigned ? QVariant(bytes.toULongLong()) : QVariant(bytes.toLongLong());
    case FieldType::Float:
        return bytes.toDouble();
    case FieldType::Date: {
        const QDate d = QDate::fromString(QString::fromLatin1(bytes), QStringLiteral("yyyy-MM-dd"));
        return d.isValid() ? QVariant(d) : QVariant(QString::fromLatin1(bytes));
    }
    case FieldType::DateTime: {
        const QString text = QString::fromLatin1(bytes);
        QDateTime dt = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            return text; // a zero date stays the text the server sent
        // A time to the millisecond is a date-time; a finer one (DATETIME(6)) stays the text
        // the server sent, so that it names the value exactly when it is sent back.
        const QString fraction = text.mid(20);
        // Example: a fraction of 5 becomes 500 ms, 123000 becomes 123 ms, and 123400 keeps the
        // text.
        if (fraction.size() > 3 && fraction.mid(3).count(QLatin1Char('0')) != fraction.size() - 3)
            return text;
        if (!fraction.isEmpty())
            dt = dt.addMSecs(fraction.left(3).leftJustified(3, QLatin1Char('0')).toInt());
        return dt;
    }
    case FieldType::Blob:
        return QByteArray(data, int(length));
    case FieldType::Decimal:
    case FieldType::Time:
    case FieldType::Text:
        return QString::fromUtf8(bytes);
    }
    return QString::fromUtf8(bytes);
}

// The most characters a text column holds: the server gives its length in bytes of the
// connection's character set, in which it sends the results.
int charLength(const MYSQL_FIELD& f, unsigned int bytesPerChar)
{
    // Example: a length of 200 at 4 bytes per character gives 50. The divisor is at least 1, and
    // the result is capped at the largest int, which 4294967295 bytes at 1 byte per character
    // would pass.
    return int(std::min<unsigned long>(f.length / std::max(bytesPerChar, 1u), 0x7fffffff));
}

int integerBytes(enum_field_types type)
{
    switch (type) {
    case MYSQL_TYPE_TINY:
        return 1;
    case MYSQL_TYPE_SHORT:
        return 2;
    case MYSQL_TYPE_INT24:
        return 3;
    case MYSQL_TYPE_LONG:
        return 4;
    case MYSQL_TYPE_LONGLONG:
        return 8;
    default:
        // Non-integer types, BIT and YEAR among them, give 0.
        return 0;
    }
}

} // namespace

DataPacket packetOf(st_mysql_res* result, unsigned int bytesPerChar)
{
    DataPacket packet;
    const unsigned int count = mysql_num_fields(result);
    const MYSQL_FIELD* fields = mysql_fetch_fields(result);
    // Kept apart because a bit field's value comes as raw bytes, while its Column records only
    // Integer64.
    QVector<bool> isBit(static_cast<qsizetype>(count));
    packet.columns.reserve(int(count));
    for (unsigned int i = 0; i < count; ++i) {
        Column c;
        c.name = QString::fromUtf8(fields[i].name);
        c.type = fieldType(fields[i]);
        c.size = int(fields[i].length);
        if (c.type == FieldType::Text)
            c.charLength = charLength(fields[i], bytesPerChar);
        c.primaryKey = fields[i].flags & PRI_KEY_FLAG;
        c.table = QString::fromUtf8(fields[i].org_table);
        c.isUnsigned = fields[i].flags & UNSIGNED_FLAG;
        c.integerBytes = integerBytes(fields[i].type);
        c.timestamp = fields[i].type == MYSQL_TYPE_TIMESTAMP;
        c.decimals = int(fields[i].decimals);
        isBit[int(i)] = fields[i].type == MYSQL_TYPE_BIT;
        packet.columns.append(c);
    }
    packet.rows.reserve(int(mysql_num_rows(result)));
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        // Lengths come from the library, not from the text, since blob and bit values can hold
        // zero bytes.
        const unsigned long* lengths = mysql_fetch_lengths(result);
        QVector<QVariant> values(static_cast<qsizetype>(count));
        for (unsigned int i = 0; i < count; ++i)
            values[int(i)] = toValue(packet.columns[int(i)], isBit[int(i)], row[i], lengths[i]);
        packet.rows.append(std::move(values));
    }
    return packet;
}
