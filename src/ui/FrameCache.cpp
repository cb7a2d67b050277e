#include "ui/FrameCache.h"

#include <QPainter>
#include <QWidget>

namespace joyra {

void FrameCache::paint(QPainter& painter, const QWidget& widget, const Look& look)
{
    const QSize size = widget.size();
    const qreal ratio = widget.devicePixelRatioF();
    if (size.isEmpty())
        return;
    if (_pixmap.isNull() || size != _size || ratio != _ratio || !(look == _look)) {
        _pixmap = QPixmap(size * ratio);
        _pixmap.setDevicePixelRatio(ratio);
        _pixmap.fill(Qt::transparent);
        QPainter box(&_pixmap);
        box.setRenderHint(QPainter::Antialiasing);
        box.setPen(QPen(look.border, 1));
        box.setBrush(look.fill);
        box.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5 - look.bottomGap),
                            look.radius, look.radius);
        _size = size;
        _ratio = ratio;
        _look = look;
    }
    painter.drawPixmap(0, 0, _pixmap);
}

} // namespace joyra
