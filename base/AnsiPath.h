#pragma once
// Paths for libraries that open files through the system's ANSI calls (on Windows, the
// non-Unicode code page of the workstation).
#include <QByteArray>
#include <QString>

// The path as such a library must be given it so that it names the same file or folder: as it
// is when every character is in the code page, else Windows' short (8.3) form of it. Empty when
// neither can name it (short names switched off on that drive). Elsewhere the local encoding.
QByteArray ansiPath(const QString& path);
