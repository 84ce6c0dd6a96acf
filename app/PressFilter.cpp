#include "app/PressFilter.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleHints>

PressFilter::PressFilter(QObject* parent) : QObject(parent) {}

qint64 PressFilter::doubleClickTime()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

bool PressFilter::dropsPress(QWidget* target, const QMouseEvent* press)
{
    const quint64 at = press->timestamp();
    const auto within = [at](quint64 since) {
        return at >= since && at - since < quint64(doubleClickTime());
    };
    if (m_dialogClosed) {
        if (within(m_dialogClosedAt))
            return true;
        m_dialogClosed = false;
    }
    if (!qobject_cast<QPushButton*>(target))
        return false;
    if (target == m_lastButton && within(m_lastButtonPressAt)) {
        m_lastButtonPressAt = at; // a triple click is one press too
        return true;
    }
    m_lastButton = target;
    m_lastButtonPressAt = at;
    return false;
}

bool PressFilter::dropsKey(QWidget* target, const QKeyEvent* key)
{
    // Space or Enter held down on a button presses it once, not once per repeat. The window
    // system does not always mark the repeats (a repeat whose release came apart from its
    // press looks like a new press), so a press of the same key within the double-click time
    // counts as a repeat too. A time of 0 is no time (a program's own key event).
    if (!qobject_cast<QAbstractButton*>(target))
        return false;
    if (key->isAutoRepeat())
        return true;
    const quint64 at = key->timestamp();
    const bool repeat = at != 0 && target == m_lastKeyButton && key->key() == m_lastKey &&
                        at >= m_lastKeyPressAt &&
                        at - m_lastKeyPressAt < quint64(doubleClickTime());
    m_lastKeyButton = target;
    m_lastKey = key->key();
    m_lastKeyPressAt = at;
    return repeat;
}

bool PressFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* press = static_cast<QMouseEvent*>(event);
        const bool drop = dropsPress(widget, press);
        m_lastMouseAt = press->timestamp();
        m_dropRelease = drop;
        return drop;
    }
    case QEvent::MouseButtonRelease: {
        m_lastMouseAt = static_cast<QMouseEvent*>(event)->timestamp();
        const bool drop = m_dropRelease;
        m_dropRelease = false;
        return drop;
    }
    case QEvent::KeyPress:
        return dropsKey(widget, static_cast<QKeyEvent*>(event));
    case QEvent::KeyRelease:
        return static_cast<QKeyEvent*>(event)->isAutoRepeat() &&
               qobject_cast<QAbstractButton*>(widget);
    case QEvent::Hide:
        if (widget->isWindow() && qobject_cast<QDialog*>(widget)) {
            m_dialogClosed = true;
            m_dialogClosedAt = m_lastMouseAt;
        }
        return false;
    default:
        return false;
    }
}
