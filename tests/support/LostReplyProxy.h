#pragma once
// A loopback TCP proxy in front of a MySQL server that can lose a reply, as a network that fails
// right after the server has done the work: once told a piece of statement text, it forwards the
// next client packet holding it to the server and drops everything the server sends back on
// that connection, and after five seconds closes it. It runs on a thread of its own, so it keeps
// forwarding while the program waits for the server.
#include <QByteArray>
#include <QThread>
#include <memory>
#include <mutex>

class QEventLoop;

class LostReplyProxy
{
public:
    explicit LostReplyProxy(int serverPort);
    ~LostReplyProxy();
    int port() const { return m_port; }
    void dropReplyTo(const QByteArray& statementPart);

private:
    bool takesReply(const QByteArray& clientBytes);

    int m_serverPort;
    int m_port = 0;
    std::unique_ptr<QThread> m_thread;
    QEventLoop* m_loop = nullptr;
    std::mutex m_mutex;
    QByteArray m_armed;
};
