#include "app/HandlerGate.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace {

// A key that types into a text box: a character, no command (Enter, Esc, Delete, Tab, arrows,
// Ctrl or Alt with a key). It changes the box's text and nothing else.
bool isTyping(QObject* watched, const QKeyEvent* key)
{
    const auto* editable = qobject_cast<QComboBox*>(watched);
    if (!qobject_cast<QLineEdit*>(watched) && !qobject_cast<QAbstractSpinBox*>(watched) &&
        !(editable && editable->isEditable()))
        return false;
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key->text();
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!c.isPrint())
            return false;
    return true;
}

} // namespace

HandlerGate::HandlerGate(QWidget& window, Messages& messages)
    : QObject(&window), m_window(window), m_messages(messages)
{
    QCoreApplication::instance()->installEventFilter(this);
}

void HandlerGate::dropQueuedInput()
{
    // A round trip blocks the window; clicks and keys made meanwhile wait in the window
    // system's queue and would be replayed now, each as a new action (three rows for three
    // impatient clicks). Let them arrive while the filter still drops them (typing goes on to
    // its box).
    m_droppingInput = true;
    QCoreApplication::processEvents();
    m_droppingInput = false;
}

bool HandlerGate::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (isTyping(watched, static_cast<QKeyEvent*>(event)))
            break;
        [[fallthrough]];
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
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
