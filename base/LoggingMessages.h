#pragma once
// Shows every message through another Messages and notes it, and the answer to each question,
// in the daily log, so IT can read what the user was told.
#include "base/Messages.h"

class LoggingMessages final : public Messages
{
public:
    explicit LoggingMessages(Messages& shown) : m_shown(shown) {}
    void info(const QString& text) override;
    void error(const QString& text) override;
    bool askYesNo(const QString& text, Answer byDefault = Answer::No) override;

private:
    Messages& m_shown;
};
