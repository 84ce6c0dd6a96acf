/*
 * Writes bytes over a file in place through its own handle, in a Windows version and a POSIX
 * version chosen at build time. Both open without truncating, write from offset 0 in a loop until
 * every byte is in, then cut the file to the byte count and flush it to disk before closing. Any
 * failed step makes the result false.
 */
#include "base/FileOverwrite.h"

#include <QFile>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN

bool overwriteFile(const QString& path, const QByteArray& bytes, IfMissing ifMissing)
{
    const HANDLE file =
        CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_WRITE, FILE_SHARE_READ,
                    nullptr, ifMissing == IfMissing::Create ? OPEN_ALWAYS : OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    qsizetype done = 0;
    while (ok && done < bytes.size()) {
        DWORD written = 0;
        // Each write call takes at most 1 MiB (1 << 20), so 3 MiB go in three calls. A write that
        // reports zero bytes stops the loop rather than spinning.
        const DWORD part = DWORD(qMin<qsizetype>(bytes.size() - done, 1 << 20));
        ok = WriteFile(file, bytes.constData() + done, part, &written, nullptr) && written > 0;
        done += written;
    }
    LARGE_INTEGER end;
    end.QuadPart = bytes.size();
    // SetEndOfFile cuts at the current position, so the pointer is first set to the byte count: an
    // older, longer file loses its tail.
    ok = ok && SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file) &&
         FlushFileBuffers(file);
    // The handle is closed even after a failed step.
    return CloseHandle(file) && ok;
}

#else

bool overwriteFile(const QString& path, const QByteArray& bytes, IfMissing ifMissing)
{
    const int flags = O_WRONLY | O_CLOEXEC | (ifMissing == IfMissing::Create ? O_CREAT : 0);
    // The mode 0600 matters only when O_CREAT makes a new file.
    const int file = ::open(QFile::encodeName(path).constData(), flags, 0600);
    if (file < 0)
        return false;
    bool ok = true;
    qsizetype done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t written =
            ::write(file, bytes.constData() + done, size_t(bytes.size() - done));
        // A write interrupted by a signal is tried again rather than counted as a failure.
        if (written < 0 && errno == EINTR)
            continue;
        ok = written > 0;
        if (ok)
            done += written;
    }
    ok = ok && ::ftruncate(file, off_t(bytes.size())) == 0 && ::fsync(file) == 0;
    return ::close(file) == 0 && ok;
}

#endif
