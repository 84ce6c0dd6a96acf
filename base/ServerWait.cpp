#include "base/ServerWait.h"

namespace ServerWait {
namespace {
Waiter& waiter()
{
    static Waiter installed;
    return installed;
}
} // namespace

void setWaiter(Waiter w)
{
    waiter() = std::move(w);
}

void run(const Call& call)
{
    if (waiter())
        waiter()(call);
    else
        call();
}

} // namespace ServerWait
