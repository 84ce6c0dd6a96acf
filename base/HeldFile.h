#pragma once
// A file opened for reading and held: on Windows, for as long as it stays open nobody can write
// to it, rename it or delete it (other readers, and the system starting it as a program, may
// still open it). What is read through it is then what a start of the file runs. Elsewhere the
// file is opened the usual way; its folder's rights are what protect it.
#include <QString>

#include <functional>

class HeldFile
{
public:
    explicit HeldFile(const QString& path);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool isOpen() const;
    // Why it could not be opened or read, in the system's words.
    QString errorString() const { return m_error; }
    // Reads the file from its start to its end, handing each piece read to `piece`; false on a
    // read error.
    bool readWhole(const std::function<void(const char* data, qint64 size)>& piece);

private:
#ifdef Q_OS_WIN
    void* m_handle;
#else
    int m_fd;
#endif
    QString m_error;
};
