/*
 * Keeps a page's content in one column of limited width, centred in the room the page has. The
 * widget puts its column widget, with a vertical box inside, into a layout that holds a single
 * item. Size queries pass through to that item with its width capped and the margins added, and
 * setGeometry() then places it. A reference widget, once set, shifts the centre at the next
 * placement.
 */
#include "ui/ContentColumn.h"

#include <QVBoxLayout>

#include <algorithm>

namespace joyra {

CentredColumnLayout::CentredColumnLayout(QWidget* parent, int maxWidth) : QLayout(parent), _maxWidth(maxWidth)
{
    setContentsMargins(0, 0, 0, 0);
}

CentredColumnLayout::~CentredColumnLayout()
{
    // The layout owns the item but not the widget in it, which belongs to its parent widget.
    delete _item;
}

void CentredColumnLayout::addItem(QLayoutItem* item)
{
    // One column: a second item replaces nothing and is dropped, as a misuse should be, visibly.
    Q_ASSERT(!_item);
    if (_item) {
        delete item;
        return;
    }
    _item = item;
}

QLayoutItem* CentredColumnLayout::itemAt(int index) const
{
    return index == 0 ? _item : nullptr;
}

QLayoutItem* CentredColumnLayout::takeAt(int index)
{
    if (index != 0 || !_item)
        return nullptr;
    QLayoutItem* item = _item;
    // The caller owns the item from here; clearing the pointer keeps the destructor from deleting
    // it again.
    _item = nullptr;
    return item;
}

int CentredColumnLayout::count() const
{
    return _item ? 1 : 0;
}

QSize CentredColumnLayout::withMargins(QSize size) const
{
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int CentredColumnLayout::columnWidth(int width) const
{
    return std::min(width, _maxWidth);
}

QSize CentredColumnLayout::sizeHint() const
{
    if (!_item)
        return withMargins(QSize());
    QSize hint = _item->sizeHint();
    hint.setWidth(std::min(hint.width(), _maxWidth));
    return withMargins(hint);
}

QSize CentredColumnLayout::minimumSize() const
{
    if (!_item)
        return withMargins(QSize());
    QSize minimum = _item->minimumSize();
    // An item whose own minimum is wider than the column is still held to the column's width.
    minimum.setWidth(std::min(minimum.width(), _maxWidth));
    return withMargins(minimum);
}

QSize CentredColumnLayout::maximumSize() const
{
    // Any width: what lies beyond the column is the margin either side.
    QSize maximum(QLAYOUTSIZE_MAX, _item ? _item->maximumSize().height() : QLAYOUTSIZE_MAX);
    return maximum;
}

Qt::Orientations CentredColumnLayout::expandingDirections() const
{
    // Horizontal is always claimed, so that a parent layout offers the full width and there is
    // room to centre in.
    return Qt::Horizontal | (_item ? (_item->expandingDirections() & Qt::Vertical) : Qt::Orientations());
}

bool CentredColumnLayout::hasHeightForWidth() const
{
    return _item && _item->hasHeightForWidth();
}

int CentredColumnLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int inner = width - m.left() - m.right();
    return _item->heightForWidth(columnWidth(inner)) + m.top() + m.bottom();
}

void CentredColumnLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    if (!_item)
        return;
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const int width = columnWidth(inner.width());
    int left = inner.left() + (inner.width() - width) / 2;
    // Only the reference's width counts, not its position. With 980 of room, a reference of 1000
    // and a column of 600, left is 200 instead of 190; with 610 and 630 it is held at 10, not 15.
    if (_reference && _reference->width() > inner.width()) {
        // Centred in the wider reference, as long as the column still fits in the room it has.
        left = std::min(inner.left() + (_reference->width() - width) / 2, inner.right() + 1 - width);
    }
    _item->setGeometry(QRect(left, inner.top(), width, inner.height()));
}

void CentredColumnLayout::centreIn(QWidget* reference)
{
    _reference = reference;
    // Asks for a new layout pass, since the reference is read only in setGeometry().
    invalidate();
}

ContentColumn::ContentColumn(int maxWidth, QWidget* parent) : QWidget(parent)
{
    _layout = new CentredColumnLayout(this, maxWidth);
    _column = new QWidget(this);
    _column->setObjectName(QStringLiteral("contentColumn"));
    _layout->addWidget(_column);
    _body = new QVBoxLayout(_column);
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(0);
}

void ContentColumn::centreIn(QWidget* reference)
{
    _layout->centreIn(reference);
}

} // namespace joyra
