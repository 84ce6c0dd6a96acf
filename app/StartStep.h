#pragma once
// A step of the main window's start-up chain, where a lost connection ends the chain with one
// message, and the set-up of the window's one-shot timers that run the steps.
#include "base/Error.h"

#include <QTimer>

#include <initializer_list>

// stopped: the chain has ended (set here when the connection goes down); chain: the chain's
// timers, all stopped then.
template <typename Step>
void startStep(bool& stopped, std::initializer_list<QTimer*> chain, Step step)
{
    if (stopped)
        return;
    try {
        step();
    } catch (const ConnectionError& e) {
        // Once the connection is down, every step after this one would fail at once, each with
        // a message of its own: the start ends here, said once (a step that ran inside this
        // one while it waited may have said it already).
        const bool said = stopped;
        stopped = true;
        for (QTimer* t : chain)
            t->stop();
        if (said)
            return;
        if (e.neverOpened())
            throw;
        throw Error(QStringLiteral("ฐานข้อมูล HIS หยุดตอบสนองระหว่างเปิดโปรแกรม ยังไม่ได้บันทึกข้อมูลใด ๆ "
                                   "กรุณาปิดแล้วเปิดโปรแกรมใหม่ ถ้ายังเป็นอีก แจ้งผู้ดูแลระบบ (IT)\r") +
                        e.text(),
                    e.code());
    }
}

// Makes timer one of the window's one-shot timers: precise (a coarse timer may fire 5% late, and
// the chain's delays add up at every start), named, with its interval; each tick runs tick.
template <typename Tick> void setUpTimer(QTimer& timer, const char* name, int interval, Tick tick)
{
    timer.setTimerType(Qt::PreciseTimer);
    timer.setObjectName(QLatin1String(name));
    timer.setInterval(interval);
    QObject::connect(&timer, &QTimer::timeout, &timer, tick);
}
