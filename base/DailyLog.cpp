#include "base/DailyLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/file.h>
#endif

namespace {

const char* const FilePrefix = "korvalen-";
const char* const FileSuffix = ".log";
const char* const DayFormat = "yyyy-MM-dd";

DailyLog* g_installed = nullptr;

// Control characters a line may not carry as they are (line and page breaks of other systems
// among them): CR and LF end lines and are dealt with on their own.
bool isEscaped(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x20 && u != '\r' && u != '\n') || (u >= 0x7F && u <= 0x9F) || u == 0x2028 ||
           u == 0x2029;
}

QString hex(char16_t u, int digits)
{
    return QStringLiteral("%1").arg(uint(u), digits, 16, QLatin1Char('0')).toUpper();
}

// Each such character as \xHH (below 0x80) or \uHHHH.
QString escapedControls(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!isEscaped(c))
            out += c;
        else if (c.unicode() < 0x80)
            out += QStringLiteral("\\x") + hex(c.unicode(), 2);
        else
            out += QStringLiteral("\\u") + hex(c.unicode(), 4);
    }
    return out;
}

// One entry as it stands in the file: every line of the text after the first is indented, so an
// entry's start is always a line that begins with the time.
QByteArray entry(const QDateTime& at, const QString& topic, const QString& text)
{
    QString body = escapedControls(text);
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    body.replace(QLatin1Char('\n'), QLatin1String("\n    "));
    return (at.toString(QStringLiteral("HH:mm:ss.zzz")) +
            QStringLiteral(" [%1] ").arg(QCoreApplication::applicationPid()) +
            escapedControls(topic) + QStringLiteral(": ") + body + QLatin1Char('\n'))
        .toUtf8();
}

// Adds to the end of the file what `compose` makes of its current size, with no other writer in
// between: two copies of the program (a double start) write to the same day's file.
#ifdef Q_OS_WIN
bool appendToFile(const QString& path, const std::function<QByteArray(qint64)>& compose)
{
    // Opened for appending only, so every write goes to the end wherever another copy left it;
    // the lock keeps the size check and the write of one entry together.
    const HANDLE file = CreateFileW(
        reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
        GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    OVERLAPPED whole = {};
    const bool locked = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
    LARGE_INTEGER size = {};
    bool written = GetFileSizeEx(file, &size);
    if (written) {
        // The line ends Notepad expects.
        const QByteArray bytes = compose(size.QuadPart).replace("\n", "\r\n");
        DWORD done = 0;
        written = bytes.isEmpty() ||
                  (WriteFile(file, bytes.constData(), DWORD(bytes.size()), &done, nullptr) &&
                   done == DWORD(bytes.size()));
    }
    if (locked)
        UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(file);
    return written;
}
#else
bool appendToFile(const QString& path, const std::function<QByteArray(qint64)>& compose)
{
    QFile file(path); // appending: each write goes to the end, wherever another copy left it
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const bool locked = ::flock(file.handle(), LOCK_EX) == 0; // the size check with the write
    const QByteArray bytes = compose(file.size());
    const bool written = file.write(bytes) == bytes.size();
    if (locked)
        ::flock(file.handle(), LOCK_UN);
    return written;
}
#endif

} // namespace

DailyLog::DailyLog(QString folder, int keepDays, qint64 maxDayBytes)
    : m_folder(std::move(folder)), m_keepDays(std::max(keepDays, 1)), m_maxDayBytes(maxDayBytes),
      m_now([] { return QDateTime::currentDateTime(); })
{
}

QString DailyLog::fileOf(const QDate& day) const
{
    return QDir(m_folder).filePath(QLatin1String(FilePrefix) +
                                   day.toString(QLatin1String(DayFormat)) +
                                   QLatin1String(FileSuffix));
}

void DailyLog::write(const QString& topic, const QString& text)
{
    QMutexLocker locker(&m_lock);
    const QDateTime now = m_now();
    if (now.date() != m_day) {
        if (!QDir().mkpath(m_folder))
            return;
        m_day = now.date();
        m_fullNoted = false;
        removeOldFiles(m_day);
    }
    appendToFile(fileOf(m_day), [&](qint64 size) {
        QByteArray bytes;
        if (size == 0)
            bytes += "\xEF\xBB\xBF"; // UTF-8 mark, so Windows editors show the Thai right
        if (size >= m_maxDayBytes) {
            if (!m_fullNoted)
                bytes += entry(now, QStringLiteral("log"),
                               QStringLiteral("today's file is full; later entries are dropped"));
            m_fullNoted = true;
            return bytes;
        }
        return bytes + entry(now, topic, text);
    });
}

void DailyLog::removeOldFiles(const QDate& today)
{
    const QDate oldestKept = today.addDays(1 - m_keepDays);
    const QDir dir(m_folder);
    const QString prefix = QLatin1String(FilePrefix);
    const QStringList names =
        dir.entryList({prefix + QLatin1Char('*') + QLatin1String(FileSuffix)}, QDir::Files);
    for (const QString& name : names) {
        const QDate day = QDate::fromString(
            name.mid(prefix.size(), name.size() - prefix.size() - int(qstrlen(FileSuffix))),
            QLatin1String(DayFormat));
        if (day.isValid() && day < oldestKept)
            QFile::remove(dir.filePath(name));
    }
}

QString DailyLog::standardFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("log"));
}

void DailyLog::install(DailyLog* log)
{
    g_installed = log;
}

DailyLog* DailyLog::installed()
{
    return g_installed;
}

void logNote(const QString& topic, const QString& text)
{
    if (g_installed)
        g_installed->write(topic, text);
}
