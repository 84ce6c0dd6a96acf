#include "settings/IniFile.h"

#include "base/Error.h"
#include "settings/AnsiCodePage.h"
#include "settings/InPlaceRewrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

namespace {

// Lines are kept as the file's own bytes, so that a rewrite leaves every line it does not
// change exactly as it was, even bytes the code page does not map.
struct Lines
{
    QList<QByteArray> lines;
    bool readable = true;
    QString error; // why the file could not be read
};

Lines readLines(const QString& path)
{
    finishCutRewrite(path);
    Lines result;
    QFile file(path);
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly)) {
        result.readable = false;
        result.error = file.errorString();
        return result;
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.readable = false;
        result.error = file.errorString();
        return result;
    }
    if (content.isEmpty())
        return result;
    result.lines = content.split('\n');
    if (content.endsWith('\n'))
        result.lines.removeLast();
    for (QByteArray& line : result.lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return result;
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Only spaces and tabs count as blanks; a no-break space (0xA0 in the code page) is text.
QString trimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

std::optional<QString> sectionName(const QString& line)
{
    const QString text = trimBlanks(line);
    if (!text.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    return trimBlanks(text.mid(1, close - 1));
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where a section's lines lie: the header's index and the index just past its last line.
struct SectionRange
{
    qsizetype header = -1;
    qsizetype end = -1;
};

SectionRange findSection(const QList<QByteArray>& lines, const QString& section)
{
    SectionRange range;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<QString> name = sectionName(fromAnsi(lines[i]));
        if (!name)
            continue;
        if (range.header >= 0) {
            range.end = i;
            return range;
        }
        if (sameName(*name, section))
            range.header = i;
    }
    if (range.header >= 0)
        range.end = lines.size();
    return range;
}

// The key's line inside the section, with its value; the first of several equal keys counts.
struct Entry
{
    qsizetype line = -1;
    QString value;
};

Entry findEntry(const QList<QByteArray>& lines, SectionRange range, const QString& key)
{
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        const QString text = fromAnsi(lines[i]);
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        if (sameName(trimBlanks(text.left(equals)), key))
            return {i, text.mid(equals + 1)};
    }
    return {};
}

// The lines of a file that is read, none when it is absent. Defaults in place of a file that is
// there but unreadable would only lead to a connection error that says nothing of the file, so
// that throws Error.
QList<QByteArray> readableLines(const QString& path)
{
    Lines file = readLines(path);
    if (!file.readable)
        throw Error(QStringLiteral("อ่านไฟล์ตั้งค่าการเชื่อมต่อไม่ได้: %1\r%2")
                        .arg(QDir::toNativeSeparators(path), file.error));
    return file.lines;
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

bool IniFile::exists() const
{
    return QFileInfo(m_path).isFile();
}

bool IniFile::hasSection(const QString& section) const
{
    return findSection(readableLines(m_path), section).header >= 0;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const
{
    const QList<QByteArray> lines = readableLines(m_path);
    const SectionRange range = findSection(lines, section);
    if (range.header < 0)
        return std::nullopt;
    const Entry entry = findEntry(lines, range, key);
    if (entry.line < 0)
        return std::nullopt;
    return trimBlanks(entry.value).left(maxValueLength);
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const
{
    return value(section, key).value_or(defaultValue);
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const QString unableToWrite = QStringLiteral("Unable to write to %1").arg(m_path);
    Lines file = readLines(m_path);
    if (!file.readable)
        throw Error(unableToWrite);

    // Other sections, unknown keys and blank lines stay as they are: the file may be shared
    // with other tools, and only the one entry changes.
    QList<QByteArray>& lines = file.lines;
    const QByteArray entryLine = toAnsi(key + QLatin1Char('=') + value);
    const SectionRange range = findSection(lines, section);
    if (range.header < 0) {
        lines << toAnsi(QStringLiteral("[%1]").arg(section)) << entryLine;
    } else if (const Entry entry = findEntry(lines, range, key); entry.line >= 0) {
        lines[entry.line] = entryLine;
    } else {
        // After the section's last non-blank line, so blank lines before the next header stay.
        qsizetype at = range.end;
        while (at > range.header + 1 && trimBlanks(fromAnsi(lines[at - 1])).isEmpty())
            --at;
        lines.insert(at, entryLine);
    }

    QByteArray content;
    for (const QByteArray& line : lines)
        content += line + "\r\n";
    // Written beside and renamed over the old file, so a failure leaves the old file whole.
    QSaveFile out(m_path);
    if (out.open(QIODevice::WriteOnly)) {
        if (out.write(content) != content.size() || !out.commit())
            throw Error(unableToWrite);
        return;
    }
    // A folder that takes no new file (installed, the program's folder is the administrators'
    // and only this file the users'): the file itself is rewritten.
    if (!rewriteInPlace(m_path, content))
        throw Error(unableToWrite);
}
