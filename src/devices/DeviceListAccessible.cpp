#include "devices/DeviceListAccessible.h"

#include "devices/DeviceListModel.h"
#include "devices/DeviceListView.h"
#include "devices/DeviceRemarkField.h"
#include "ui/ItemViewAccessible.h"

#include <QTextCursor>

#include <algorithm>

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

// The open memo field as its card's child, both ways: the card lists it, and the field names the card as its parent,
// so a screen reader that climbs from the focused field says whose memo it is. The widget lives on the list's
// viewport, which Qt's own interface for it would name instead; what a screen reader reads and edits of the text is
// the field's document, as for any multi-line text field.
class RemarkFieldAccessible : public QAccessibleWidget,
                              public QAccessibleTextInterface,
                              public QAccessibleEditableTextInterface
{
public:
    explicit RemarkFieldAccessible(DeviceRemarkField* field) : QAccessibleWidget(field, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessibleInterface* parent() const override
    {
        auto* list =
            qobject_cast<DeviceListView*>(field()->parentWidget() ? field()->parentWidget()->parentWidget() : nullptr);
        if (!list || !list->currentIndex().isValid())
            return QAccessibleWidget::parent();
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
        QAccessibleInterface* card = view ? view->child(list->currentIndex().row()) : nullptr;
        return card && card->indexOfChild(this) == 0 ? card : QAccessibleWidget::parent();
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return field()->toPlainText();
        return QAccessibleWidget::text(t);
    }

    void setText(QAccessible::Text t, const QString& text) override
    {
        if (t == QAccessible::Value)
            field()->setPlainText(text);
        else
            QAccessibleWidget::setText(t, text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = !field()->isReadOnly();
        s.readOnly = field()->isReadOnly();
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        const QTextCursor cursor = field()->textCursor();
        if (selectionIndex != 0 || !cursor.hasSelection()) {
            *startOffset = *endOffset = 0;
            return;
        }
        *startOffset = cursor.selectionStart();
        *endOffset = cursor.selectionEnd();
    }
    int selectionCount() const override { return field()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = field()->textCursor();
        cursor.clearSelection();
        field()->setTextCursor(cursor);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = field()->textCursor();
        cursor.setPosition(clamped(startOffset));
        cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        field()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return field()->textCursor().position(); }
    void setCursorPosition(int position) override
    {
        QTextCursor cursor = field()->textCursor();
        cursor.setPosition(clamped(position));
        field()->setTextCursor(cursor);
    }
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = field()->toPlainText();
        startOffset = std::clamp(startOffset, 0, int(all.size()));
        endOffset = std::clamp(endOffset, startOffset, int(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(field()->toPlainText().size()); }
    QRect characterRect(int offset) const override
    {
        QTextCursor cursor(field()->document());
        cursor.setPosition(clamped(offset));
        QRect r = field()->cursorRect(cursor);
        const QString all = field()->toPlainText();
        if (offset >= 0 && offset < all.size())
            r.setWidth(field()->fontMetrics().horizontalAdvance(all.at(offset)));
        return QRect(field()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint inside = field()->viewport()->mapFromGlobal(point);
        if (!field()->viewport()->rect().contains(inside))
            return -1;
        return field()->cursorForPosition(inside).position();
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        setSelection(0, startIndex, endIndex);
        field()->ensureCursorVisible();
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        // Plain text: one run without attributes.
        Q_UNUSED(offset);
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, {}); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        if (field()->isReadOnly())
            return;
        QTextCursor cursor(field()->document());
        cursor.setPosition(clamped(startOffset));
        cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        cursor.insertText(text);
    }

private:
    DeviceRemarkField* field() const { return static_cast<DeviceRemarkField*>(widget()); }
    int clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }
};

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    if (className == QLatin1String("joyra::DeviceListView"))
        return new DeviceListAccessible(static_cast<DeviceListView*>(object));
    if (className == QLatin1String("joyra::DeviceRemarkField"))
        return new RemarkFieldAccessible(static_cast<DeviceRemarkField*>(object));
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
