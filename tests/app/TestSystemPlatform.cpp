// The operating system behind the Platform seam, as the program meets it: on Windows (here as
// Windows binaries under Wine) through the Windows calls, elsewhere through their equivalents.
#include "app/SystemPlatform.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// What the start probe recorded: its working folder, its show command (Windows), its arguments;
// waits until the whole record is there, and is empty when it never came.
QStringList waitForRecord(const QString& path)
{
    for (QDeadlineTimer deadline(30000); !deadline.hasExpired(); QTest::qWait(50)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        if (lines.last() == "end") {
            lines.removeLast();
            return lines;
        }
    }
    return QStringList();
}

QString probeProgram()
{
    return QDir::toNativeSeparators(QFileInfo(QStringLiteral(START_PROBE)).absoluteFilePath());
}
} // namespace

class TestSystemPlatform : public QObject
{
    Q_OBJECT
private slots:
    void startsProgramWithParametersInFolder();
    void startsProgramInCallersFolderWithoutOne();
    void reportsProgramThatCannotStart();
#ifdef Q_OS_WIN
    void passesShowMode_data();
    void passesShowMode();
    void computerNameIsTheWindowsName();
    void tempFolderOfAnyLength();
#endif
    void hostLookupGivesNameAndItsAddress();
    void tempFolderEndsWithSeparatorAndIsWritable();
    void internetFromConnectionState_data();
    void internetFromConnectionState();

private:
    SystemPlatform platform;
};

void TestSystemPlatform::startsProgramWithParametersInFolder()
{
    QTemporaryDir folder;
    const QString record = folder.filePath("started.txt");
    QVERIFY(platform.runProgram("open", probeProgram(), "\"" + record + "\" first \"two words\"",
                                ShowMode::Normal, QDir::toNativeSeparators(folder.path())));
    const QStringList lines = waitForRecord(record);
    QVERIFY2(lines.size() >= 3, qPrintable(lines.join('|')));
    QCOMPARE(QFileInfo(lines.first()).canonicalFilePath(),
             QFileInfo(folder.path()).canonicalFilePath());
    QCOMPARE(lines.mid(lines.size() - 2), (QStringList{"first", "two words"}));
    // Windows keeps a folder while a program works in it: the probe ends soon after writing.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(folder.path()).removeRecursively(), 30000);
}

void TestSystemPlatform::startsProgramInCallersFolderWithoutOne()
{
    QTemporaryDir folder;
    const QString record = folder.filePath("started.txt");
    QVERIFY(platform.runProgram("open", probeProgram(), "\"" + record + "\"", ShowMode::Normal,
                                QString()));
    QCOMPARE(QFileInfo(waitForRecord(record).value(0)).canonicalFilePath(),
             QFileInfo(QDir::currentPath()).canonicalFilePath());
}

void TestSystemPlatform::reportsProgramThatCannotStart()
{
    QTemporaryDir folder;
    const QString missing = QDir::toNativeSeparators(folder.filePath("no-such-updater.exe"));
    QVERIFY(!platform.runProgram("open", missing, QString(), ShowMode::Normal, QString()));
}

#ifdef Q_OS_WIN
void TestSystemPlatform::passesShowMode_data()
{
    QTest::addColumn<ShowMode>("show");
    QTest::addColumn<QString>("command"); // SW_ value the started program is given
    QTest::newRow("normal") << ShowMode::Normal << "show 1";
    QTest::newRow("hidden") << ShowMode::Hidden << "show 0";
    QTest::newRow("minimized") << ShowMode::Minimized << "show 2";
    QTest::newRow("maximized") << ShowMode::Maximized << "show 3";
}

void TestSystemPlatform::passesShowMode()
{
    QFETCH(ShowMode, show);
    QFETCH(QString, command);
    QTemporaryDir folder;
    const QString record = folder.filePath("started.txt");
    QVERIFY(platform.runProgram("open", probeProgram(), "\"" + record + "\"", show, QString()));
    QCOMPARE(waitForRecord(record).value(1), command);
}

void TestSystemPlatform::computerNameIsTheWindowsName()
{
    // Windows' own name for the computer, as the HIS records it in onlineuser, not the DNS host
    // name: Windows publishes the same name to every program as COMPUTERNAME.
    const QString name = platform.computerName();
    QCOMPARE(name, qEnvironmentVariable("COMPUTERNAME"));
    QVERIFY2(name.size() <= 15, qPrintable(name));
}

void TestSystemPlatform::tempFolderOfAnyLength()
{
    // TMP naming a folder longer than MAX_PATH: the whole name, or none when the system refuses
    // it (Wine does), which the update then reports; never a part of it.
    QString folder = QDir::toNativeSeparators(QDir::tempPath());
    while (folder.size() <= 300)
        folder += QStringLiteral("\\folder-") + QString(30, 'x');
    const QString before = qEnvironmentVariable("TMP");
    qputenv("TMP", folder.toLocal8Bit());
    const QString answer = platform.tempFolder();
    qputenv("TMP", before.toLocal8Bit());
    QVERIFY2(answer.isEmpty() || answer == folder + "\\", qPrintable(answer));
}
#endif

void TestSystemPlatform::hostLookupGivesNameAndItsAddress()
{
    const HostLookup host = platform.lookUpHost();
    QVERIFY(!host.name.isEmpty());
    if (host.address.isEmpty())
        return; // a host without an IPv4 address: the name alone is the answer
    const QHostAddress address(host.address);
    QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
    QCOMPARE(address.toString(), host.address); // dotted decimal
    QVERIFY2(QHostInfo::fromName(host.name).addresses().contains(address),
             qPrintable(host.name + " " + host.address));
}

void TestSystemPlatform::tempFolderEndsWithSeparatorAndIsWritable()
{
    const QString folder = platform.tempFolder();
    QVERIFY2(folder.endsWith(QDir::separator()), qPrintable(folder));
    QVERIFY(QFileInfo(folder).isDir());
    QFile file(folder + "korvalen-probe.tmp");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.remove();
}

void TestSystemPlatform::internetFromConnectionState_data()
{
    QTest::addColumn<bool>("stateRead");
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("opens"); // whether the public address opens
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("asked"); // whether the public address was tried
    // INTERNET_CONNECTION_LAN 0x02, _OFFLINE 0x20, _CONFIGURED 0x40
    QTest::newRow("configured, address opens") << true << 0x42 << true << true << true;
    QTest::newRow("configured, address fails") << true << 0x42 << false << false << true;
    QTest::newRow("configured and offline, address opens") << true << 0x62 << true << true << true;
    QTest::newRow("LAN, not configured") << true << 0x02 << false << true << false;
    QTest::newRow("marked offline") << true << 0x22 << true << false << false;
    QTest::newRow("no flag at all") << true << 0x00 << false << true << false;
    QTest::newRow("state not read") << false << 0x00 << true << false << false;
    QTest::newRow("state not read, flags left over") << false << 0x42 << true << false << false;
}

void TestSystemPlatform::internetFromConnectionState()
{
    QFETCH(bool, stateRead);
    QFETCH(int, flags);
    QFETCH(bool, opens);
    QFETCH(bool, online);
    QFETCH(bool, asked);
    bool tried = false;
    QCOMPARE(::internetFromConnectionState(stateRead, unsigned(flags),
                                           [&] {
                                               tried = true;
                                               return opens;
                                           }),
             online);
    QCOMPARE(tried, asked);
}

QTEST_GUILESS_MAIN(TestSystemPlatform)
#include "TestSystemPlatform.moc"
