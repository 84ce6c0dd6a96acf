#include "app/QtMessages.h"
#include "app/SystemPlatform.h"
#include "app/TStart_f.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("PP Special"));
    // Thai texts with Western digits, whatever the workstation's regional settings: a Thai
    // Windows would otherwise give every number and date box Thai digits.
    QLocale::setDefault(QLocale(QLocale::Thai, QLocale::Thailand));
    QtMessages messages;
    SystemPlatform platform;
    TStart_f Start_f(messages, platform);
    Start_f.show();
    return QApplication::exec();
}
