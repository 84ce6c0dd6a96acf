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

namespace {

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
