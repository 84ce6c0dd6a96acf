#pragma once
// The self-update's work, apart from the window that shows it: the offer, the download of the
// updater into the temporary folder, and its start.
#include "app/Downloader.h"

#include <functional>

class QProgressBar;
class TDSDM;
struct Messages;
struct Platform;

// Today's setup program is about 10 MB: a few times that is written to the disk, and no more.
constexpr qint64 UpdaterMaxBytes = qint64(64) * 1024 * 1024;

// Where the download's progress goes (the window's progress bar).
struct UpdaterProgress
{
    std::function<void(WorkMode, qint64)> begin;
    std::function<void(WorkMode, qint64)> work;
};

// The download's progress on a progress bar: reading only, the byte counts' low 32 bits as the
// bar takes them.
UpdaterProgress progressOn(QProgressBar& bar);

// Offers the newer build, downloads the updater from the address that patch holds for this
// program's file name into the temporary folder (as it arrives, at most 64 MB), checks it
// against the publisher's release statement published beside it, and starts it. True when the
// updater was started and the program is to end; false when offline or declined (each said to
// the user), when the release statement is missing, does not verify with `publisherKey` or
// does not describe the file, when the file is of this build or an older one (each said to the
// user; the file is removed), or when the updater could not be started (said to the user). The
// file checked is held open until the updater has started from it. An empty `publisherKey` (a
// build made without one) starts the updater unverified and says so in the daily log. Throws
// Error when the address is not usable or the download fails (nothing is left then).
[[nodiscard]] bool downloadAndStartUpdater(TDSDM& dm, Platform& platform, Messages& messages,
                                           const UpdaterProgress& progress,
                                           const QByteArray& publisherKey);

// Removes an updater a former update left in the temporary folder, once it has run.
void removeLeftUpdater(Platform& platform);
