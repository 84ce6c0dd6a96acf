/*
 * Runs pending non-input events once, leaving user input queued for later.
 */
#include "base/KeepPainting.h"

#include <QCoreApplication>
#include <QEventLoop>

void keepWindowsPainted()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
