#include "app/Application.h"

#include "db/SessionValues.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontDatabase>

void setUpApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Korvalen"));
    QCoreApplication::setApplicationVersion(
        QStringLiteral("build %1").arg(SessionValues::BuildNumber));
}

void setUpThaiFont()
{
#ifdef Q_OS_WIN
    QFont font = QApplication::font();
    if (QFontDatabase::writingSystems(font.family()).contains(QFontDatabase::Thai))
        return;
    // Windows' own Thai interface fonts first, then the free ones a Linux machine lends to Wine,
    // then any family with Thai letters.
    const QStringList installed = QFontDatabase::families(QFontDatabase::Thai);
    QString family = installed.value(0);
    for (const char* preferred : {"Leelawadee UI", "Tahoma", "Leelawadee", "Microsoft Sans Serif",
                                  "Loma", "Garuda", "Noto Sans Thai"})
        if (installed.contains(QLatin1String(preferred))) {
            family = QLatin1String(preferred);
            break;
        }
    if (family.isEmpty())
        return;
    font.setFamilies({family});
    QApplication::setFont(font);
#endif
}
