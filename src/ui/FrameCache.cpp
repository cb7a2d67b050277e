#include "ui/FrameCache.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>

namespace joyra::FrameCache {

namespace {

bool hasShadow(const Look& look)
{
    return look.shadow.isValid() && look.shadowOffset != 0;
}

// The box as the copies show it.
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

// A cache key: the name and the values, in a few hundred nanoseconds rather than a chain of QString::arg.
QString cacheKey(const char* name, std::initializer_list<qint64> values)
{
    char buffer[512];
    char* out = buffer;
    char* const end = buffer + sizeof buffer;
    for (const char* c = name; *c && out < end; ++c)
        *out++ = *c;
    for (qint64 value : values) {
        if (end - out < 24)
            break;
        *out++ = ':';
        out = std::to_chars(out, end, value, 16).ptr;
    }
    return QString::fromLatin1(buffer, out - buffer);
}

// A colour as one value of a cache key.
qint64 keyOf(const QColor& colour)
{
    return colour.isValid() ? qint64(colour.rgba64()) : -1;
}

// A length as one value of a cache key, to a thousandth of a pixel.
qint64 keyOf(qreal length)
{
    return qint64(length * 1000.0 + (length < 0 ? -0.5 : 0.5));
}

} // namespace

void paint(QPainter& painter, const QRect& area, const Look& look)
{
    if (area.isEmpty())
        return;
    // The shadow hangs below the area; the copy covers it as well.
    const qreal below = hasShadow(look) ? std::max<qreal>(0, look.shadowOffset) : 0;
    const QSize drawn(area.width(), area.height() + int(std::ceil(below)));
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    // Every value draw() reads, and the pixel ratio the copy is made for.
    const QString key =
        cacheKey("joyra-frame", {area.width(), area.height(), keyOf(look.fill), keyOf(look.border), keyOf(look.radius),
                                 look.bottomGap, hasShadow(look) ? keyOf(look.shadow) : 0,
                                 hasShadow(look) ? keyOf(look.shadowOffset) : 0, keyOf(ratio)});
    QPixmap copy;
    if (!QPixmapCache::find(key, &copy)) {
        copy = QPixmap(QSize(int(std::ceil(drawn.width() * ratio)), int(std::ceil(drawn.height() * ratio))));
        copy.setDevicePixelRatio(ratio);
        copy.fill(Qt::transparent);
        QPainter drawing(&copy);
        draw(drawing, area.size(), look);
        drawing.end();
        QPixmapCache::insert(key, copy);
    }
    painter.drawPixmap(area.topLeft(), copy);
}

} // namespace joyra::FrameCache
