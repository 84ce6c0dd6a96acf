#pragma once
// Rewriting a file through its own handle, for a file whose folder takes no new file (installed,
// the program's folder is the administrators' and only the settings file the users'). Nothing
// can be written beside it and renamed over it, so the old bytes are first kept in the user's
// own local application-data folder (Korvalen\kept), on the disk; a rewrite cut off by a failed
// write is undone at once, and one cut off by the program's end or a power cut is undone the next
// time the file is read (finishCutRewrite). The file reads as before or as after, never as neither.
#include <QByteArray>
#include <QString>

// True once the new bytes read back whole; false when the file is missing or unreadable, the
// old bytes could not be kept, or the write failed (the old bytes are then back).
bool rewriteInPlace(const QString& path, const QByteArray& content);

// What a cut rewrite of the file left: the file as before or as after stays and the kept bytes
// go; a file holding neither gets the old bytes back. Does nothing when no rewrite was cut.
void finishCutRewrite(const QString& path);

// The first step of rewriteInPlace, on its own for tests that cut a rewrite: keeps the old
// bytes and the digest of what is about to be written. False, and nothing kept, when they are
// not on the disk.
bool keepBeforeRewrite(const QString& path, const QByteArray& before, const QByteArray& after);

// Where the kept bytes of the file's rewrite lie.
QString keptRewritePath(const QString& path);
