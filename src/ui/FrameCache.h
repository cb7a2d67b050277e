#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include <functional>
#include <initializer_list>

class QPainter;

namespace joyra {

// Rounded, bordered boxes drawn once for their size, colours and pixel ratio and copied on every later paint: an
// antialiased rounded outline the size of a card costs many times more to draw than to copy, and the list's cards
// and a page's boxes are painted unchanged far more often than they change size. The drawn boxes are shared through
// QPixmapCache, so every card of a list and every page built later copies the same one.
namespace FrameCache {

struct Look
{
    QColor fill;
    QColor border;
    qreal radius = 0;
    // Space left free below the box, inside the area it is drawn in.
    int bottomGap = 0;
    // A shadow the shape of the box, this far below it and drawn under it; none when invalid or the offset is 0.
    QColor shadow;
    qreal shadowOffset = 0;
    bool operator==(const Look&) const = default;
};

// Paints the box over the given area; a shadow reaches shadowOffset pixels below it.
void paint(QPainter& painter, const QRect& area, const Look& look);

// Paints at the given point what draw paints into an area of the given size, drawing it only the first time a look
// is asked for. A look is named by what draws it and the values it depends on; size and pixel ratio are added here.
void paintCached(QPainter& painter, const QPointF& at, QSize size, const char* name, std::initializer_list<qint64> look,
                 const std::function<void(QPainter&)>& draw);

// A cache key: the name and the values, in a few hundred nanoseconds rather than a chain of QString::arg.
QString cacheKey(const char* name, std::initializer_list<qint64> values);

// A colour as one value of a cache key.
inline qint64 keyOf(const QColor& colour)
{
    return colour.isValid() ? qint64(colour.rgba64()) : -1;
}

// A length as one value of a cache key, to a thousandth of a pixel.
inline qint64 keyOf(qreal length)
{
    return qint64(length * 1000.0 + (length < 0 ? -0.5 : 0.5));
}

} // namespace FrameCache

} // namespace joyra
