#include "ui/FrameCache.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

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

QString keyFor(QSize size, const Look& look)
{
    return QStringLiteral("joyra-frame:%1x%2:%3:%4:%5:%6:%7:%8")
        .arg(size.width())
        .arg(size.height())
        .arg(look.fill.rgba(), 0, 16)
        .arg(look.border.rgba(), 0, 16)
        .arg(look.radius)
        .arg(look.bottomGap)
        .arg(hasShadow(look) ? look.shadow.rgba() : 0, 0, 16)
        .arg(hasShadow(look) ? look.shadowOffset : 0);
}

} // namespace

void paintCached(QPainter& painter, const QPointF& at, QSize size, const QString& key,
                 const std::function<void(QPainter&)>& draw)
{
    if (size.isEmpty())
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QString fullKey = QStringLiteral("%1:%2x%3@%4").arg(key).arg(size.width()).arg(size.height()).arg(ratio);
    QPixmap copy;
    if (!QPixmapCache::find(fullKey, &copy)) {
        copy = QPixmap(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))));
        copy.setDevicePixelRatio(ratio);
        copy.fill(Qt::transparent);
        QPainter drawing(&copy);
        draw(drawing);
        drawing.end();
        QPixmapCache::insert(fullKey, copy);
    }
    painter.drawPixmap(at, copy);
}

void paint(QPainter& painter, const QRect& area, const Look& look)
{
    if (area.isEmpty())
        return;
    // The shadow hangs below the area; the copy covers it as well.
    const qreal below = hasShadow(look) ? std::max<qreal>(0, look.shadowOffset) : 0;
    const QSize drawn(area.width(), area.height() + int(std::ceil(below)));
    paintCached(painter, area.topLeft(), drawn, keyFor(area.size(), look),
                [&](QPainter& p) { draw(p, area.size(), look); });
}

} // namespace joyra::FrameCache
