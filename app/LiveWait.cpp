#include "app/LiveWait.h"

#include "base/BusyScope.h"
#include "base/ServerWait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Most calls are answered within a few milliseconds: they are waited for in place, and only a
// call that takes longer gets the event loop.
constexpr auto QuickAnswer = std::chrono::milliseconds(30);
constexpr int ShowAfterMs = 1000;

// What the windows' thread leaves for later while a call waits. Closing a window: its objects
// are in use. Timers: a timer's handler could make a call of its own on the connection that is
// in the middle of the waiting one (the start-up chain's next step, say); a repeating timer
// fires again after the wait, and a single shot is left armed until then. Only the timer that
// shows the wait runs.
class WaitHold : public QObject
{
public:
    explicit WaitHold(const QObject& shown) : m_shown(shown) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close ||
            (event->type() == QEvent::Timer && watched != &m_shown)) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QObject& m_shown;
};

} // namespace

struct LiveWait::Worker
{
    struct Job
    {
        const std::function<void()>* call = nullptr;
        std::exception_ptr error;
        bool done = false;
        QEventLoop* loop = nullptr; // told when the job is done, if it waits in one
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job*> jobs;
    bool quit = false;
    std::thread thread{[this] { serve(); }};

    ~Worker()
    {
        {
            const std::lock_guard lock(mutex);
            quit = true;
        }
        changed.notify_all();
        thread.join();
    }

    void serve()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return quit || !jobs.empty(); });
            if (jobs.empty())
                return;
            Job* job = jobs.front();
            lock.unlock();
            std::exception_ptr error;
            try {
                (*job->call)();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            jobs.pop_front();
            job->error = error;
            job->done = true;
            // Posted while the job's owner cannot see it done, so the loop is still there.
            if (job->loop)
                QMetaObject::invokeMethod(job->loop, &QEventLoop::quit, Qt::QueuedConnection);
            changed.notify_all();
        }
    }
};

LiveWait::LiveWait(std::function<void(const QString&)> statusLine)
    : m_worker(std::make_unique<Worker>()), m_statusLine(std::move(statusLine))
{
    ServerWait::setWaiter([this](const ServerWait::Call& call) { wait(call); });
}

LiveWait::~LiveWait()
{
    ServerWait::setWaiter(nullptr);
}

QString LiveWait::waitingText(int seconds)
{
    return QStringLiteral("กำลังรอคำตอบจากฐานข้อมูล HIS ... %1 วินาที").arg(seconds);
}

void LiveWait::wait(const std::function<void()>& call)
{
    // Other threads (a second connection opened side by side) wait as they are.
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        call();
        return;
    }
    Worker::Job job;
    job.call = &call;
    std::unique_lock lock(m_worker->mutex);
    m_worker->jobs.push_back(&job);
    m_worker->changed.notify_all();
    const auto isDone = [&job] { return job.done; };
    // A call made while another waits (by a timer that fired meanwhile) queues behind it and is
    // waited for in place: the windows are already kept alive by the one waiting.
    if (!m_worker->changed.wait_for(lock, QuickAnswer, isDone) && m_waiting)
        m_worker->changed.wait(lock, isDone);
    if (!job.done) {
        QEventLoop loop;
        job.loop = &loop;
        lock.unlock();

        m_waiting = true;
        std::optional<BusyScope> busy;
        int seconds = 0;
        QTimer shown;
        WaitHold hold(shown);
        QCoreApplication::instance()->installEventFilter(&hold);
        shown.setInterval(ShowAfterMs);
        QObject::connect(&shown, &QTimer::timeout, [&] {
            if (!busy)
                busy.emplace();
            if (m_statusLine)
                m_statusLine(waitingText(++seconds));
        });
        shown.start();
        // The application quitting tells every running loop to end, this one too: it goes on
        // until the call has ended, since the call is using the job and the connection.
        for (;;) {
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            const std::lock_guard check(m_worker->mutex);
            if (job.done)
                break;
        }
        shown.stop();
        if (seconds > 0 && m_statusLine)
            m_statusLine(QString());
        busy.reset();
        QCoreApplication::instance()->removeEventFilter(&hold);
        m_waiting = false;
        lock.lock();
    }
    if (job.error)
        std::rethrow_exception(job.error);
}
