// The daily log for IT in a folder of the test's own: one entry a line, one file a day, the
// last days kept, a full day's file that stops growing, a folder that cannot be written that
// stops nothing, and every message the user was shown.
#include "base/DailyLog.h"
#include "base/LoggingMessages.h"
#include "support/RecordingMessages.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QDateTime at(const QString& when)
{
    return QDateTime::fromString(when, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QByteArray bytes(const QString& path, QIODevice::OpenMode mode = QIODevice::ReadOnly)
{
    QFile file(path);
    return file.open(mode) ? file.readAll() : QByteArray("<missing>");
}

// The text, without the UTF-8 mark; a line ends in "\n" however the system writes it (Windows
// writes the log's lines with CR LF, for Notepad).
QString contents(const QString& path)
{
    return QString::fromUtf8(bytes(path, QIODevice::ReadOnly | QIODevice::Text));
}

void touch(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("old\n");
}

} // namespace

class TestDailyLog : public QObject
{
    Q_OBJECT
private slots:
    void entriesAreLinesOfTheDay();
    void keepsTheLastDays();
    void fullDayStopsGrowing();
    void folderThatCannotBeWrittenStopsNothing();
    void logsWhatTheUserWasTold();
    void writesOnlyWhenInstalled();
};

void TestDailyLog::entriesAreLinesOfTheDay()
{
    QTemporaryDir dir;
    DailyLog log(dir.filePath("log")); // made when first needed
    log.setClock([] { return at("2026-03-04 09:05:06.789"); });
    log.write("message", "ลบรายการนี้ ?");
    log.write("error message",
              "Connect Error DSDBConnection : hos !!!\rAccess denied\r\nfor user 'his'");

    const QString path = dir.filePath("log/korvalen-2026-03-04.log");
    QVERIFY2(bytes(path).startsWith("\xEF\xBB\xBF"), "no UTF-8 mark for Windows editors");
    const QStringList lines = contents(path).split('\n');
    const QString pid = QString::number(QCoreApplication::applicationPid());
    QCOMPARE(lines, (QStringList{"09:05:06.789 [" + pid + "] message: ลบรายการนี้ ?",
                                 "09:05:06.789 [" + pid +
                                     "] error message: Connect Error DSDBConnection : hos !!!",
                                 "    Access denied", "    for user 'his'", ""}));
}

void TestDailyLog::keepsTheLastDays()
{
    QTemporaryDir dir;
    for (const char* name :
         {"korvalen-2026-02-25.log", "korvalen-2026-03-01.log", "korvalen-2026-03-02.log",
          "korvalen-2026-03-03.log", "korvalen-latest.log", "notes.txt"})
        touch(dir.filePath(name));
    QDateTime now = at("2026-03-04 08:00:00.000");
    DailyLog log(dir.path(), 3);
    log.setClock([&now] { return now; });

    log.write("start", "one");
    const QStringList other = {"korvalen-latest.log", "notes.txt"};
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             QStringList({"korvalen-2026-03-02.log", "korvalen-2026-03-03.log",
                          "korvalen-2026-03-04.log"}) +
                 other);
    // Past midnight the oldest goes; the file of the day before keeps its entries.
    now = at("2026-03-05 00:00:01.000");
    log.write("start", "two");
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             QStringList({"korvalen-2026-03-03.log", "korvalen-2026-03-04.log",
                          "korvalen-2026-03-05.log"}) +
                 other);
    QVERIFY(contents(dir.filePath("korvalen-2026-03-04.log")).contains("start: one"));
    QVERIFY(contents(dir.filePath("korvalen-2026-03-05.log")).contains("start: two"));
}

void TestDailyLog::fullDayStopsGrowing()
{
    QTemporaryDir dir;
    QDateTime now = at("2026-03-04 10:00:00.000");
    DailyLog log(dir.path(), 7, 500);
    log.setClock([&now] { return now; });
    for (int i = 0; i < 50; ++i)
        log.write("statement failed", QString("entry %1 ").arg(i) + QString(40, 'x'));
    const QString day = contents(log.fileOf(now.date()));
    QVERIFY2(day.size() < 500 + 200, qPrintable(QString::number(day.size())));
    QCOMPARE(day.count("today's file is full"), 1);
    QVERIFY(day.contains("entry 0 "));
    QVERIFY(!day.contains("entry 49 "));

    now = now.addDays(1);
    log.write("start", "a new day");
    QVERIFY(contents(log.fileOf(now.date())).contains("start: a new day"));
}

void TestDailyLog::folderThatCannotBeWrittenStopsNothing()
{
    QTemporaryDir dir;
    touch(dir.filePath("file"));
    // A folder inside a file can never be made, whoever runs the test.
    DailyLog log(dir.filePath("file/log"));
    DailyLog::install(&log);
    RecordingMessages shown;
    LoggingMessages messages(shown);
    messages.info("กรุณาปิดโปรแกรมแล้วเปิดใช้งานใหม่ !!");
    logNote("start", "Korvalen");
    DailyLog::install(nullptr);
    QCOMPARE(shown.texts, QStringList{"กรุณาปิดโปรแกรมแล้วเปิดใช้งานใหม่ !!"});
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{"file"});
    QCOMPARE(contents(dir.filePath("file")), QString("old\n"));
}

void TestDailyLog::logsWhatTheUserWasTold()
{
    QTemporaryDir dir;
    DailyLog log(dir.path());
    log.setClock([] { return at("2026-03-04 11:00:00.000"); });
    DailyLog::install(&log);
    RecordingMessages shown;
    shown.answers << true << false;
    LoggingMessages messages(shown);
    messages.info("invalid เจ้าหน้าที่ !");
    messages.error("Invalid Upgrade URL");
    QVERIFY(messages.askYesNo("Please confirm Download New Version and install  ?"));
    QVERIFY(!messages.askYesNo("ลบรายการนี้ ?"));
    DailyLog::install(nullptr);

    // Shown unchanged, and each with its answer in the log.
    QCOMPARE(shown.texts,
             (QStringList{"invalid เจ้าหน้าที่ !", "Invalid Upgrade URL",
                          "Please confirm Download New Version and install  ?", "ลบรายการนี้ ?"}));
    QStringList entries;
    static const QRegularExpression head(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[\\d+\\] "));
    for (QString line : contents(log.fileOf(QDate(2026, 3, 4))).split('\n'))
        if (!line.isEmpty())
            entries << line.remove(head);
    QCOMPARE(entries,
             (QStringList{"message: invalid เจ้าหน้าที่ !", "error message: Invalid Upgrade URL",
                          "question: Please confirm Download New Version and install  ?",
                          "answer: Yes", "question: ลบรายการนี้ ?", "answer: No"}));
}

void TestDailyLog::writesOnlyWhenInstalled()
{
    QTemporaryDir dir;
    DailyLog log(dir.path());
    log.setClock([] { return at("2026-03-04 11:00:00.000"); });
    logNote("start", "before");
    DailyLog::install(&log);
    QCOMPARE(DailyLog::installed(), &log);
    logNote("start", "while");
    DailyLog::install(nullptr);
    logNote("start", "after");
    const QString text = contents(log.fileOf(QDate(2026, 3, 4)));
    QVERIFY(text.contains("start: while"));
    QVERIFY(!text.contains("before"));
    QVERIFY(!text.contains("after"));
}

QTEST_GUILESS_MAIN(TestDailyLog)
#include "TestDailyLog.moc"
