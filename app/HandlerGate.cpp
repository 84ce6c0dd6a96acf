#include "app/HandlerGate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

HandlerGate::HandlerGate(QWidget& window, Messages& messages)
    : QObject(&window), m_window(window), m_messages(messages)
{
    QCoreApplication::instance()->installEventFilter(this);
}

void HandlerGate::dropQueuedInput()
{
    // A round trip blocks the window; clicks and keys made meanwhile wait in the window
    // system's queue and would be replayed now, each as a new action (three rows for three
    // impatient clicks). Let them arrive while the filter still drops them.
    m_droppingInput = true;
    QCoreApplication::processEvents();
    m_droppingInput = false;
}

bool HandlerGate::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Only the window's own input: dialogs and message boxes opened meanwhile work.
        if (isBusy() && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &m_window)
            return true;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
