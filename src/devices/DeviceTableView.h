#pragma once

#include <QPointer>
#include <QTableView>

#include <memory>

namespace joyra {

class DeviceColumnsModel;
class DeviceListModel;
class DeviceRecord;
class DeviceSelection;
class DeviceTableSortModel;

// The device list as a table: one row per device, a column per DeviceColumn, sorted by a click on a column's title
// (again for the other direction), columns hidden from the titles' menu (also the menu key on the table) and moved by
// dragging their titles. It shows the same DeviceListModel as the cards, through DeviceColumnsModel and the sort
// proxy, so the search, the offline switch and the picked devices are the cards' own.
//
// Picking works as on the cards: Ctrl+click or Space toggles a row, Shift+click picks the rows from the last toggled
// one on in the order shown, Ctrl+A picks every shown row and Escape drops them all. A plain click only makes the row
// current; a double-click or Enter opens the device.
class DeviceTableView : public QTableView
{
    Q_OBJECT
public:
    explicit DeviceTableView(QWidget* parent = nullptr);

    // Shows the list model's cards; the view makes and owns the columns and sort models over it. Null shows no rows
    // and keeps the columns as they are.
    void setListModel(DeviceListModel* model);
    DeviceTableSortModel* sortModel() const { return _sort; }
    DeviceColumnsModel* columnsModel() const { return _columns; }
    void setSelection(DeviceSelection* selection);
    // The memo column is offered only to the administrator.
    void setAdministrator(bool administrator);

    // The record of a shown row, in the order shown.
    std::shared_ptr<DeviceRecord> recordAt(int row) const;
    // The columns shown, in the order shown, as DeviceColumn values.
    QList<int> shownColumns() const;
    // Which columns show, their order, widths and the sort, to restore in a later run; empty or unreadable restores
    // nothing.
    QByteArray columnState() const;
    void restoreColumnState(const QByteArray& state);
    void setColumnShown(int column, bool shown);

    // Opens the menu of columns to show, at the given point of the view (for the title row's menu and the menu key).
    void showColumnMenu(const QPoint& globalPosition);

signals:
    // Double-click or Enter on a row.
    void deviceOpened(std::shared_ptr<joyra::DeviceRecord> record);
    // The operator moved, hid, showed or sorted a column.
    void columnsEdited();

protected:
    // The view's own rectangle selection stays what the item view machinery calls.
    using QTableView::setSelection;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString macAt(const QModelIndex& index) const;
    void openRow(const QModelIndex& index);
    void fitNameColumn();

    DeviceColumnsModel* _columns;
    DeviceTableSortModel* _sort;
    QPointer<DeviceSelection> _selection;
    bool _administrator = false;
    // The name column's own width, which filling the window's width never goes below.
    int _nameWidth = 0;
};

} // namespace joyra
