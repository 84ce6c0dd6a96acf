#pragma once
// Keeps every message text and answers questions from a script (No when the script is empty);
// or, given boxes to show them in, shows each there too and takes the box's answer.
#include "base/Messages.h"

#include <QList>
#include <QStringList>
#include <functional>

struct RecordingMessages final : Messages
{
    QStringList texts;
    QList<bool> answers;
    QList<Answer> defaults; // each question's default answer, in order
    Messages* shown = nullptr;
    // Called with each text as it is shown (to look at the program's state at that moment).
    std::function<void(const QString&)> onMessage;
    void info(const QString& t) override
    {
        record(t);
        if (shown)
            shown->info(t);
    }
    void error(const QString& t) override
    {
        record(t);
        if (shown)
            shown->error(t);
    }
    bool askYesNo(const QString& t, Answer byDefault = Answer::No) override
    {
        record(t);
        defaults << byDefault;
        if (shown)
            return shown->askYesNo(t, byDefault);
        return answers.isEmpty() ? false : answers.takeFirst();
    }

private:
    void record(const QString& t)
    {
        texts << t;
        if (onMessage)
            onMessage(t);
    }
};
