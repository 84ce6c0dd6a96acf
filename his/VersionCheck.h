#pragma once
// The start-up comparison of this build with the build published for the program in sys_var,
// so every workstation learns when a newer build is out.
#include <QString>
#include <QStringList>

class TDSDM;

// Publishes this build when nothing is published yet, reads the published build (sys_var
// "application_korvalen") into dm.session.PublishedBuild and answers whether it is newer than
// this one. When it is not, this build's number is written, so the published number only
// rises. A failed write is ignored. A published value that is not an integer throws
// Error("'<value>' is not a valid integer value").
bool checkPublishedBuild(TDSDM& dm);
// The check's readings of the published build, as it sends them when nothing is published yet
// or another build is: the first, the second, and the publishing's (its own reading and the
// row). When the first finds a number, the check writes nothing before the others, so they can
// be sent ahead with it; when it finds none, the check drops the others' answers sent ahead and
// reads again after its write.
QStringList publishedBuildReads();

// The updater's address that patch holds for the program's file name (name and extension);
// empty when there is none or it is NULL.
QString readUpdaterAddress(TDSDM& dm, const QString& programFileName);
