#include "app/LiveWait.h"

#include "app/HeldInput.h"
#include "base/BusyScope.h"
#include "base/Error.h"
#include "base/ServerWait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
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
        QObject* waker = nullptr; // told when the job is done, if its owner waits for events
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
            // Posted while the job's owner cannot see it done, so the waker is still there.
            if (job->waker)
                QMetaObject::invokeMethod(
                    job->waker, [] {}, Qt::QueuedConnection);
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

QString LiveWait::refusalText()
{
    return QStringLiteral(
        "โปรแกรมยังรอคำตอบจากฐานข้อมูล HIS ของงานที่ทำอยู่ งานนี้จึงยังไม่ได้ทำ กรุณารอให้งานนั้นเสร็จแล้วลองใหม่\n"
        "Refused: another call to the database server is still waiting for its answer");
}

void LiveWait::wait(const std::function<void()>& call)
{
    // A call made while another waits (a posted call run meanwhile) would queue behind it on the
    // one thread of calls, and the windows would stand still until both had ended: refused.
    if (m_waiting)
        throw Error(refusalText());
    Worker::Job job;
    job.call = &call;
    std::unique_lock lock(m_worker->mutex);
    m_worker->jobs.push_back(&job);
    m_worker->changed.notify_all();
    const auto isDone = [&job] { return job.done; };
    m_worker->changed.wait_for(lock, QuickAnswer, isDone);
    if (!job.done) {
        QObject waker;
        job.waker = &waker;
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
        // Events are handled here until the call has ended; clicks and keys stay in the window
        // system's queue meanwhile. No event loop of its own: once the application is quitting,
        // every loop started returns at once, and waiting in one would spin.
        for (;;) {
            {
                const std::lock_guard check(m_worker->mutex);
                if (job.done)
                    break;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                            QEventLoop::ExcludeUserInputEvents);
        }
        shown.stop();
        if (seconds > 0 && m_statusLine)
            m_statusLine(QString());
        // What was pressed while the window showed the wait did not act then and does not act
        // now: dropped, before anything (a message box) can take it, and so is what comes until
        // the action ends. A wait too short to be seen leaves its input to come in order, as
        // typed ahead.
        if (busy) {
            HeldInput::dropQueued();
            HeldInput::waitShown();
        }
        busy.reset();
        QCoreApplication::instance()->removeEventFilter(&hold);
        m_waiting = false;
        lock.lock();
    }
    if (job.error)
        std::rethrow_exception(job.error);
}
