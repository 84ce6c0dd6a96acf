/*
 * Draws a padlock pixmap for the status bar label and sets the label's tool tip and accessible
 * name from the TLS state. showConnectionLock either clears all three (no connection open) or
 * paints the lock closed or open, sized to the label's font, with connectionLockText giving the
 * text for both.
 */
#include "app/ConnectionLock.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A padlock drawn at the label's size: the body, and the shackle on it (closed) or lifted and
// turned aside (open).
QPixmap lockPixmap(bool closed, int size, qreal ratio)
{
    // Physical pixels are the size times the ratio; with the ratio set, painting uses logical
    // units, so a 16-unit lock at ratio 2 fills 32 pixels.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = closed ? QColor(0x2e, 0x7d, 0x32) : QColor(0xb0, 0x60, 0x00);
    const qreal s = size;
    const QRectF body(s * 0.15, s * 0.45, s * 0.7, s * 0.5);
    QPen pen(colour, s * 0.12);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    // Open: the shackle rises by 15% of the size and its left leg moves to the middle, so the
    // right leg (at 0.9 of the size) stands past the body's right edge (0.85).
    const qreal lift = closed ? 0 : s * 0.15;
    const qreal left = closed ? s * 0.3 : s * 0.5;
    const qreal width = s * 0.4;
    shackle.moveTo(left, body.top() - lift + (closed ? 0 : s * 0.1));
    shackle.lineTo(left, s * 0.3 - lift);
    shackle.arcTo(QRectF(left, s * 0.1 - lift, width, s * 0.4), 180, -180);
    shackle.lineTo(left + width, body.top() - lift);
    painter.drawPath(shackle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(body, s * 0.08, s * 0.08);
    return pixmap;
}

} // namespace

QString connectionLockText(const TlsState& tls)
{
    return tls.encrypted
               ? QStringLiteral("การเชื่อมต่อกับฐานข้อมูล HIS เข้ารหัสแล้ว\nEncrypted: %1").arg(tls.detail)
               : QStringLiteral("การเชื่อมต่อกับฐานข้อมูล HIS ไม่ได้เข้ารหัส\nNot encrypted: %1")
                     .arg(tls.detail);
}

void showConnectionLock(QLabel& lock, bool open, const TlsState& tls)
{
    if (!open) {
        lock.clear();
        lock.setToolTip(QString());
        lock.setAccessibleName(QString());
        return;
    }
    // At least 12 units, so a very small font still gives a visible lock.
    const int size = qMax(12, lock.fontMetrics().height());
    lock.setPixmap(lockPixmap(tls.encrypted, size, lock.devicePixelRatioF()));
    lock.setToolTip(connectionLockText(tls));
    lock.setAccessibleName(connectionLockText(tls));
}
