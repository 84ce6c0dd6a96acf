#include "db/Statements.h"

#include <QRegularExpression>
#include <algorithm>

QString ReplaceAllText(const QString& text, const QString& find, const QString& replacement)
{
    if (find.isEmpty())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(find, from); at >= 0; at = text.indexOf(find, from)) {
        out += QStringView(text).mid(from, at - from);
        out += replacement;
        from = at + find.size();
    }
    out += QStringView(text).mid(from);
    return out;
}

QString ConvertQuotes(const QString& text)
{
    return ReplaceAllText(ReplaceAllText(text, QStringLiteral("\""), QStringLiteral("'")),
                          QStringLiteral("^^"), QStringLiteral("\""));
}

QString asciiUpper(QString text)
{
    for (QChar& c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return text;
}

namespace {

// Blanks and control characters off both ends, ASCII letters upper-cased.
QString classifyingText(const QString& sql)
{
    qsizetype begin = 0, end = sql.size();
    while (begin < end && sql.at(begin).unicode() <= ' ')
        ++begin;
    while (end > begin && sql.at(end - 1).unicode() <= ' ')
        --end;
    return asciiUpper(sql.mid(begin, std::min<qsizetype>(end - begin, 16)));
}

} // namespace

bool isCommandText(const QString& sql)
{
    const QString head = classifyingText(sql);
    for (const char* verb : {"UPDATE", "DROP", "CREATE", "ALTER", "DELETE", "INSERT"})
        if (head.startsWith(QLatin1String(verb)))
            return true;
    return false;
}

QRecursiveMutex& queryLock()
{
    static QRecursiveMutex lock;
    return lock;
}

namespace {

// Server error numbers about text that a character set cannot hold.
constexpr unsigned int IllegalMixOfCollations2 = 1267;
constexpr unsigned int IllegalMixOfCollations3 = 1270;
constexpr unsigned int IllegalMixOfCollations = 1271;
constexpr unsigned int IncorrectStringValue = 1366;

// Whether the character set (as the server names it: tis620, latin1, utf8mb3, ...) holds the
// character. Unknown sets are taken to hold ASCII only, so a suspect value is still named.
bool holds(const QString& charset, char32_t c)
{
    if (c < 0x80)
        return true;
    if (charset == QLatin1String("tis620"))
        return c >= 0x0E01 && c <= 0x0E5B;
    if (charset == QLatin1String("latin1"))
        return c <= 0xFF;
    if (charset == QLatin1String("utf8") || charset == QLatin1String("utf8mb3") ||
        charset == QLatin1String("ucs2"))
        return c <= 0xFFFF;
    return charset == QLatin1String("utf8mb4") || charset == QLatin1String("utf16") ||
           charset == QLatin1String("utf32");
}

// The string literals of a statement as sent ('...' with MySQL's escapes), unescaped.
QStringList literalsOf(const QString& sql)
{
    QStringList values;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        if (sql[i] != QLatin1Char('\''))
            continue;
        QString value;
        for (++i; i < sql.size(); ++i) {
            const QChar c = sql[i];
            if (c == QLatin1Char('\\') && i + 1 < sql.size()) {
                value += sql[++i];
            } else if (c == QLatin1Char('\'')) {
                if (i + 1 < sql.size() && sql[i + 1] == QLatin1Char('\'')) {
                    value += c;
                    ++i;
                } else {
                    break;
                }
            } else {
                value += c;
            }
        }
        values << value;
    }
    return values;
}

} // namespace

bool isUnstorableTextError(unsigned int code)
{
    return code == IllegalMixOfCollations2 || code == IllegalMixOfCollations3 ||
           code == IllegalMixOfCollations || code == IncorrectStringValue;
}

Error explainedError(const Error& error, const QString& sentSql)
{
    const unsigned int code = error.code();
    if (!isUnstorableTextError(code))
        return error;
    // "Illegal mix of collations (tis620_thai_ci,IMPLICIT) and (utf8mb4_general_ci,..." names
    // the column's collation first; "Incorrect string value: ... for column" names none.
    static const QRegularExpression collation(QStringLiteral("\\(([a-z0-9]+)_[a-z0-9_]*,"));
    const QRegularExpressionMatch m = collation.match(error.text());
    const QString charset = m.hasMatch() ? m.captured(1) : QString();
    for (const QString& value : literalsOf(sentSql)) {
        const QList<uint> chars = value.toUcs4();
        const bool fits = std::all_of(chars.begin(), chars.end(), [&](uint c) {
            return holds(charset.isEmpty() ? QStringLiteral("ascii") : charset, c);
        });
        if (fits)
            continue;
        const QString where = charset.isEmpty() ? QStringLiteral("ของฐานข้อมูล HIS")
                                                : QStringLiteral("%1 ของฐานข้อมูล HIS").arg(charset);
        return Error(QStringLiteral("%1\rค่า \"%2\" มีอักขระที่ชุดอักขระ %3 เก็บไม่ได้")
                         .arg(error.text(), value, where),
                     code);
    }
    return error;
}

QStringList sentReads(const QStringList& reads)
{
    QStringList texts;
    for (const QString& read : reads) {
        // A write sent ahead would change what the step reads before it.
        if (isCommandText(read))
            throw Error(QStringLiteral("Not a read: ") + read);
        texts << ConvertQuotes(read);
    }
    return texts;
}
