// The daily log for IT in a folder of the test's own: one entry a line, one file a day, the
// last days kept, a full day's file that stops growing, a folder that cannot be written that
// stops nothing, and every message the user was shown.
#include "base/DailyLog.h"
#include "base/LoggingMessages.h"
#include "support/RecordingMessages.h"

#include <QDir>
#include <QFile>
#include <QProcess>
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
    void escapesControlCharacters_data();
    void escapesControlCharacters();
    void twoCopiesKeepEveryEntry();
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

void TestDailyLog::escapesControlCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written"); // the entry's text as it stands in the file
    QTest::newRow("vertical tab") << QString("ก\vข") << QString("ก\\x0Bข");
    QTest::newRow("form feed") << QString("ก\fข") << QString("ก\\x0Cข");
    QTest::newRow("tab and escape") << QString("a\tb\x1B") << QString("a\\x09b\\x1B");
    QTest::newRow("next line") << QString("ก") + QChar(0x85) + "ข" << QString("ก\\u0085ข");
    QTest::newRow("line separator")
        << QString("ก") + QChar(0x2028) + "ข" + QChar(0x2029) << QString("ก\\u2028ข\\u2029");
    QTest::newRow("thai marks stay") << QString("ผู้สูงอายุ ปู่ ฤดี") << QString("ผู้สูงอายุ ปู่ ฤดี");
}

void TestDailyLog::escapesControlCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    QTemporaryDir dir;
    DailyLog log(dir.path());
    log.setClock([] { return at("2026-03-04 11:00:00.000"); });
    log.write("value", text);
    const QString pid = QString::number(QCoreApplication::applicationPid());
    QCOMPARE(contents(log.fileOf(QDate(2026, 3, 4))),
             "11:00:00.000 [" + pid + "] value: " + written + "\n");
}

void TestDailyLog::twoCopiesKeepEveryEntry()
{
    // Two copies of the program started at once write to the same day's file.
    QTemporaryDir dir;
    const int entries = 400;
    QList<QProcess*> copies;
    QStringList pids;
    for (int i = 0; i < 2; ++i) {
        auto* copy = new QProcess(this);
        copy->start(QCoreApplication::applicationFilePath(),
                    {"--write-entries", dir.path(), QString::number(entries)});
        QVERIFY(copy->waitForStarted());
        pids << QString::number(copy->processId());
        copies << copy;
    }
    for (QProcess* copy : copies) {
        QVERIFY(copy->waitForFinished(120000));
        QCOMPARE(copy->exitCode(), 0);
    }
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    const QByteArray all = bytes(dir.filePath(files.first()));
    QCOMPARE(all.count("\xEF\xBB\xBF"), 1);
    // Every entry of both whole on a line of its own, none written over.
    static const QRegularExpression line(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[(\\d+)\\] entry: (\\d+) x{60}$"));
    QSet<QString> found;
    for (const QString& text :
         contents(dir.filePath(files.first())).split('\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        QVERIFY(pids.contains(match.captured(1)));
        found.insert(match.captured(1) + ":" + match.captured(2));
    }
    QCOMPARE(found.size(), 2 * entries);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == "--write-entries") {
        // One copy of the program writing its entries as fast as it can.
        DailyLog log(args.at(2));
        for (int i = 0, n = args.at(3).toInt(); i < n; ++i)
            log.write("entry", QString("%1 ").arg(i) + QString(60, 'x'));
        return 0;
    }
    TestDailyLog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "TestDailyLog.moc"
