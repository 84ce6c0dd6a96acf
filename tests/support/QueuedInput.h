#pragma once
// Input as the window system hands it to the program: queued, and taken when the program next
// asks for input. A key goes to the window that has the focus then (as Windows hands keys out:
// to a box that opened meanwhile, if any); a click to the window it was made on.
#include <QString>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

inline void queueKey(int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    using Queued = QWindowSystemInterface::AsynchronousDelivery;
    QWindowSystemInterface::handleKeyEvent<Queued>(nullptr, QEvent::KeyPress, key, modifiers, text);
    QWindowSystemInterface::handleKeyEvent<Queued>(nullptr, QEvent::KeyRelease, key, modifiers,
                                                   text);
}

// A click in the middle of the widget.
inline void queueClick(QWidget* widget)
{
    using Queued = QWindowSystemInterface::AsynchronousDelivery;
    QWindow* window = widget->window()->windowHandle();
    const QPoint at = widget->mapTo(widget->window(), widget->rect().center());
    const QPoint global = widget->mapToGlobal(widget->rect().center());
    QWindowSystemInterface::handleMouseEvent<Queued>(window, at, global, Qt::LeftButton,
                                                     Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<Queued>(window, at, global, Qt::NoButton,
                                                     Qt::LeftButton, QEvent::MouseButtonRelease);
}
