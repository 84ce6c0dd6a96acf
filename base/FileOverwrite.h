#pragma once
// Writes over an existing file through a handle of its own, which needs no right on the file's
// folder: the bytes from the start, the file cut to their length, and everything asked of the
// disk itself before it returns (not left in the system's cache, where a power cut loses it).
// No write buffer of the program's own stands between: a write that does not all go in is
// known at once, and nothing stale follows later.
#include <QByteArray>
#include <QString>

enum class IfMissing {
    Fail,
    Create,
};

// False when the file cannot be opened for writing or any step fails; the file may then hold
// part of the bytes, and the caller puts back what it must. A missing file is made only when
// asked.
bool overwriteFile(const QString& path, const QByteArray& bytes,
                   IfMissing ifMissing = IfMissing::Fail);
