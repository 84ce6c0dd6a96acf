// Writes an encrypted settings file for the demo: write-settings FILE HOST PORT DB USER PASSWORD
#include "base/Error.h"
#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 7) {
        std::fprintf(stderr, "usage: korvalen-settings FILE HOST PORT DB USER PASSWORD\n");
        return 2;
    }
    DialogSettings entries;
    entries.connection = ConnectionValues{args[2], args[5], args[6], args[4], args[3]};
    entries.scale = QStringLiteral("1.4");
    entries.mode = QStringLiteral("1.พยาบาล");
    try {
        writeSettings(args[1], entries);
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
