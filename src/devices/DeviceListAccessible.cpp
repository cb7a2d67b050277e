#include "devices/DeviceListAccessible.h"

#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "devices/DeviceRemarkField.h"
#include "ui/ItemViewAccessible.h"

namespace joyra {

namespace {

using accessibility::ItemAccessible;
using accessibility::ItemViewAccessible;

// The memo field open in the list, if any: it edits the current card.
QWidget* openEditor(const QAbstractItemView* view)
{
    for (auto* field : view->viewport()->findChildren<DeviceRemarkField*>(Qt::FindDirectChildrenOnly)) {
        if (field->isVisible())
            return field;
    }
    return nullptr;
}

// A card, or a heading for a row that shows only its group's heading. Picked for a bulk change is its selected
// state; the memo field is its child while it is open.
class CardAccessible : public ItemAccessible
{
public:
    using ItemAccessible::ItemAccessible;

    int childCount() const override { return editor() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        QWidget* field = index == 0 ? editor() : nullptr;
        return field ? QAccessible::queryAccessibleInterface(field) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        QWidget* field = editor();
        return field && child && child->object() == field ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAccessibleInterface* field = child(0);
        return field && field->rect().contains(x, y) ? field : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        QWidget* field = editor();
        return field && field->hasFocus() ? QAccessible::queryAccessibleInterface(field) : nullptr;
    }

    QAccessible::Role role() const override { return isCard() ? QAccessible::ListItem : QAccessible::Heading; }

    QAccessible::State state() const override
    {
        QAccessible::State s = ItemAccessible::state();
        if (!isValid())
            return s;
        if (!isCard()) {
            QAccessible::State heading;
            heading.invisible = s.invisible;
            heading.offscreen = s.offscreen;
            heading.readOnly = true;
            return heading;
        }
        s.multiSelectable = true;
        s.selected = index().data(DeviceListModel::SelectedRole).toBool();
        return s;
    }

private:
    bool isCard() const { return index().data(DeviceListModel::HasCardRole).toBool(); }
    QWidget* editor() const { return isValid() && isCurrent() ? openEditor(view()) : nullptr; }
};

class DeviceListAccessible : public ItemViewAccessible
{
public:
    explicit DeviceListAccessible(DeviceListView* view) : ItemViewAccessible(view)
    {
        if (!view->model())
            return;
        // Picking a card changes the model's SelectedRole; a screen reader hears it as the item's selected state.
        QObject::connect(view->model(), &QAbstractItemModel::dataChanged, view,
                         [view](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                             if (!roles.contains(DeviceListModel::SelectedRole) || !QAccessible::isActive())
                                 return;
                             if (auto* list =
                                     static_cast<ItemViewAccessible*>(QAccessible::queryAccessibleInterface(view)))
                                 list->selectionChanged(from.row(), to.row());
                         });
    }

protected:
    ItemAccessible* makeItem(const QModelIndex& index) const override { return new CardAccessible(view(), index); }
};

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    if (className == QLatin1String("joyra::DeviceListView"))
        return new DeviceListAccessible(static_cast<DeviceListView*>(object));
    return nullptr;
}

} // namespace

void installDeviceListAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
}

} // namespace joyra
