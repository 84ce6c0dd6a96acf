// A program for the tests of starting programs: records how it was started into the file named
// by its first argument, one item a line: its working folder, on Windows the show command it
// was given ("show N", or "show none"), then each further argument, and "end".
//   korvalen-start-probe FILE [ARGUMENTS...]
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    if (args.size() < 2)
        return 2;
    args.removeFirst();
    const QString target = args.takeFirst();
    QStringList lines{QDir::currentPath()};
#ifdef Q_OS_WIN
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    lines << ((startup.dwFlags & STARTF_USESHOWWINDOW)
                  ? QStringLiteral("show %1").arg(startup.wShowWindow)
                  : QStringLiteral("show none"));
#endif
    lines << args << QStringLiteral("end");
    // Written under another name first, so a reader never sees half of it.
    QFile file(target + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(lines.join(QLatin1Char('\n')).toUtf8());
    file.close();
    return QFile::rename(file.fileName(), target) ? 0 : 1;
}
