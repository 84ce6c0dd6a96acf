#include "app/Application.h"
#include "app/QtMessages.h"
#include "app/SystemPlatform.h"
#include "app/TStart_f.h"
#include "base/DailyLog.h"
#include "base/LoggingMessages.h"
#include "db/SessionValues.h"
#include "settings/SettingsFile.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLocale>
#include <QSysInfo>

#ifdef Q_OS_WIN
#include <windows.h>

#include <cstdio>
#endif

namespace {

#ifdef Q_OS_WIN
// A program of the windows' kind has no console of its own: Qt would show its answer in a box and
// wait for OK. It goes to where the program's output goes (a file, a pipe) or to the console it
// was started from; only started from neither (a shortcut) is it shown in a box.
void answerOnTheConsole()
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const bool redirected =
        out && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN;
    if (!redirected) {
        if (!AttachConsole(ATTACH_PARENT_PROCESS))
            return;
        if (!std::freopen("CONOUT$", "w", stdout) || !std::freopen("CONOUT$", "w", stderr))
            return;
    }
    qputenv("QT_COMMAND_LINE_PARSER_NO_GUI_MESSAGE_BOXES", "1");
}
#endif

// Answers --help and --version, and ends the program there, before any window exists: they work
// without a display. Every other argument is left to Qt.
void answerCommandLine(int argc, char* argv[])
{
    const QCoreApplication probe(argc, argv);
    QCommandLineParser parser;
    // Qt's own options (-platform, -style, -reverse) stay whole words, not runs of letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("บันทึกบริการส่งเสริมสุขภาพและป้องกันโรคของผู้ป่วยปัจจุบันลงฐานข้อมูล HOSxP\n"
                       "Records health-promotion services for the HIS's current patient.\n\n"
                       "Settings file: %1\nDaily log:     %2")
            .arg(QDir::toNativeSeparators(settingsFilePath(QCoreApplication::applicationDirPath())),
                 QDir::toNativeSeparators(DailyLog::standardFolder())));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    (void)parser.parse(QCoreApplication::arguments()); // unknown options are Qt's
#ifdef Q_OS_WIN
    if (parser.isSet(help) || parser.isSet(version))
        answerOnTheConsole();
#endif
    if (parser.isSet(help))
        parser.showHelp(0);
    if (parser.isSet(version))
        parser.showVersion();
}

// The account the program runs under, as the environment tells it (Windows first).
QString userName()
{
    for (const char* name : {"USERNAME", "USER", "LOGNAME"})
        if (const QString value = qEnvironmentVariable(name); !value.isEmpty())
            return value;
    return QDir::home().dirName();
}

} // namespace

int main(int argc, char* argv[])
{
    setUpApplication();
    answerCommandLine(argc, argv);

    QApplication app(argc, argv);
    setUpThaiFont();
    // Thai texts with Western digits, whatever the workstation's regional settings: a Thai
    // Windows would otherwise give every number and date box Thai digits.
    QLocale::setDefault(QLocale(QLocale::Thai, QLocale::Thailand));
    DailyLog log(DailyLog::standardFolder());
    DailyLog::install(&log);
    SystemPlatform platform;
    logNote(QStringLiteral("start"),
            QStringLiteral("Korvalen build %1 (Qt %2, %3)\ncomputer %4, user %5\nprogram %6")
                .arg(SessionValues::BuildNumber)
                .arg(QString::fromLatin1(qVersion()), QSysInfo::prettyProductName(),
                     platform.computerName(), userName(),
                     QDir::toNativeSeparators(platform.executablePath())));
    QtMessages shown;
    LoggingMessages messages(shown);
    int code = 0;
    {
        TStart_f Start_f(messages, platform);
        Start_f.show();
        code = QApplication::exec();
    }
    logNote(QStringLiteral("stop"), QStringLiteral("exit code %1").arg(code));
    DailyLog::install(nullptr);
    return code;
}
