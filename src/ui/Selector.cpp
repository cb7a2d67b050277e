/*
 * Lets the stock combo box paint first, then draws the theme's ring on top while the box holds the
 * focus.
 */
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
    theme::drawFocusRing(painter, QRectF(rect()), theme::fieldRadius);
}

} // namespace joyra
