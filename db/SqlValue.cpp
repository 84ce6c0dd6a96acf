#include "db/SqlValue.h"

namespace {

enum class Form {
    Raw,       // sent as written
    Converted, // handed to the query layer, which turns " into ' and then ^^ into "
};

QString escaped(const QString& value, Form form)
{
    const bool converted = form == Form::Converted;
    QString out;
    out.reserve(value.size() + 2);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        switch (c.unicode()) {
        case 0:
            out += QLatin1String("\\0");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case 0x1a:
            out += QLatin1String("\\Z");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\'':
            out += converted ? QLatin1String("\"\"") : QLatin1String("''");
            break;
        case '"':
            out += converted ? QLatin1String("^^") : QLatin1String("\"");
            break;
        case '^':
            out += c;
            // Two carets side by side would turn into one double quote: the literal is closed
            // and a new one opened right after, which the server joins into one value.
            if (converted && i + 1 < value.size() &&
                (value.at(i + 1) == QLatin1Char('^') || value.at(i + 1) == QLatin1Char('"')))
                out += QLatin1String("\" \"");
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

QString sqlEscaped(const QString& value)
{
    return escaped(value, Form::Converted);
}

QString sqlValue(const QString& value)
{
    return QLatin1Char('"') + escaped(value, Form::Converted) + QLatin1Char('"');
}

QString sqlRawValue(const QString& value)
{
    return QLatin1Char('\'') + escaped(value, Form::Raw) + QLatin1Char('\'');
}
