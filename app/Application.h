#pragma once
// The application object's identity, set once before the main window is made.

// Names the program "PP Special" for the message boxes' titles. No display name is set: the
// window system would append it to every window's title, and the titles are exactly as given.
void setUpApplication();
