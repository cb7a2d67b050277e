#include "ui/ItemViewAccessible.h"

#include <QAbstractItemView>
#include <QApplication>

namespace joyra::accessibility {

ItemAccessible::ItemAccessible(QAbstractItemView* view, const QModelIndex& index) : _view(view), _index(index)
{}

bool ItemAccessible::isValid() const
{
    return _view && _index.isValid();
}

QWindow* ItemAccessible::window() const
{
    return _view ? _view->window()->windowHandle() : nullptr;
}

QAccessibleInterface* ItemAccessible::parent() const
{
    return QAccessible::queryAccessibleInterface(_view.data());
}

QString ItemAccessible::text(QAccessible::Text t) const
{
    if (!isValid())
        return {};
    switch (t) {
    case QAccessible::Name: {
        const QVariant spoken = _index.data(Qt::AccessibleTextRole);
        return spoken.isValid() ? spoken.toString() : _index.data(Qt::DisplayRole).toString();
    }
    case QAccessible::Description:
        return _index.data(Qt::AccessibleDescriptionRole).toString();
    default:
        return {};
    }
}

QRect ItemAccessible::rect() const
{
    if (!isValid())
        return {};
    const QRect shown = _view->visualRect(_index) & _view->viewport()->rect();
    if (shown.isEmpty())
        return {};
    return QRect(_view->viewport()->mapToGlobal(shown.topLeft()), shown.size());
}

bool ItemAccessible::isCurrent() const
{
    return _view && _view->currentIndex() == QModelIndex(_index);
}

bool ItemAccessible::viewHasKeyboard() const
{
    // Not hasFocus(): a hidden view whose focus proxy holds the keyboard (the device list while the table shows)
    // would claim it as well.
    return isValid() && _view->isVisible() && QApplication::focusWidget() == _view;
}

bool ItemAccessible::isOnScreen() const
{
    return isValid() && _view->isVisible() && !(_view->visualRect(_index) & _view->viewport()->rect()).isEmpty();
}

QAccessible::State ItemAccessible::state() const
{
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    // Under a page that covers the view, in a closed popup, or scrolled out of the viewport: not on screen.
    s.invisible = !isOnScreen();
    s.offscreen = s.invisible;
    s.focusable = true;
    s.selectable = true;
    s.multiSelectable = _view->selectionMode() == QAbstractItemView::MultiSelection ||
                        _view->selectionMode() == QAbstractItemView::ExtendedSelection;
    s.selected = _view->selectionModel() && _view->selectionModel()->isSelected(_index);
    s.focused = isCurrent() && viewHasKeyboard();
    s.active = isCurrent();
    return s;
}

ItemViewAccessible::ItemViewAccessible(QAbstractItemView* view) : QAccessibleWidget(view, QAccessible::List)
{}

ItemViewAccessible::~ItemViewAccessible()
{
    for (const QAccessible::Id id : std::as_const(_items))
        QAccessible::deleteAccessibleInterface(id);
}

QAbstractItemView* ItemViewAccessible::view() const
{
    return static_cast<QAbstractItemView*>(widget());
}

ItemAccessible* ItemViewAccessible::makeItem(const QModelIndex& index) const
{
    return new ItemAccessible(view(), index);
}

QAccessible::State ItemViewAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    if (s.focused && view()->currentIndex().isValid())
        s.focused = false;
    return s;
}

int ItemViewAccessible::childCount() const
{
    const QAbstractItemModel* model = view()->model();
    return model ? model->rowCount(view()->rootIndex()) : 0;
}

QAccessibleInterface* ItemViewAccessible::child(int index) const
{
    const QAbstractItemModel* model = view()->model();
    if (!model || index < 0 || index >= childCount())
        return nullptr;
    if (const auto found = _items.constFind(index); found != _items.cend()) {
        auto* item = static_cast<ItemAccessible*>(QAccessible::accessibleInterface(*found));
        // A reload or a new filter moves rows: an item kept for another row is made again.
        if (item && item->isValid() && item->row() == index)
            return item;
        QAccessible::deleteAccessibleInterface(*found);
        _items.remove(index);
    }
    ItemAccessible* item = makeItem(model->index(index, 0, view()->rootIndex()));
    _items.insert(index, QAccessible::registerAccessibleInterface(item));
    return item;
}

int ItemViewAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    for (auto it = _items.cbegin(); it != _items.cend(); ++it) {
        if (QAccessible::accessibleInterface(it.value()) == child)
            return it.key();
    }
    return -1;
}

QAccessibleInterface* ItemViewAccessible::childAt(int x, int y) const
{
    const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface* ItemViewAccessible::focusChild() const
{
    const QModelIndex current = view()->currentIndex();
    QAccessibleInterface* item = current.isValid() ? child(current.row()) : nullptr;
    if (item && item->focusChild())
        return item->focusChild();
    return view()->isVisible() && QApplication::focusWidget() == view() ? item : nullptr;
}

void ItemViewAccessible::selectionChanged(int from, int to) const
{
    QAccessible::State changed;
    changed.selected = true;
    for (auto it = _items.cbegin(); it != _items.cend(); ++it) {
        if (it.key() < from || it.key() > to)
            continue;
        if (QAccessibleInterface* item = QAccessible::accessibleInterface(it.value()); item && item->isValid()) {
            QAccessibleStateChangeEvent event(item, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
}

} // namespace joyra::accessibility
