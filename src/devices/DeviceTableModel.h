#pragma once

#include "protocol/DeviceRecord.h"
#include "zone/DeviceColumns.h"

#include <QAbstractProxyModel>
#include <QCollator>
#include <QCollatorSortKey>
#include <QPointer>
#include <QSortFilterProxyModel>

#include <memory>
#include <optional>
#include <vector>

namespace joyra {

class DeviceListModel;
class DeviceRecord;

// The device list's rows as a table: one row per card of DeviceListModel (headings and empty rows are left out), in
// the list's order, with the columns of DeviceColumn. It reads everything from the list model, so the search, the
// offline switch, the picked devices and the memos are the list's own; it keeps nothing but the map from its rows
// to the list's and, once a column is sorted, that column's sort keys.
//
// The name column carries the pick as a check mark (Qt::CheckStateRole) and the card's sentence for screen readers.
class DeviceColumnsModel : public QAbstractProxyModel
{
    Q_OBJECT
public:
    enum Role
    {
        // The record itself, as DeviceListModel::RecordRole.
        RecordRole = Qt::UserRole + 1,
    };

    explicit DeviceColumnsModel(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;
    DeviceListModel* listModel() const { return _list; }
    std::shared_ptr<DeviceRecord> recordAt(int row) const;
    // The list's row for a table row; -1 out of range.
    int listRow(int row) const;
    QString presenceText(int listRow) const;

    // Compares two rows in one column: natural order for texts ("패드 2" before "패드 10", Hangul in Korean order,
    // case ignored), numbers as numbers, online before offline. The keys are made once per column for every loaded
    // record, so that a keystroke in the search, which changes only the rows, sorts without making them again.
    bool lessThan(int leftRow, int rightRow, int column) const;

    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void rebuild();
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void buildKeys(int column) const;

    QPointer<DeviceListModel> _list;
    // The list's row of each table row.
    std::vector<int> _rows;
    // The table row of each list row; -1 for a heading or an empty row.
    std::vector<int> _tableRows;
    QCollator _collator;
    // Per column and record position, made on the first comparison in the column: collation keys for texts, numbers
    // for the numeric columns. They hold for the records they were made of (kept here, so a new list cannot take
    // their place unseen); the memo's only until the rows change, as its text lives in the list model.
    DeviceList _keyedRecords;
    mutable std::vector<std::vector<std::optional<QCollatorSortKey>>> _textKeys;
    mutable std::vector<std::vector<double>> _numberKeys;
};

// The table's sort: a proxy over DeviceColumnsModel whose order is the columns model's, stable, so that rows that
// compare equal keep the list's order, also after a reload.
class DeviceTableSortModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit DeviceTableSortModel(QObject* parent = nullptr);
    DeviceColumnsModel* columnsModel() const;
    std::shared_ptr<DeviceRecord> recordAt(int row) const;
    // The MACs of the rows in the order shown.
    QStringList shownMacs() const;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

} // namespace joyra
