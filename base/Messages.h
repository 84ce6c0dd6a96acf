#pragma once
// Every message box, confirmation and error report goes through this interface, so tests can
// record the texts and answer the questions.
#include <QString>

struct Messages
{
    // A question's answer to Enter or Space given to the box as it opens: No for a question
    // whose Yes drops or deletes the user's work. Esc answers No either way.
    enum class Answer { Yes, No };

    virtual ~Messages() = default;
    virtual void info(const QString& text) = 0;
    virtual void error(const QString& text) = 0;
    virtual bool askYesNo(const QString& text, Answer byDefault = Answer::No) = 0;
};
