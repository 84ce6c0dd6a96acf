/*
 * Parented to the window, so the gate is destroyed with it.
 */
#include "app/HandlerGate.h"

#include <QWidget>

HandlerGate::HandlerGate(QWidget& window, Messages& messages)
    : QObject(&window), m_messages(messages)
{
}
