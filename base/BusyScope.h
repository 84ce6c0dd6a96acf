#pragma once
// Marks work that keeps the user waiting (connecting, loading a form, saving). While any such
// work runs the program shows the busy pointer; it is back to normal when the last one ends,
// however it ends.
#include <functional>

class BusyScope
{
public:
    BusyScope();
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    static bool active();
    // What busy looks like, given by the windows' floor: called with true when the first scope
    // opens and with false when the last one closes. Nothing shows while none is set.
    static void setIndicator(std::function<void(bool busy)> indicator);
};
