/*
 * Provides the platform services the program asks of the system. The executable path and the
 * reading of a connection state are shared by all builds. The rest, for builds other than Windows,
 * use Qt and POSIX calls for the host name and address, the temporary folder, starting a file or
 * address, and reachability.
 */
#include "app/SystemPlatform.h"

#include <QCoreApplication>

// A state that could not be read is never online. With the configured flag set, the answer is
// whatever publicAddressOpens returns. Otherwise the machine is online unless the offline flag is
// set: flags 0x20 give false, flags 0 give true.
bool internetFromConnectionState(bool stateRead, unsigned long flags,
                                 const std::function<bool()>& publicAddressOpens)
{
    constexpr unsigned long configured = 0x40;
    constexpr unsigned long offline = 0x20;
    if (stateRead && (flags & configured))
        return publicAddressOpens();
    return stateRead && !(flags & offline);
}

QString SystemPlatform::executablePath()
{
    return QCoreApplication::applicationFilePath();
}

#ifndef _WIN32

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QNetworkInformation>
#include <QProcess>
#include <QSysInfo>
#include <QUrl>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

QString SystemPlatform::computerName()
{
    return QSysInfo::machineHostName();
}

HostLookup SystemPlatform::lookUpHost()
{
    HostLookup result;
    char name[128] = {};
    // One byte is held back, so the name stays terminated even when it is cut short.
    if (gethostname(name, sizeof name - 1) == 0) {
        result.name = QString::fromLocal8Bit(name);
        addrinfo hints = {};
        // IPv4 only, so the address comes out in dotted form; only the first result is used, and
        // its canonical name replaces the short one when the resolver gives one.
        hints.ai_family = AF_INET;
        hints.ai_flags = AI_CANONNAME;
        addrinfo* found = nullptr;
        if (getaddrinfo(name, nullptr, &hints, &found) == 0 && found) {
            if (found->ai_canonname)
                result.name = QString::fromLocal8Bit(found->ai_canonname);
            char dotted[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, dotted, sizeof dotted))
                result.address = QString::fromLatin1(dotted);
            freeaddrinfo(found);
        }
    }
    // When a call fails, the fields not reached stay as the HostLookup was built.
    return result;
}

QString SystemPlatform::tempFolder()
{
    // It ends in a separator, so a file name can be appended directly.
    return QDir::toNativeSeparators(QDir::tempPath() + QLatin1Char('/'));
}

bool SystemPlatform::runProgram(const QString& verb, const QString& file, const QString& parameters,
                                ShowMode show, const QString& folder)
{
    // The shell's "open": a program is started, anything else goes to its viewer. The window
    // is the program's own business here.
    Q_UNUSED(verb);
    Q_UNUSED(show);
    const QUrl url(file);
    // Both http and https addresses go to the desktop's handler.
    if (url.scheme().startsWith(QLatin1String("http")))
        return QDesktopServices::openUrl(url);
    const QFileInfo info(file);
    if (!info.exists())
        return false;
    // A missing file returns false. An executable file is started detached, with its parameters
    // split as a command line, in folder; anything else opens in its viewer.
    if (info.isExecutable() && !info.isDir())
        return QProcess::startDetached(file, QProcess::splitCommand(parameters), folder);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

bool SystemPlatform::internetAvailable()
{
    // Reachability as the system reports it; without a backend the machine counts as online,
    // and the download then reports its own failure.
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return true;
    // Only Disconnected counts as offline; an unknown or local-only reachability still counts as
    // online.
    return QNetworkInformation::instance()->reachability() !=
           QNetworkInformation::Reachability::Disconnected;
}

#endif
