/*
 * Opens a file once and keeps it open for the object's life, then reads it whole in pieces handed
 * to a callback. Windows and POSIX versions are chosen at build time. The constructor records the
 * system's message when opening fails, and readWhole records it when seeking or reading fails, so
 * errorString tells why. readWhole seeks to the start first, so each call on one object gives the
 * whole file again. The destructor closes only a handle that opened.
 */
#include "base/HeldFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
// The buffer each read fills, so the callback never gets a piece larger than 1 MiB; a 2.5 MiB file
// arrives in at least three pieces.
constexpr qint64 PieceBytes = 1024 * 1024;

#ifdef Q_OS_WIN
QString systemMessage(DWORD code)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // FormatMessageW allocates the text itself; when it finds none, the error number is given
    // instead.
    const QString message = text ? QString::fromWCharArray(text).trimmed()
                                 : QStringLiteral("system error %1").arg(code);
    LocalFree(text);
    return message;
}
#endif
} // namespace

#ifdef Q_OS_WIN

HeldFile::HeldFile(const QString& path)
{
    // Others may read it, as the system does to start it; nobody may write, rename or delete.
    m_handle = CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                           GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // On failure m_handle keeps INVALID_HANDLE_VALUE, which isOpen tests.
    if (m_handle == INVALID_HANDLE_VALUE)
        m_error = systemMessage(GetLastError());
}

HeldFile::~HeldFile()
{
    if (isOpen())
        CloseHandle(m_handle);
}

bool HeldFile::isOpen() const
{
    return m_handle != INVALID_HANDLE_VALUE;
}

bool HeldFile::readWhole(const std::function<void(const char*, qint64)>& piece)
{
    if (!isOpen())
        return false;
    LARGE_INTEGER start{};
    // Reading starts at offset 0 wherever an earlier call left the position.
    if (!SetFilePointerEx(m_handle, start, nullptr, FILE_BEGIN)) {
        m_error = systemMessage(GetLastError());
        return false;
    }
    QByteArray buffer(PieceBytes, Qt::Uninitialized);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(m_handle, buffer.data(), DWORD(buffer.size()), &read, nullptr)) {
            m_error = systemMessage(GetLastError());
            return false;
        }
        // A successful read of zero bytes marks the end of the file.
        if (read == 0)
            return true;
        piece(buffer.constData(), read);
    }
}

#else

HeldFile::HeldFile(const QString& path)
{
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    // m_fd stays negative, so isOpen is false and readWhole returns false at once.
    if (m_fd < 0)
        m_error = QString::fromLocal8Bit(std::strerror(errno));
}

HeldFile::~HeldFile()
{
    if (isOpen())
        ::close(m_fd);
}

bool HeldFile::isOpen() const
{
    return m_fd >= 0;
}

bool HeldFile::readWhole(const std::function<void(const char*, qint64)>& piece)
{
    if (!isOpen())
        return false;
    if (::lseek(m_fd, 0, SEEK_SET) < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    QByteArray buffer(PieceBytes, Qt::Uninitialized);
    for (;;) {
        const ssize_t read = ::read(m_fd, buffer.data(), size_t(buffer.size()));
        // A read interrupted by a signal is tried again, not reported as an error.
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        if (read == 0)
            return true;
        piece(buffer.constData(), read);
    }
}

#endif
