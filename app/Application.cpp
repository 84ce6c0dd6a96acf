#include "app/Application.h"

#include <QCoreApplication>

void setUpApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("PP Special"));
}
