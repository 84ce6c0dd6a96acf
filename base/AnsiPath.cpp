#include "base/AnsiPath.h"

#include <QDir>

#ifdef Q_OS_WIN
#include <string>
#include <windows.h>

namespace {

// The text in the ANSI code page; false when a character has no place in it.
bool inCodePage(const std::wstring& text, QByteArray& out)
{
    const UINT page = GetACP();
    // UTF-8 as the code page (a Windows option) holds every character, and takes no flags.
    const DWORD flags = page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL lost = FALSE;
    BOOL* lostOut = page == CP_UTF8 ? nullptr : &lost;
    const int length = WideCharToMultiByte(page, flags, text.data(), int(text.size()), nullptr, 0,
                                           nullptr, lostOut);
    if (length <= 0 || lost)
        return false;
    out.resize(length);
    WideCharToMultiByte(page, flags, text.data(), int(text.size()), out.data(), length, nullptr,
                        lostOut);
    return !lost;
}

} // namespace

QByteArray ansiPath(const QString& path)
{
    if (path.isEmpty())
        return QByteArray();
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    QByteArray ansi;
    if (inCodePage(native, ansi))
        return ansi;
    const DWORD needed = GetShortPathNameW(native.c_str(), nullptr, 0);
    if (needed == 0)
        return QByteArray();
    std::wstring shortPath(needed, L'\0');
    const DWORD length = GetShortPathNameW(native.c_str(), shortPath.data(), needed);
    if (length == 0 || length >= needed)
        return QByteArray();
    shortPath.resize(length);
    return inCodePage(shortPath, ansi) ? ansi : QByteArray();
}

#else

QByteArray ansiPath(const QString& path)
{
    return QDir::toNativeSeparators(path).toLocal8Bit();
}

#endif
