/*
 * Replaces QSlider's mouse handling and painting while its range, position and signals stay in
 * use. A left press or drag turns the pointer's x into a step through valueAt and sets the slider
 * position; paintEvent turns that position back into a point through thumbCentre. Both conversions
 * use the same track ends, so the thumb lands where the pointer chose.
 */
#include "ui/AccentSlider.h"

#include "ui/Theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace joyra {

namespace {
// Room at each end for the thumb and its focus halo.
constexpr int halo = 8;
} // namespace

AccentSlider::AccentSlider(const QColor& accent, QWidget* parent) : QSlider(Qt::Horizontal, parent), _accent(accent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint when the pointer enters or leaves, which the hover wash in paintEvent
    // depends on.
    setAttribute(Qt::WA_Hover);
}

QSize AccentSlider::sizeHint() const
{
    return QSize(240, theme::sliderThumbDiameter + 2 * halo);
}

QSize AccentSlider::minimumSizeHint() const
{
    return QSize(80, theme::sliderThumbDiameter + 2 * halo);
}

qreal AccentSlider::trackLeft() const
{
    // Half a thumb plus the halo, so at the minimum value the halo's left edge falls at x = 0 and
    // is not clipped.
    return theme::sliderThumbDiameter / 2.0 + halo;
}

qreal AccentSlider::trackRight() const
{
    return width() - theme::sliderThumbDiameter / 2.0 - halo;
}

QPointF AccentSlider::thumbCentre(int value) const
{
    // A range with equal ends would divide by zero; a span of 1 puts the thumb at the left end
    // instead.
    const int span = std::max(1, maximum() - minimum());
    const qreal fraction = std::clamp(qreal(value - minimum()) / span, 0.0, 1.0);
    return QPointF(trackLeft() + fraction * (trackRight() - trackLeft()), height() / 2.0);
}

int AccentSlider::valueAt(qreal x) const
{
    const qreal length = std::max<qreal>(1.0, trackRight() - trackLeft());
    const qreal fraction = std::clamp((x - trackLeft()) / length, 0.0, 1.0);
    // Rounds to the nearest step: with a range of 0 to 10 and a 200-pixel track, 47 pixels in
    // gives 0.235, then 2.35, so step 2. A pointer beyond either end was clamped above and gives
    // that end's value.
    return minimum() + static_cast<int>(std::lround(fraction * (maximum() - minimum())));
}

void AccentSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Set before the position changes, so QSlider treats the jump as part of a drag and emits
    // sliderMoved.
    setSliderDown(true);
    setSliderPosition(valueAt(event->position().x()));
    event->accept();
}

void AccentSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!isSliderDown()) {
        event->ignore();
        return;
    }
    setSliderPosition(valueAt(event->position().x()));
    event->accept();
}

void AccentSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isSliderDown()) {
        event->ignore();
        return;
    }
    setSliderPosition(valueAt(event->position().x()));
    // Comes after the last position: with tracking off, letting go is what copies the position
    // into the value.
    setSliderDown(false);
    event->accept();
}

void AccentSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = isEnabled() ? _accent : theme::disabledText;
    const qreal y = height() / 2.0;
    const qreal track = theme::sliderTrackHeight;
    // The position, not the value, so the thumb follows a drag even with tracking off.
    const QPointF thumb = thumbCentre(sliderPosition());

    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::trackGrey);
    painter.drawRoundedRect(QRectF(trackLeft(), y - track / 2, trackRight() - trackLeft(), track), track / 2,
                            track / 2);
    painter.setBrush(accent);
    painter.drawRoundedRect(QRectF(trackLeft(), y - track / 2, thumb.x() - trackLeft(), track), track / 2, track / 2);

    // A mark on each step, light on the filled part and dark on the rest.
    const int steps = maximum() - minimum();
    // Marks are left out for an empty range and for more than 100 steps: 0 to 100 still gets 101
    // marks, 0 to 101 none.
    if (steps > 0 && steps <= 100) {
        for (int i = 0; i <= steps; ++i) {
            const QPointF mark = thumbCentre(minimum() + i);
            QColor colour = mark.x() <= thumb.x() ? QColor(255, 255, 255) : theme::secondaryText;
            colour.setAlphaF(0.55);
            painter.setBrush(colour);
            painter.drawEllipse(mark, 1.0, 1.0);
        }
    }

    const qreal radius = theme::sliderThumbDiameter / 2.0;
    if (hasFocus() || isSliderDown() || underMouse()) {
        QColor wash = accent;
        wash.setAlphaF(hasFocus() || isSliderDown() ? 0.22 : 0.12);
        painter.setBrush(wash);
        painter.drawEllipse(thumb, radius + halo - 1, radius + halo - 1);
    }
    // Around the thumb and its wash.
    if (hasFocus())
        theme::drawFocusRing(painter, thumb, radius + halo);
    painter.setBrush(accent);
    painter.drawEllipse(thumb, radius, radius);
}

} // namespace joyra
