#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>

class QAbstractItemView;

namespace joyra::accessibility {

// One row of a one-column item view. It holds its row through a persistent index, so a reload that drops the row
// leaves it invalid rather than naming another row.
class ItemAccessible : public QAccessibleInterface
{
public:
    ItemAccessible(QAbstractItemView* view, const QModelIndex& index);

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // Named by the row's Qt::AccessibleTextRole, else its Qt::DisplayRole; described by Qt::AccessibleDescriptionRole.
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QRect rect() const override;
    // On screen only while the view is shown and the row is in its viewport; selected as the selection model says.
    QAccessible::State state() const override;

    int row() const { return _index.row(); }

protected:
    QAbstractItemView* view() const { return _view.data(); }
    const QPersistentModelIndex& index() const { return _index; }
    bool isCurrent() const;
    bool isOnScreen() const;
    bool viewHasKeyboard() const;

private:
    QPointer<QAbstractItemView> _view;
    QPersistentModelIndex _index;
};

// A one-column item view as a list whose children are its rows, in model order, as a QListView numbers them in its
// accessibility events. The rows' interfaces are made when asked for and kept while they name the same row.
class ItemViewAccessible : public QAccessibleWidget
{
public:
    explicit ItemViewAccessible(QAbstractItemView* view);
    ~ItemViewAccessible() override;

    // The current row has the focus as a screen reader sees it: one object says so, not the list as well.
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    // Tells screen readers that the rows `from` to `to` may have changed their selected state.
    void selectionChanged(int from, int to) const;

protected:
    QAbstractItemView* view() const;
    virtual ItemAccessible* makeItem(const QModelIndex& index) const;

private:
    mutable QHash<int, QAccessible::Id> _items;
};

} // namespace joyra::accessibility
