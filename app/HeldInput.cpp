#include "app/HeldInput.h"

#include "base/DailyLog.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyleHints>
#include <QThread>
#include <QWidget>
#include <QWindow>

namespace {

// The queue is read in a few passes: some window systems hand their input to Qt's queue in one
// pass and deliver it in the next.
constexpr int DropPasses = 3;

QElapsedTimer& programClock()
{
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started;
}

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

} // namespace

HeldInput::HeldInput() : QObject(QCoreApplication::instance())
{
    programClock();
}

HeldInput& HeldInput::watching()
{
    static QPointer<HeldInput> instance;
    if (!instance)
        instance = new HeldInput;
    // Installing again puts it first.
    QCoreApplication::instance()->installEventFilter(instance);
    return *instance;
}

qint64 HeldInput::now() const
{
    return programClock().elapsed();
}

bool HeldInput::repeating(int key) const
{
    // A held key repeats many times a second; the window system does not always mark the repeats
    // (a release and a press each time), so a press of the same key within the double-click
    // time of the last one counts as a repeat.
    const auto last = m_lastPress.constFind(key);
    return last != m_lastPress.constEnd() &&
           now() - *last < QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

bool HeldInput::isInside(QObject* watched, const QWidget* window) const
{
    if (!window)
        return false;
    if (watched->isWidgetType())
        return static_cast<QWidget*>(watched)->window() == window;
    if (watched->isWindowType())
        return static_cast<QWindow*>(watched) == window->windowHandle();
    return false;
}

int HeldInput::readQueueDropping()
{
    const int before = m_droppedPresses;
    ++m_dropping;
    for (int pass = 0; pass < DropPasses; ++pass) {
        // Some dispatchers read the window system's queue only once woken: input left there by
        // a wait that excluded it would otherwise stay until the next loop (a message box's).
        if (QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher())
            dispatcher->wakeUp();
        QCoreApplication::processEvents();
    }
    // A loop told to end while its queue was read here (a box closed by its own queued work)
    // may have had that told to this read instead: some dispatchers keep one flag for it. Telling
    // it again only makes the loop look once more.
    if (QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher())
        dispatcher->interrupt();
    --m_dropping;
    return m_droppedPresses - before;
}

void HeldInput::tellDropped(int presses)
{
    if (presses <= 0)
        return;
    logNote(
        QStringLiteral("input"),
        QStringLiteral("%1 key or button presses given during a wait were dropped").arg(presses));
    if (const auto& notice = watching().m_notice)
        notice();
}

int HeldInput::dropQueued()
{
    HeldInput& held = watching();
    const bool inAnotherDrop = held.m_dropping > 0;
    const int dropped = held.readQueueDropping();
    held.m_shownWaitLoop = NoWait;
    if (!inAnotherDrop)
        tellDropped(dropped);
    return dropped;
}

void HeldInput::dropAsItOpens()
{
    HeldInput& held = watching();
    held.m_shownWaitLoop = NoWait;
    const int before = held.m_droppedPresses;
    ++held.m_dropping;
    // Read in the window's own loop: the work the opener has queued for it runs there as usual.
    QMetaObject::invokeMethod(
        &held,
        [&held, before] {
            held.readQueueDropping();
            if (--held.m_dropping == 0)
                tellDropped(held.m_droppedPresses - before);
        },
        Qt::QueuedConnection);
}

void HeldInput::setDropNotice(std::function<void()> notice)
{
    watching().m_notice = std::move(notice);
}

QString HeldInput::droppedText()
{
    return QStringLiteral("ไม่ได้ทำตามที่กดระหว่างรอ กรุณากดใหม่");
}

void HeldInput::waitShown()
{
    watching().m_shownWaitLoop = QThread::currentThread()->loopLevel();
}

void HeldInput::actionEnded()
{
    HeldInput& held = watching();
    const int level = QThread::currentThread()->loopLevel();
    // A wait shown in a loop that has ended since (a form's) was the end of that loop's action.
    if (held.m_shownWaitLoop > level)
        held.m_shownWaitLoop = NoWait;
    if (held.m_shownWaitLoop == level)
        dropQueued();
}

HeldInput::FreshFor::FreshFor(QWidget& window) : m_window(&window)
{
    HeldInput& held = watching();
    Fresh fresh;
    fresh.window = &window;
    for (auto key = held.m_lastPress.constBegin(); key != held.m_lastPress.constEnd(); ++key)
        if (held.repeating(key.key()))
            fresh.held.insert(key.key());
    held.m_fresh.append(fresh);
}

HeldInput::FreshFor::~FreshFor()
{
    HeldInput& held = watching();
    for (int i = int(held.m_fresh.size()) - 1; i >= 0; --i)
        if (held.m_fresh[i].window == m_window || !held.m_fresh[i].window)
            held.m_fresh.removeAt(i);
}

bool HeldInput::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // A timer due during a drop fires at its next turn, after it: its handler, run in the middle
    // of the drop, could act (open a box, press a button) and have that taken as queued input.
    if (m_dropping && type == QEvent::Timer)
        return true;
    if (!isInput(type))
        return false;
    if (m_dropping) {
        if (type == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat() && !repeating(key->key()))
                ++m_droppedPresses;
            m_lastPress[key->key()] = now();
        } else if (type == QEvent::MouseButtonPress || type == QEvent::TabletPress ||
                   type == QEvent::TouchBegin) {
            ++m_droppedPresses;
        }
        // Taken, so that no shortcut acts on it either.
        event->accept();
        return true;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const int code = key->key();
    bool drop = false;
    if (!m_fresh.isEmpty() && isInside(watched, m_fresh.last().window)) {
        Fresh& fresh = m_fresh.last();
        switch (type) {
        case QEvent::ShortcutOverride:
            drop = key->isAutoRepeat() || (fresh.held.contains(code) && repeating(code));
            if (drop)
                event->accept(); // no shortcut either
            break;
        case QEvent::KeyPress:
            drop = key->isAutoRepeat() || (fresh.held.contains(code) && repeating(code));
            if (drop)
                break;
            fresh.held.remove(code);
            fresh.pressed.insert(code);
            break;
        default: // a release
            drop = key->isAutoRepeat() || !fresh.pressed.contains(code);
            break;
        }
    }
    if (type == QEvent::KeyPress)
        m_lastPress[code] = now();
    return drop;
}
