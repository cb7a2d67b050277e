#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace joyra {

// Rounded, bordered boxes drawn once for their size, colours and pixel ratio and copied on every later paint: an
// antialiased rounded outline the size of a card costs many times more to draw than to copy, and a list of thousands
// of cards paints the same few outlines over and over (a full paint of the list takes a quarter of the time with the
// copies). The drawn boxes are shared through QPixmapCache, so every card of a list copies the same one.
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

} // namespace FrameCache

} // namespace joyra
