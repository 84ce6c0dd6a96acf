#pragma once
// Keeps the windows alive while the program waits for the database server. A call to the server
// runs on a thread of its own while the window's thread goes on painting; clicks and keys wait
// until the call has ended (the handler gates then deal with them, as after any action), and so
// do closing a window and the timers. After a second the busy pointer shows and the status line
// says what the program waits for, with the seconds so far. The waits themselves are the
// connection's own, bounded by its time-outs.
#include <QString>

#include <functional>
#include <memory>

class LiveWait
{
public:
    // statusLine: shows a line of text in the window's status bar; an empty text takes it away.
    explicit LiveWait(std::function<void(const QString&)> statusLine);
    ~LiveWait();
    LiveWait(const LiveWait&) = delete;
    LiveWait& operator=(const LiveWait&) = delete;

    // The status line while waiting, after so many seconds.
    static QString waitingText(int seconds);

private:
    struct Worker;
    void wait(const std::function<void()>& call);

    std::unique_ptr<Worker> m_worker;
    std::function<void(const QString&)> m_statusLine;
    bool m_waiting = false;
};
