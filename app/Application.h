#pragma once
// The application object's identity, set once at the start, before anything reads it.

// Names the program "Korvalen" with its build as version (the command line's answers and the
// log folder follow the name). No display name is set: the window system would append it to
// every window's title, and the titles are exactly as given.
void setUpApplication();

// Makes the application's font one whose family has Thai letters, at the size the system gives.
// A Latin-only font (the Windows interface font) leaves Thai to a fallback font whose marks
// above and below the letters reach beyond the line it measures: boxes sized by that line cut
// them, and a line edit, which centres its text by the text's drawn bounds (far too tall for
// such text in Windows' default font engine), moves the text up out of its box. Needs the
// application object. Other systems keep their font.
void setUpThaiFont();
