#include "base/DailyLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>

namespace {

const char* const FilePrefix = "korvalen-";
const char* const FileSuffix = ".log";
const char* const DayFormat = "yyyy-MM-dd";

DailyLog* g_installed = nullptr;

// One entry as it stands in the file: every line of the text after the first is indented, so an
// entry's start is always a line that begins with the time.
QByteArray entry(const QDateTime& at, const QString& topic, const QString& text)
{
    QString body = text;
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    body.replace(QLatin1Char('\n'), QLatin1String("\n    "));
    return (at.toString(QStringLiteral("HH:mm:ss.zzz")) +
            QStringLiteral(" [%1] ").arg(QCoreApplication::applicationPid()) + topic +
            QStringLiteral(": ") + body + QLatin1Char('\n'))
        .toUtf8();
}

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
    QFile file(fileOf(m_day));
    // Text mode: the line ends Notepad expects on Windows.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    if (file.size() == 0)
        file.write("\xEF\xBB\xBF"); // UTF-8 mark, so Windows editors show the Thai right
    if (file.size() >= m_maxDayBytes) {
        if (!m_fullNoted)
            file.write(entry(now, QStringLiteral("log"),
                             QStringLiteral("today's file is full; later entries are dropped")));
        m_fullNoted = true;
        return;
    }
    file.write(entry(now, topic, text));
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
