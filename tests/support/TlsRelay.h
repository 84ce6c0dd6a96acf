#pragma once
// A man in the middle between the program and a MySQL server: it passes the server's greeting on,
// and when the client asks for TLS it makes the handshake with the client itself, presenting a
// certificate of its own, and a second one with the server; then it passes on what each side says,
// reading all of it. A client that does not ask for TLS is relayed as it is. It runs on a thread of
// its own, so it relays while the program waits.
#include "base/ConnectionValues.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <memory>

class QEventLoop;

class TlsRelay
{
public:
    // certificate, key: PEM files of what the relay presents to the client.
    TlsRelay(int serverPort, const QString& certificate, const QString& key);
    ~TlsRelay();
    TlsRelay(const TlsRelay&) = delete;
    TlsRelay& operator=(const TlsRelay&) = delete;

    ConnectionValues through(ConnectionValues direct) const
    {
        direct.port = QString::number(m_port);
        return direct;
    }
    // The bytes clients sent inside the TLS the relay made with them, which it read: their
    // logins and statements.
    int readByRelay() const { return m_read; }

private:
    int m_serverPort;
    int m_port = 0;
    std::atomic<int> m_read{0};
    std::unique_ptr<QThread> m_thread;
    QEventLoop* m_loop = nullptr;
};
