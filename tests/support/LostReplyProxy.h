#pragma once
// A loopback TCP proxy in front of a MySQL server that can lose a reply, as a network that fails
// right after the server has done the work: once told a piece of statement text, it forwards the
// next client packet holding it to the server and drops everything the server sends back on
// that connection, and after five seconds closes it. With ServerSideStaysOpen the link is cut
// for good instead: nothing more passes either way, and the server's side of the connection
// stays open (no close reaches the server) until the proxy ends. It runs on a thread of its own,
// so it keeps forwarding while the program waits for the server.
#include <QByteArray>
#include <QThread>
#include <memory>
#include <mutex>

class QEventLoop;

class LostReplyProxy
{
public:
    enum Mode { ReplyLost, ServerSideStaysOpen };
    explicit LostReplyProxy(int serverPort, Mode mode = ReplyLost);
    ~LostReplyProxy();
    int port() const { return m_port; }
    void dropReplyTo(const QByteArray& statementPart);

private:
    bool takesReply(const QByteArray& clientBytes);

    int m_serverPort;
    Mode m_mode;
    int m_port = 0;
    std::unique_ptr<QThread> m_thread;
    QEventLoop* m_loop = nullptr;
    std::mutex m_mutex;
    QByteArray m_armed;
};
