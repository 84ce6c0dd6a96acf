#pragma once
// The self-update's work, apart from the window that shows it: the offer, the download of the
// updater into the temporary folder, and its start.
#include "app/Downloader.h"

#include <functional>

class QProgressBar;
class TDSDM;
struct Messages;
struct Platform;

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
// program's file name, checks its signature and starts it. True when the updater was started
// and the program is to end; false when offline or declined (each said to the user), when the
// updater's signature is missing or does not verify with `publisherKey` (said to the user; the
// file is not even saved), when no file is there after the download, or when the updater could
// not be started (said to the user). An empty `publisherKey` (a build made without one) starts
// the updater unverified and says so in the daily log. Throws Error when the address is not
// usable or the download fails.
[[nodiscard]] bool downloadAndStartUpdater(TDSDM& dm, Platform& platform, Messages& messages,
                                           const UpdaterProgress& progress,
                                           const QByteArray& publisherKey);
