#include "app/ScreenFit.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

void fitToScreen(QWidget& window, Centring centring)
{
    const QWidget* parent = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    if (centring == Centring::OverParent && !parent)
        centring = Centring::OnScreen;
    // The native window exists from here on, so the frame the system puts around it is known.
    (void)window.winId();
    const QScreen* screen = centring == Centring::OverParent ? parent->screen() : window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QMargins frame =
        window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
    const QSize room = available.size().shrunkBy(frame);

    if (window.layout())
        window.layout()->activate(); // its minimum size, as the layout sets it
    const QSize size = window.size().boundedTo(room);
    // A window that fits keeps the minimum its layout gives it. One made smaller keeps the least
    // size it has now, at most what fits: a part shown later (a menu) then squeezes the rest
    // rather than pushing the window beyond the screen.
    const QSize least = window.minimumSize().boundedTo(size);
    if (size != window.size() || least != window.minimumSize()) {
        window.setMinimumSize(0, 0); // set to the same value, it would stay the layout's to raise
        window.setMinimumSize(least);
    }
    window.resize(size);
    if (window.windowState() & Qt::WindowMaximized)
        return; // the system gives it the available area

    QRect placed(QPoint(), size.grownBy(frame));
    placed.moveCenter(centring == Centring::OverParent ? parent->frameGeometry().center()
                                                       : available.center());
    placed.moveLeft(std::clamp(placed.left(), available.left(),
                               available.left() + available.width() - placed.width()));
    placed.moveTop(std::clamp(placed.top(), available.top(),
                              available.top() + available.height() - placed.height()));
    window.move(placed.topLeft());
}
