/*
 * Notes each text in the daily log before handing it to the wrapped Messages, so the note is
 * written even when showing it fails or throws; a question gets a second note carrying the answer.
 */
#include "base/LoggingMessages.h"

#include "base/DailyLog.h"

void LoggingMessages::info(const QString& text)
{
    logNote(QStringLiteral("message"), text);
    m_shown.info(text);
}

void LoggingMessages::error(const QString& text)
{
    logNote(QStringLiteral("error message"), text);
    m_shown.error(text);
}

bool LoggingMessages::askYesNo(const QString& text, Answer byDefault)
{
    logNote(QStringLiteral("question"), text);
    const bool yes = m_shown.askYesNo(text, byDefault);
    // Noted only after the box returns, so in the log each answer follows its own question.
    logNote(QStringLiteral("answer"), yes ? QStringLiteral("Yes") : QStringLiteral("No"));
    return yes;
}
