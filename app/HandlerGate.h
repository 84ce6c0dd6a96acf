#pragma once
// Runs a window's handlers one at a time under the top-level error report. While one runs, and
// while the input queued meanwhile is dropped after it, the window's own clicks and keys are
// held back, all but typing into its text boxes, which comes in order as typed; dialogs and
// message boxes opened meanwhile take theirs. Watches the whole application.
#include "base/Guard.h"

#include <QObject>

class QWidget;
struct Messages;

class HandlerGate : public QObject
{
    Q_OBJECT
public:
    HandlerGate(QWidget& window, Messages& messages);

    // Runs an event handler under the top-level error report.
    template <typename Handler> void handle(Handler handler)
    {
        ++m_depth;
        guarded(m_messages, handler);
        --m_depth;
    }
    // A timer's step or a press: when it ends, the input queued while it ran is dropped.
    template <typename Handler> void act(Handler handler)
    {
        handle(handler);
        if (m_depth == 0)
            dropQueuedInput();
    }
    // A press of one of the window's controls: ignored while another handler runs. Only reached
    // by a press that is not input (accessibility, a program's click): input is already held
    // back while a handler runs.
    template <typename Handler> void press(Handler handler)
    {
        if (isBusy())
            return;
        act(handler);
    }

    // A handler is running, or the input queued meanwhile is being dropped.
    bool isBusy() const { return m_depth > 0 || m_droppingInput; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dropQueuedInput();

    QWidget& m_window;
    Messages& m_messages;
    int m_depth = 0;
    bool m_droppingInput = false;
};
