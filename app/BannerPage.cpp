/*
 * Opens the help page kept beside the executable through the platform's "open" action, but only
 * when the file exists.
 */
#include "app/BannerPage.h"

#include "base/Platform.h"

#include <QDir>
#include <QFileInfo>

namespace {

const char* const PageFile = "Korvalen-help.html";

} // namespace

void openBannerPage(Platform& platform)
{
    // Resolved against the executable's folder, not the working directory.
    const QString page =
        QFileInfo(platform.executablePath()).absoluteDir().filePath(QLatin1String(PageFile));
    if (!QFileInfo::exists(page))
        return;
    platform.runProgram(QStringLiteral("open"), QDir::toNativeSeparators(page), QString(),
                        ShowMode::Normal, QString());
}
