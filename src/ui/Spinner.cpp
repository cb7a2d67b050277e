/*
 * Draws a three-quarter arc and turns it with a timer that runs only between the show and hide
 * events, so a hidden spinner causes no repaints.
 */
#include "ui/Spinner.h"

#include <QPainter>

namespace joyra {

Spinner::Spinner(int diameter, qreal strokeWidth, QWidget* parent)
    : QWidget(parent), _diameter(diameter), _strokeWidth(strokeWidth)
{
    setFixedSize(diameter, diameter);
    _timer.setInterval(16);
    connect(&_timer, &QTimer::timeout, this, [this] {
        // Six degrees a tick makes a full turn in 60 ticks, about 0.96 s; the modulo keeps the
        // angle within 0 to 354.
        _angle = (_angle + 6) % 360;
        update();
    });
}

QSize Spinner::sizeHint() const
{
    return QSize(_diameter, _diameter);
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), _strokeWidth, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // A stroke straddles its path: with diameter 36 and stroke 4 the arc's box is 32 wide, and the
    // outer edge just touches the widget's.
    const qreal inset = _strokeWidth / 2.0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Qt counts angles in 1/16 degree, counter-clockwise; turning the start clockwise reads as progress.
    painter.drawArc(box, -_angle * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent*)
{
    _timer.start();
}

void Spinner::hideEvent(QHideEvent*)
{
    _timer.stop();
}

} // namespace joyra
