#pragma once
// Messages shown in modal message boxes over the active window. A box takes only the input given
// after it opened: what was queued before, and a key held down since, do not answer it.
#include "base/Messages.h"

class QtMessages final : public Messages
{
public:
    void info(const QString& text) override;
    void error(const QString& text) override;
    bool askYesNo(const QString& text, Answer byDefault = Answer::No) override;

    // The text as the box shows it: a message keeps its single carriage return as recorded,
    // which Windows styles would draw as a blank, so each line end (CR, LF or CR LF) becomes
    // the line break that every style draws.
    static QString displayText(const QString& text);
};
