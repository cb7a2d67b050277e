#include "ui/Selector.h"

#include "ui/Theme.h"

#include <QPainter>

namespace joyra {

Selector::Selector(QWidget* parent) : QComboBox(parent)
{}

void Selector::paintEvent(QPaintEvent* event)
{
    QComboBox::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal ring = theme::focusRingWidth;
    painter.setPen(QPen(theme::focusRing, ring));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2), theme::fieldRadius,
                            theme::fieldRadius);
}

} // namespace joyra
