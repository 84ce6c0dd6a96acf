#pragma once
// Keeps every message text and answers questions from a script (No when the script is empty).
#include "base/Messages.h"

#include <QList>
#include <QStringList>
#include <functional>

struct RecordingMessages final : Messages
{
    QStringList texts;
    QList<bool> answers;
    // Called with each text as it is shown (to look at the program's state at that moment).
    std::function<void(const QString&)> onMessage;
    void info(const QString& t) override { record(t); }
    void error(const QString& t) override { record(t); }
    bool askYesNo(const QString& t) override
    {
        record(t);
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
