#pragma once
// A loopback TCP relay between the program and a MySQL server, as the network between them.
// - A link to a distant server: it holds each request for a set delay before passing it on, the
//   connection itself included (the server greets the client that much later), and counts the
//   round trips, a round trip being what a client sends after the server last answered it (the
//   login, every statement or ping; not the connection).
// - A network that fails right after the server has done the work: once told a piece of statement
//   text, it passes the next request holding it to the server and drops everything the server
//   sends back on that connection. The link then closes after five seconds (ReplyLost), or is cut
//   for good (LinkCut): nothing more passes either way, and the server's side of the connection
//   stays open, as behind a dead link, until the relay ends.
// It runs on a thread of its own, so it relays while the program waits.
#include "base/ConnectionValues.h"

#include <QByteArray>
#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

class QEventLoop;

class LatencyRelay
{
public:
    enum Failure { ReplyLost, LinkCut };

    explicit LatencyRelay(int serverPort, int delayMs = 0);
    ~LatencyRelay();
    LatencyRelay(const LatencyRelay&) = delete;
    LatencyRelay& operator=(const LatencyRelay&) = delete;

    int port() const { return m_port; }
    // The same connection values, reaching the server through the relay.
    ConnectionValues through(ConnectionValues direct) const
    {
        direct.port = QString::number(m_port);
        return direct;
    }
    void setDelay(int ms) { m_delayMs = ms; }
    // Takes the offer of TLS out of the server's greeting on new connections: the client sees a
    // server without TLS (benchmarks compare the two on one server).
    void hideTls(bool hide) { m_hideTls = hide; }
    // Round trips of every connection through the relay since the last reset.
    int roundTrips() const { return m_roundTrips; }
    void resetCount() { m_roundTrips = 0; }
    // When the server last sent a client anything (its greeting, an answer), as it reached the
    // relay; the clock's zero before that.
    std::chrono::steady_clock::time_point lastAnswer() const
    {
        return std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(m_lastAnswer.load()));
    }
    // The next request holding the text reaches the server; its answer, and what follows, not.
    void dropReplyTo(const QByteArray& statementPart, Failure failure = ReplyLost);

private:
    // Whether these bytes of a client are the request whose reply is to be lost; how.
    bool losesReply(const QByteArray& clientBytes, Failure& failure);

    int m_serverPort;
    int m_port = 0;
    std::atomic<int> m_delayMs;
    std::atomic<bool> m_hideTls{false};
    std::atomic<int> m_roundTrips{0};
    std::atomic<std::chrono::steady_clock::rep> m_lastAnswer{0};
    std::unique_ptr<QThread> m_thread;
    QEventLoop* m_loop = nullptr;
    std::mutex m_mutex;
    QByteArray m_armed;
    Failure m_failure = ReplyLost;
};
