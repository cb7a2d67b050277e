/*
 * Paints a radio button by hand from the theme's sizes and colours, leaving selection, grouping
 * and keys to QRadioButton. The size hint reserves a margin around the ring, paintEvent puts the
 * hover and focus effects into it, and hitButton makes it clickable too.
 */
#include "ui/AccentRadio.h"

#include "ui/Theme.h"

#include <QPainter>

namespace joyra {

namespace {
// Room around the ring for the focus halo.
constexpr int halo = 6;
} // namespace

AccentRadio::AccentRadio(const QColor& accent, QWidget* parent) : QRadioButton(parent), _accent(accent)
{
    setCursor(Qt::PointingHandCursor);
}

QSize AccentRadio::sizeHint() const
{
    return QSize(theme::radioDiameter + 2 * halo, theme::radioDiameter + 2 * halo);
}

bool AccentRadio::hitButton(const QPoint& pos) const
{
    // QRadioButton would test against the platform style's indicator area, which this painting
    // does not follow.
    return rect().contains(pos);
}

void AccentRadio::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const qreal radius = theme::radioDiameter / 2.0;
    // Disabled wins over checked, so a selected but disabled radio shows a grey ring and dot.
    const QColor ring = !isEnabled() ? theme::disabledText : isChecked() ? _accent : theme::secondaryText;

    if (hasFocus() || underMouse()) {
        QColor wash = isChecked() ? _accent : theme::secondaryText;
        wash.setAlphaF(hasFocus() ? 0.22 : 0.10);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawEllipse(centre, radius + halo - 1, radius + halo - 1);
    }
    // Around the accent's wash.
    if (hasFocus())
        theme::drawFocusRing(painter, centre, radius + halo);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ring, 2));
    // The pen is 2 wide and straddles its path, so drawing at radius - 1 puts the ring's outer
    // edge exactly on radius.
    painter.drawEllipse(centre, radius - 1, radius - 1);
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ring);
        painter.drawEllipse(centre, radius / 2.0, radius / 2.0);
    }
}

} // namespace joyra
