#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QSize>

class QPainter;
class QWidget;

namespace joyra {

// A rounded, bordered box drawn once for its size, colours and pixel ratio and copied on every later paint: an
// antialiased rounded outline the size of a card costs many times more to draw than to copy, and a page repaints its
// boxes unchanged far more often than it resizes them.
class FrameCache
{
public:
    struct Look
    {
        QColor fill;
        QColor border;
        qreal radius = 0;
        // Space left free below the box, inside the widget.
        int bottomGap = 0;
        bool operator==(const Look&) const = default;
    };

    // Paints the box for the widget's current size at the painter's origin.
    void paint(QPainter& painter, const QWidget& widget, const Look& look);

private:
    QPixmap _pixmap;
    QSize _size;
    qreal _ratio = 0;
    Look _look;
};

} // namespace joyra
