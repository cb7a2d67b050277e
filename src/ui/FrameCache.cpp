#include "ui/FrameCache.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QWidget>

#include <cmath>

namespace joyra::FrameCache {

namespace {

bool hasShadow(const Look& look)
{
    return look.shadow.isValid() && look.shadowOffset != 0;
}

// The box as drawn directly: the reference the copies must match.
void draw(QPainter& painter, QSize size, const Look& look)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5 - look.bottomGap);
    if (hasShadow(look)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.shadow);
        painter.drawRoundedRect(box.translated(0, look.shadowOffset), look.radius, look.radius);
    }
    painter.setPen(QPen(look.border, 1));
    painter.setBrush(look.fill);
    painter.drawRoundedRect(box, look.radius, look.radius);
}

QString keyFor(QSize size, qreal ratio, const Look& look)
{
    return QStringLiteral("joyra-frame:%1x%2@%3:%4:%5:%6:%7:%8:%9")
        .arg(size.width())
        .arg(size.height())
        .arg(ratio)
        .arg(look.fill.rgba(), 0, 16)
        .arg(look.border.rgba(), 0, 16)
        .arg(look.radius)
        .arg(look.bottomGap)
        .arg(hasShadow(look) ? look.shadow.rgba() : 0, 0, 16)
        .arg(hasShadow(look) ? look.shadowOffset : 0);
}

} // namespace

void paint(QPainter& painter, const QRect& area, const Look& look)
{
    if (area.isEmpty())
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    // The shadow hangs below the area; the copy covers it as well.
    const QSize size = area.size();
    const qreal below = hasShadow(look) ? std::max<qreal>(0, look.shadowOffset) : 0;
    const QSizeF drawn(size.width(), size.height() + below);
    const QString key = keyFor(size, ratio, look);
    QPixmap box;
    if (!QPixmapCache::find(key, &box)) {
        box = QPixmap(QSize(int(std::ceil(drawn.width() * ratio)), int(std::ceil(drawn.height() * ratio))));
        box.setDevicePixelRatio(ratio);
        box.fill(Qt::transparent);
        QPainter boxPainter(&box);
        draw(boxPainter, size, look);
        boxPainter.end();
        QPixmapCache::insert(key, box);
    }
    painter.drawPixmap(area.topLeft(), box);
}

void paint(QPainter& painter, const QWidget& widget, const Look& look)
{
    paint(painter, widget.rect(), look);
}

} // namespace joyra::FrameCache
