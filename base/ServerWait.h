#pragma once
// Calls that wait for the database server's answer. Without a waiter they run where they are
// made, and the thread waits with them; the windows' floor gives one that keeps the windows
// painting meanwhile. The waiter serves the thread that installed it: a call made on any other
// thread (work sent early, a connection opened side by side) runs in place and never touches the
// waiter, so the waiter can be taken away while such a call runs.
#include <functional>
#include <future>

namespace ServerWait {

using Call = std::function<void()>;
// Runs the call and returns when it has ended, passing on what it throws.
using Waiter = std::function<void(const Call& call)>;

// Installs how the calling thread's calls wait; an empty waiter runs them in place.
void setWaiter(Waiter waiter);
void run(const Call& call);

// The call's result, waited for as run() waits.
template <typename Result, typename Function> Result result(Function function)
{
    Result r{};
    run([&] { r = function(); });
    return r;
}

// Waits for work running on another thread as run() waits; work already done (or none) is not
// waited for, without a hand-off to the thread that waits.
void waitFor(const std::shared_future<void>& work);

} // namespace ServerWait
