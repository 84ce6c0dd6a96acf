#pragma once
// Clicks and keys the user gave while the program could not take them. The window system holds
// them in its queue until the program asks for input again; replayed then, they would act on
// whatever is in front at that moment (a message box that opened meanwhile, say). This drops
// them where they must not act, and keeps a window that has just opened from a key held down
// since before it opened. Watches the whole application.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

class QWidget;

class HeldInput : public QObject
{
    Q_OBJECT
public:
    // Drops the clicks, keys and wheel turns that wait in the window system's queue now. The
    // rest of the queue (painting, posted calls, timers) is handled as usual.
    static void dropQueued();

    // For as long as it lives, the window (a message box opening now) takes only keys pressed
    // after it opened: a key held down since before (its auto-repeats, marked or not) and the
    // release of a key it did not see pressed do not reach it. (The queue is not read here: the
    // code that opens a box may have queued its own work for the box's loop.)
    class FreshFor
    {
    public:
        explicit FreshFor(QWidget& window);
        ~FreshFor();
        FreshFor(const FreshFor&) = delete;
        FreshFor& operator=(const FreshFor&) = delete;

    private:
        QPointer<QWidget> m_window;
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A window opened with FreshFor, and the keys it has seen pressed, or held since before.
    struct Fresh
    {
        QPointer<QWidget> window;
        QSet<int> held;    // held down since before it opened, while their repeats go on
        QSet<int> pressed; // pressed since it opened
    };

    HeldInput();
    // The one instance, first in the application's filters (so it sees what the others drop).
    static HeldInput& watching();
    // Milliseconds on the program's own clock.
    qint64 now() const;
    // The key was last pressed within a repeat's distance of now: it is still held down.
    bool repeating(int key) const;
    bool isInside(QObject* watched, const QWidget* window) const;

    bool m_dropping = false;
    QHash<int, qint64> m_lastPress; // each key's last press, on the program's clock
    QList<Fresh> m_fresh;           // the innermost last
};
