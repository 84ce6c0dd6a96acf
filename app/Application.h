#pragma once
// The application object's identity, set once at the start, before anything reads it.

// Names the program "Korvalen" with its build as version (the command line's answers and the
// log folder follow the name). No display name is set: the window system would append it to
// every window's title, and the titles are exactly as given.
void setUpApplication();
