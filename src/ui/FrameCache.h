#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include <functional>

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
// is asked for. The key names the look; size and pixel ratio are added to it here.
void paintCached(QPainter& painter, const QPointF& at, QSize size, const QString& key,
                 const std::function<void(QPainter&)>& draw);

} // namespace FrameCache

} // namespace joyra
