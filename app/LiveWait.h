#pragma once
// Keeps the windows alive while the program waits for the database server. A call to the server
// runs on a thread of its own while the window's thread goes on painting; closing a window and
// the timers wait until the call has ended. After a second the busy pointer shows and the status
// line says what the program waits for, with the seconds so far: clicks and keys given in such a
// wait, and until the action waiting ends, are dropped, and the drop told; those of a shorter
// wait, which the user did not see, come after the action in order. A call made while another
// waits is refused. The waits themselves are the connection's own, bounded by its time-outs.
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
    // The error of a call made while another waits.
    static QString refusalText();

private:
    struct Worker;
    void wait(const std::function<void()>& call);

    std::unique_ptr<Worker> m_worker;
    std::function<void(const QString&)> m_statusLine;
    bool m_waiting = false;
};
