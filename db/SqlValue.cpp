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

// What a backslash escape of the default sql_mode stands for inside a literal.
QString unescaped(QChar c)
{
    switch (c.unicode()) {
    case '0':
        return QString(QChar(0));
    case 'b':
        return QStringLiteral("\b");
    case 'n':
        return QStringLiteral("\n");
    case 'r':
        return QStringLiteral("\r");
    case 't':
        return QStringLiteral("\t");
    case 'Z':
        return QString(QChar(0x1a));
    case '%':
    case '_':
        return QLatin1Char('\\') + c; // kept for LIKE patterns
    default:
        return QString(c);
    }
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

QString forNoBackslashEscapes(const QString& sql)
{
    if (!sql.contains(QLatin1Char('\\')))
        return sql;
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto copyUntil = [&](qsizetype end) {
        out += QStringView(sql).mid(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            out += c;
            ++i;
            while (i < n) {
                const QChar d = sql.at(i);
                if (d == QLatin1Char('\\') && i + 1 < n) {
                    const QString meant = unescaped(sql.at(i + 1));
                    out += meant == QString(c) ? QString(2, c) : meant;
                    i += 2;
                } else if (d == c && i + 1 < n && sql.at(i + 1) == c) {
                    out += c;
                    out += c;
                    i += 2;
                } else {
                    out += d;
                    ++i;
                    if (d == c)
                        break;
                }
            }
        } else if (c == QLatin1Char('`')) {
            const qsizetype end = sql.indexOf(QLatin1Char('`'), i + 1);
            copyUntil(end < 0 ? n : end + 1);
        } else if (c == QLatin1Char('#') ||
                   (c == QLatin1Char('-') && sql.mid(i, 2) == QLatin1String("--") &&
                    (i + 2 >= n || sql.at(i + 2).unicode() <= ' '))) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            copyUntil(end < 0 ? n : end + 1);
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            copyUntil(end < 0 ? n : end + 2);
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}
