#pragma once
// Lets the windows paint, and the program's own posted work and timers run, in the middle of
// long work on the windows' thread. The user's clicks and keys stay in the window system's
// queue meanwhile, in the order given: they come after the work, whole, never in its middle.
void keepWindowsPainted();
