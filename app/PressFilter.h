#pragma once
// Input that a hand makes without meaning a second action: the second click of a double-click
// on a push button (one press), a click that lands on the window a dialog uncovered by closing
// within the double-click time (the rest of the click that closed it), and a held key's
// auto-repeat on a button. Watches the whole application; times are the input events' own.
#include <QObject>
#include <QPointer>

class QKeyEvent;
class QMouseEvent;
class QWidget;

class PressFilter : public QObject
{
    Q_OBJECT
public:
    explicit PressFilter(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether this press, on that widget, is to be dropped.
    bool dropsPress(QWidget* target, const QMouseEvent* press);
    bool dropsKey(QWidget* target, const QKeyEvent* key);
    static qint64 doubleClickTime();

    QPointer<QWidget> m_lastButton; // the push button last pressed with the mouse
    quint64 m_lastButtonPressAt = 0;
    quint64 m_lastMouseAt = 0;         // the last mouse press or release anywhere
    bool m_dialogClosed = false;       // a dialog closed since the last mouse press
    quint64 m_dialogClosedAt = 0;      // the mouse input that closed it
    bool m_dropRelease = false;        // the press was dropped: so is its release
    QPointer<QWidget> m_lastKeyButton; // the button last pressed with a key, and the key
    int m_lastKey = 0;
    quint64 m_lastKeyPressAt = 0;
};
