#pragma once
// Clicks and keys the user gave while the program could not take them. The window system holds
// them in its queue until the program asks for input again. Given during a short wait that the
// window never showed, they come then, whole and in order, as typed ahead. Given before a window
// opened (a message box, a question, a form), or during a wait the window showed, they would act
// on what she did not see when she gave them: this drops them all, says so, and keeps a window
// that has just opened from a key held down since before it opened. Watches the whole
// application.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>

class QWidget;

class HeldInput : public QObject
{
    Q_OBJECT
public:
    // Drops the clicks, keys and wheel turns that wait in the window system's queue now. The
    // rest of the queue (painting, posted calls, timers) is handled as usual. A press dropped (a
    // key or a button pressed; not a release, a move or a held key's repeat) is told: the daily
    // log says how many, and the drop notice shows. Returns the presses dropped.
    static int dropQueued();
    // Shows droppedText() where the user looks while she waits (the status bar); none: nothing
    // shows, the daily log still says it.
    static void setDropNotice(std::function<void()> notice);
    // A modal window opens now, its loop next: what waits in the queue was given before it opened
    // and does not reach it. Input is dropped from now until that loop has read the queue (a few
    // milliseconds), as by dropQueued(); the rest of the queue is left to it (the opener may have
    // queued work for the window).
    static void dropAsItOpens();
    static QString droppedText();
    // Logs and shows that so many presses did nothing, if any did (a press through accessibility
    // on a window whose action still runs, say).
    static void tellDropped(int presses);

    // A wait has just been shown, and what was given during it dropped: what is given from now
    // until the action waiting ends goes too, when it ends.
    static void waitShown();
    // The action running in the current event loop has ended: the input given during it is
    // dropped if it showed a wait, and otherwise left to come in order.
    static void actionEnded();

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

    // Reads the window system's queue, dropping the input in it; the presses dropped.
    int readQueueDropping();

    int m_dropping = 0; // input is being dropped (by so many drops at once)
    static constexpr int NoWait = -1;
    int m_droppedPresses = 0;     // presses dropped so far
    int m_shownWaitLoop = NoWait; // the event loop level of the action that showed a wait
    std::function<void()> m_notice;
    QHash<int, qint64> m_lastPress; // each key's last press, on the program's clock
    QList<Fresh> m_fresh;           // the innermost last
};
