#include "app/QtMessages.h"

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
} // namespace

void QtMessages::info(const QString& text)
{
    const NormalPointer pointer;
    QMessageBox::information(QApplication::activeWindow(), title(), text);
}

void QtMessages::error(const QString& text)
{
    const NormalPointer pointer;
    QMessageBox::critical(QApplication::activeWindow(), title(), text);
}

bool QtMessages::askYesNo(const QString& text)
{
    const NormalPointer pointer;
    return QMessageBox::question(QApplication::activeWindow(), title(), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
