#include "app/Application.h"

#include "db/SessionValues.h"

#include <QCoreApplication>

void setUpApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Korvalen"));
    QCoreApplication::setApplicationVersion(
        QStringLiteral("build %1").arg(SessionValues::BuildNumber));
}
