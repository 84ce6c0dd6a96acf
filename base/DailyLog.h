#pragma once
// The daily log for the hospital's IT staff: one small text file a day in a folder of the
// user's own, the last few days kept. What the program did and said can be read there after a
// nurse reports "it said X". Writing it never stops the program: an entry that cannot be
// written is dropped.
#include <QDate>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <functional>

class DailyLog
{
public:
    // keepDays: today's file and those of the days before it, up to this many files in all.
    // maxDayBytes: a day's file stops growing at about this size.
    explicit DailyLog(QString folder, int keepDays = 7, qint64 maxDayBytes = 1024 * 1024);

    // Appends one entry: the time, the process, the topic and the text, each further line of
    // the text indented under it.
    void write(const QString& topic, const QString& text);

    const QString& folder() const { return m_folder; }
    // The file that holds the entries of that day.
    QString fileOf(const QDate& day) const;
    // Where the time comes from (tests set their own).
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    // "log" in the user's local application-data folder.
    static QString standardFolder();
    // The log that logNote() writes to; nothing is written while none is installed.
    static void install(DailyLog* log);
    static DailyLog* installed();

private:
    void removeOldFiles(const QDate& today);

    QString m_folder;
    int m_keepDays;
    qint64 m_maxDayBytes;
    std::function<QDateTime()> m_now;
    QDate m_day;              // the day of the last entry; a new day removes the old files
    bool m_fullNoted = false; // the day's file is full and says so
    QMutex m_lock;
};

// Writes to the installed daily log, if there is one.
void logNote(const QString& topic, const QString& text);
