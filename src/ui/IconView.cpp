/*
 * Paints one icon in a fixed square; replacing the icon only needs a repaint, since the size never
 * depends on it.
 */
#include "ui/IconView.h"

#include <QPainter>

namespace joyra {

IconView::IconView(const QIcon& icon, int size, QWidget* parent) : QWidget(parent), _icon(icon), _size(size)
{
    setFixedSize(size, size);
}

void IconView::setIcon(const QIcon& icon)
{
    _icon = icon;
    update();
}

void IconView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    _icon.paint(&painter, rect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

} // namespace joyra
