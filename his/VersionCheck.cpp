#include "his/VersionCheck.h"

#include "base/Error.h"
#include "db/DataPacket.h"
#include "db/QueryLayer.h"
#include "db/ReadAhead.h"
#include "db/SqlValue.h"
#include "db/TDSDM.h"
#include "his/HostUtils.h"

namespace {
// Where the newest build that has started publishes its number.
const char* const PublishedBuildName = "application_korvalen";

// Publishing is a courtesy to the other workstations: a user who may not write sys_var still
// gets the patient loaded.
void publish(TDSDM& dm, const QString& name, const QString& value)
{
    try {
        SetSysVar(dm, name, value);
    } catch (const Error& e) {
        dm.passOnIfDown(e);
        // otherwise ignored: the start goes on
    }
}
} // namespace

bool checkPublishedBuild(TDSDM& dm)
{
    const QString name = QLatin1String(PublishedBuildName);
    const QString ours = QString::number(SessionValues::BuildNumber);
    if (GetSysVar(dm, name).isEmpty()) {
        // Read before the write that follows: what was read ahead of it is old.
        if (ReadAhead* ahead = dm.readAhead())
            ahead->forget(publishedBuildReads());
        publish(dm, name, ours);
    }
    const QString published = GetSysVar(dm, name);
    // Still empty when the write above failed: nothing is published, so nothing is newer.
    dm.session.PublishedBuild = published.isEmpty() ? 0 : toInteger(published);
    if (SessionValues::BuildNumber < dm.session.PublishedBuild)
        return true;
    // Written also when equal: an older build never writes, so the newest started one wins.
    publish(dm, name, ours);
    return false;
}

QStringList publishedBuildReads()
{
    const QString name = QLatin1String(PublishedBuildName);
    const QStringList reading = sysVarReads({name});
    return reading + reading + reading + QStringList{sysVarRowSql(name)};
}

QString readUpdaterAddress(TDSDM& dm, const QString& programFileName)
{
    const QVariant url = QueryValue(dm, QStringLiteral("select url from patch where filename=") +
                                            sqlValue(programFileName));
    return isSqlNull(url) ? QString() : url.toString();
}
