#pragma once
// Runs a window's handlers one at a time under the top-level error report. While one runs, the
// user's clicks and keys wait in the window system's queue (the program's waits do not take
// them); when it ends they come in order, or go, as HeldInput decides.
#include "app/HeldInput.h"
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
    // A timer's step or a press: when it ends, the input given while it ran comes, unless it
    // showed a wait.
    template <typename Handler> void act(Handler handler)
    {
        handle(handler);
        if (m_depth == 0)
            HeldInput::actionEnded();
    }
    // A press of one of the window's controls: ignored while another handler runs, and told.
    // Only reached by a press that is not input (accessibility, a program's click): input waits
    // until the handler has ended.
    template <typename Handler> void press(Handler handler)
    {
        if (isBusy()) {
            HeldInput::tellDropped(1);
            return;
        }
        act(handler);
    }

    // A handler is running.
    bool isBusy() const { return m_depth > 0; }

private:
    Messages& m_messages;
    int m_depth = 0;
};
