#include "base/ServerWait.h"

#include <QThread>

#include <atomic>
#include <chrono>

namespace ServerWait {
namespace {

// Read and written only on the thread it serves.
Waiter& waiter()
{
    static Waiter installed;
    return installed;
}

// The thread the waiter serves; asked from every thread.
std::atomic<QThread*>& served()
{
    static std::atomic<QThread*> thread{nullptr};
    return thread;
}

} // namespace

void setWaiter(Waiter w)
{
    if (!w) {
        served() = nullptr;
        waiter() = nullptr;
        return;
    }
    waiter() = std::move(w);
    served() = QThread::currentThread();
}

void run(const Call& call)
{
    if (served().load() == QThread::currentThread() && waiter())
        waiter()(call);
    else
        call();
}

void waitFor(const std::shared_future<void>& work)
{
    if (work.valid() && work.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        run([&work] { work.wait(); });
}

} // namespace ServerWait
