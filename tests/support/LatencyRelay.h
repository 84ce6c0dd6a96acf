#pragma once
// A loopback TCP relay between the program and a MySQL server, as a link to a distant server: it
// holds each request for a set delay before passing it on, and counts the round trips, a round
// trip being what a client sends after the server last answered it (the greeting, the login and
// every statement or ping). It runs on a thread of its own, so it relays while the program waits.
#include <QThread>
#include <atomic>
#include <memory>

class QEventLoop;

class LatencyRelay
{
public:
    explicit LatencyRelay(int serverPort, int delayMs = 0);
    ~LatencyRelay();
    LatencyRelay(const LatencyRelay&) = delete;
    LatencyRelay& operator=(const LatencyRelay&) = delete;

    int port() const { return m_port; }
    void setDelay(int ms) { m_delayMs = ms; }
    // Round trips of every connection through the relay since the last reset.
    int roundTrips() const { return m_roundTrips; }
    void resetCount() { m_roundTrips = 0; }

private:
    int m_serverPort;
    int m_port = 0;
    std::atomic<int> m_delayMs;
    std::atomic<int> m_roundTrips{0};
    std::unique_ptr<QThread> m_thread;
    QEventLoop* m_loop = nullptr;
};
