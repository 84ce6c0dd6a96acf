#include "base/BusyScope.h"

namespace {
int g_depth = 0;
std::function<void(bool)>& indicator()
{
    static std::function<void(bool)> shown;
    return shown;
}
} // namespace

BusyScope::BusyScope()
{
    if (g_depth++ == 0 && indicator())
        indicator()(true);
}

BusyScope::~BusyScope()
{
    if (--g_depth == 0 && indicator())
        indicator()(false);
}

bool BusyScope::active()
{
    return g_depth > 0;
}

void BusyScope::setIndicator(std::function<void(bool)> shown)
{
    // A change while work runs hands the busy state over, so nothing stays busy.
    if (g_depth > 0 && indicator())
        indicator()(false);
    indicator() = std::move(shown);
    if (g_depth > 0 && indicator())
        indicator()(true);
}
