#include "app/QtMessages.h"

#include "app/HeldInput.h"

#include <QApplication>
#include <QMessageBox>

namespace {
// The boxes' own title; not the application's display name, which Qt would append to every
// window's title.
QString title()
{
    return QStringLiteral("PP Special");
}

// A box waits for the user: it shows the normal pointer, also in the middle of busy work.
class NormalPointer
{
public:
    NormalPointer() : m_over(QGuiApplication::overrideCursor() != nullptr)
    {
        if (m_over)
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~NormalPointer()
    {
        if (m_over)
            QGuiApplication::restoreOverrideCursor();
    }
    NormalPointer(const NormalPointer&) = delete;
    NormalPointer& operator=(const NormalPointer&) = delete;

private:
    bool m_over;
};

// A box of plain text: a message carrying a server's or a file's text is never read as markup.
// A question's default button takes Enter (and has the focus, so Space presses it too); Esc is
// No.
QMessageBox::StandardButton ask(QMessageBox::Icon icon, const QString& text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton byDefault = QMessageBox::NoButton)
{
    const NormalPointer pointer;
    QMessageBox box(icon, title(), QtMessages::displayText(text), buttons,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    if (byDefault != QMessageBox::NoButton)
        box.setDefaultButton(byDefault);
    if (buttons.testFlag(QMessageBox::No))
        box.setEscapeButton(QMessageBox::No);
    const HeldInput::FreshFor fresh(box);
    // Never answered by what was given before it opened.
    HeldInput::dropAsItOpens();
    return QMessageBox::StandardButton(box.exec());
}

} // namespace

QString QtMessages::displayText(const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

void QtMessages::info(const QString& text)
{
    ask(QMessageBox::Information, text, QMessageBox::Ok);
}

void QtMessages::error(const QString& text)
{
    ask(QMessageBox::Critical, text, QMessageBox::Ok);
}

bool QtMessages::askYesNo(const QString& text, Answer byDefault)
{
    return ask(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No,
               byDefault == Answer::Yes ? QMessageBox::Yes : QMessageBox::No) == QMessageBox::Yes;
}
