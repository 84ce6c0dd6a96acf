// The Platform seam on Windows, through the system's own calls, as the HIS beside it sees the
// same machine.
#ifdef _WIN32

#include "app/SystemPlatform.h"

#include <QCoreApplication>
#include <string>

// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>
// Then windows.h, before the headers that build on it.
#include <shellapi.h>
#include <windows.h>
#include <wininet.h>

namespace {

// An empty text is passed as no value, so the shell takes its default.
const wchar_t* orNull(const std::wstring& text)
{
    return text.empty() ? nullptr : text.c_str();
}

int showCommand(ShowMode show)
{
    switch (show) {
    case ShowMode::Hidden:
        return SW_HIDE;
    case ShowMode::Minimized:
        return SW_SHOWMINIMIZED;
    case ShowMode::Maximized:
        return SW_SHOWMAXIMIZED;
    case ShowMode::Normal:
        break;
    }
    return SW_SHOWNORMAL;
}

// The fixed public address the internet check opens, and how long it may take.
constexpr const wchar_t* PublicAddress = L"https://www.google.com/generate_204";
constexpr DWORD PublicAddressTimeoutMs = 5000;

// Owns a WinINet handle.
struct InternetHandle
{
    HINTERNET handle;
    ~InternetHandle()
    {
        if (handle)
            InternetCloseHandle(handle);
    }
};

bool publicAddressOpens()
{
    const std::wstring agent = QCoreApplication::applicationName().toStdWString();
    const InternetHandle session{
        InternetOpenW(orNull(agent), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0)};
    if (!session.handle)
        return false;
    DWORD timeout = PublicAddressTimeoutMs;
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                         INTERNET_OPTION_RECEIVE_TIMEOUT})
        InternetSetOptionW(session.handle, option, &timeout, sizeof timeout);
    const InternetHandle url{InternetOpenUrlW(
        session.handle, PublicAddress, nullptr, 0,
        INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI, 0)};
    return url.handle != nullptr;
}

} // namespace

QString SystemPlatform::computerName()
{
    // The NetBIOS name (upper case, at most 15 characters) that the HIS records for the user
    // logged in at this computer; the host lookup gives the DNS name, which may differ.
    wchar_t name[253 + 1] = {};
    DWORD size = DWORD(std::size(name));
    if (!GetComputerNameW(name, &size))
        return QString();
    return QString::fromWCharArray(name, int(size));
}

HostLookup SystemPlatform::lookUpHost()
{
    HostLookup result;
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        return result;
    wchar_t name[256] = {};
    if (GetHostNameW(name, int(std::size(name))) == 0) {
        result.name = QString::fromWCharArray(name);
        ADDRINFOW hints = {};
        hints.ai_family = AF_INET;
        // The name as the computer has it, not turned into its ASCII (punycode) form: the HIS
        // knows a workstation by that name.
        hints.ai_flags = AI_CANONNAME | AI_DISABLE_IDN_ENCODING;
        ADDRINFOW* found = nullptr;
        if (GetAddrInfoW(name, nullptr, &hints, &found) == 0 && found) {
            if (found->ai_canonname)
                result.name = QString::fromWCharArray(found->ai_canonname);
            wchar_t dotted[INET_ADDRSTRLEN] = {};
            auto* in = reinterpret_cast<sockaddr_in*>(found->ai_addr);
            if (InetNtopW(AF_INET, &in->sin_addr, dotted, std::size(dotted)))
                result.address = QString::fromWCharArray(dotted);
            FreeAddrInfoW(found);
        }
    }
    WSACleanup();
    return result;
}

QString SystemPlatform::tempFolder()
{
    // Of any length (TMP may name a long one); empty when the system gives none.
    std::wstring folder(MAX_PATH + 1, L'\0');
    for (;;) {
        const DWORD length = GetTempPathW(DWORD(folder.size()), folder.data());
        if (length == 0)
            return QString();
        if (length < folder.size())
            return QString::fromWCharArray(folder.data(), int(length));
        folder.resize(length + 1);
    }
}

bool SystemPlatform::runProgram(const QString& verb, const QString& file, const QString& parameters,
                                ShowMode show, const QString& folder)
{
    // Through the shell, not CreateProcess: a program that asks for administrator rights (an
    // installer) then gets the consent prompt instead of failing, and documents and addresses
    // open in their programs. A failure is the caller's to report, so the shell shows none.
    const std::wstring verbText = verb.toStdWString();
    const std::wstring fileText = file.toStdWString();
    const std::wstring parameterText = parameters.toStdWString();
    const std::wstring folderText = folder.toStdWString();
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = orNull(verbText);
    info.lpFile = fileText.c_str();
    info.lpParameters = orNull(parameterText);
    info.lpDirectory = orNull(folderText);
    info.nShow = showCommand(show);
    if (!ShellExecuteExW(&info))
        return false;
    if (info.hProcess)
        CloseHandle(info.hProcess); // nothing waits for the program
    return true;
}

bool SystemPlatform::internetAvailable()
{
    DWORD flags = 0;
    const bool stateRead = InternetGetConnectedState(&flags, 0);
    return internetFromConnectionState(stateRead, flags, publicAddressOpens);
}

#endif
