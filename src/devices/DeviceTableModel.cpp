#include "devices/DeviceTableModel.h"

#include "devices/DeviceListModel.h"
#include "protocol/DeviceCatalogue.h"
#include "protocol/DeviceRecord.h"
#include "ui/Theme.h"
#include "zone/DeviceColumns.h"

#include <QLocale>

namespace joyra {

namespace {

// What the sort proxy compares by: any change of it re-sorts, while a change of what only shows (the pick, a tooltip)
// leaves the order alone.
constexpr int sortKeyRole = Qt::UserRole + 2;

bool numericColumn(DeviceColumn column)
{
    return column == DeviceColumn::Online || column == DeviceColumn::Volume || column == DeviceColumn::Rotation;
}

} // namespace

DeviceColumnsModel::DeviceColumnsModel(QObject* parent)
    : QAbstractProxyModel(parent), _collator(QLocale(QLocale::Korean, QLocale::SouthKorea)),
      _textKeys(deviceColumnCount), _numberKeys(deviceColumnCount)
{
    _collator.setNumericMode(true);
    _collator.setCaseSensitivity(Qt::CaseInsensitive);
}

void DeviceColumnsModel::setSourceModel(QAbstractItemModel* source)
{
    beginResetModel();
    if (_list)
        disconnect(_list, nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(source);
    _list = qobject_cast<DeviceListModel*>(source);
    if (_list) {
        // The list model only ever resets (new records, another filter) or changes data in place.
        connect(_list, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
        connect(_list, &QAbstractItemModel::modelReset, this, [this] {
            rebuild();
            endResetModel();
        });
        connect(_list, &QAbstractItemModel::dataChanged, this, &DeviceColumnsModel::sourceDataChanged);
    }
    rebuild();
    endResetModel();
}

void DeviceColumnsModel::rebuild()
{
    _rows.clear();
    _tableRows.clear();
    _textKeys[int(DeviceColumn::Memo)].clear();
    const DeviceList records = _list ? _list->records() : DeviceList();
    if (records.constData() != _keyedRecords.constData() || records.size() != _keyedRecords.size()) {
        for (auto& keys : _textKeys)
            keys.clear();
        for (auto& keys : _numberKeys)
            keys.clear();
        _keyedRecords = records;
    }
    if (!_list)
        return;
    const int count = _list->rowCount();
    _tableRows.assign(count, -1);
    _rows.reserve(_list->shownDeviceCount());
    for (int row = 0; row < count; ++row) {
        if (_list->hasCard(row)) {
            _tableRows[row] = int(_rows.size());
            _rows.push_back(row);
        }
    }
}

void DeviceColumnsModel::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                           const QList<int>& roles)
{
    if (_rows.empty())
        return;
    // The changed list rows as one range of table rows.
    int first = -1;
    int last = -1;
    for (int row = topLeft.row(); row <= bottomRight.row() && row < int(_tableRows.size()); ++row) {
        if (_tableRows[row] < 0)
            continue;
        if (first < 0)
            first = _tableRows[row];
        last = _tableRows[row];
    }
    if (first < 0)
        return;
    const auto has = [&roles](int role) { return roles.isEmpty() || roles.contains(role); };
    const int name = int(DeviceColumn::Name);
    const int memo = int(DeviceColumn::Memo);
    if (has(DeviceListModel::SelectedRole) || has(Qt::AccessibleTextRole) || has(DeviceListModel::NotStoredSaveRole))
        emit dataChanged(index(first, name), index(last, deviceColumnCount - 1),
                         {Qt::CheckStateRole, Qt::AccessibleTextRole, Qt::ToolTipRole, Qt::BackgroundRole});
    if (has(DeviceListModel::MemoRole)) {
        _textKeys[memo].clear();
        emit dataChanged(index(first, memo), index(last, memo), {Qt::DisplayRole, Qt::ToolTipRole, sortKeyRole});
    }
}

std::shared_ptr<DeviceRecord> DeviceColumnsModel::recordAt(int row) const
{
    const int source = listRow(row);
    return source >= 0 && _list ? _list->recordAt(source) : nullptr;
}

int DeviceColumnsModel::listRow(int row) const
{
    return row >= 0 && row < int(_rows.size()) ? _rows[row] : -1;
}

void DeviceColumnsModel::buildKeys(int column) const
{
    const auto kind = DeviceColumn(column);
    const int count = int(_keyedRecords.size());
    if (numericColumn(kind)) {
        std::vector<double>& keys = _numberKeys[column];
        keys.assign(count, 0);
        for (int position = 0; position < count; ++position) {
            const DeviceRecord* record = _keyedRecords.at(position).get();
            if (!record)
                continue;
            switch (kind) {
            case DeviceColumn::Online:
                keys[position] = record->isOnline() ? 0 : 1;
                break;
            case DeviceColumn::Volume:
                keys[position] = parseLenientDouble(record->volume());
                break;
            default:
                // Devices without a rotation after every arrow.
                keys[position] = record->isHopmatType() ? parseLenientInt(record->rotation()) : 1e9;
                break;
            }
        }
        return;
    }
    std::vector<std::optional<QCollatorSortKey>>& keys = _textKeys[column];
    keys.assign(count, std::nullopt);
    if (kind == DeviceColumn::Memo) {
        // The memo shown, which may be one not yet saved: only the rows shown have one to compare.
        for (const int listRow : _rows)
            keys[_list->recordPosition(listRow)] = _collator.sortKey(_list->memoText(listRow));
        return;
    }
    for (int position = 0; position < count; ++position) {
        if (const DeviceRecord* record = _keyedRecords.at(position).get(); record && listLook(*record))
            keys[position] = _collator.sortKey(deviceCell(*record, kind));
    }
}

bool DeviceColumnsModel::lessThan(int leftRow, int rightRow, int column) const
{
    if (column < 0 || column >= deviceColumnCount || leftRow < 0 || rightRow < 0 || leftRow >= int(_rows.size()) ||
        rightRow >= int(_rows.size()) || !_list)
        return false;
    const int left = _list->recordPosition(_rows[leftRow]);
    const int right = _list->recordPosition(_rows[rightRow]);
    if (numericColumn(DeviceColumn(column))) {
        if (_numberKeys[column].empty())
            buildKeys(column);
        return _numberKeys[column][left] < _numberKeys[column][right];
    }
    if (_textKeys[column].empty())
        buildKeys(column);
    const std::optional<QCollatorSortKey>& a = _textKeys[column][left];
    const std::optional<QCollatorSortKey>& b = _textKeys[column][right];
    if (!a || !b)
        return !a && b;
    return a->compare(*b) < 0;
}

QModelIndex DeviceColumnsModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || !_list)
        return {};
    const int source = listRow(proxyIndex.row());
    return source >= 0 ? _list->index(source) : QModelIndex();
}

QModelIndex DeviceColumnsModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.row() >= int(_tableRows.size()))
        return {};
    const int row = _tableRows[sourceIndex.row()];
    return row >= 0 ? index(row, 0) : QModelIndex();
}

QModelIndex DeviceColumnsModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= int(_rows.size()) || column < 0 || column >= deviceColumnCount)
        return {};
    return createIndex(row, column);
}

QModelIndex DeviceColumnsModel::parent(const QModelIndex&) const
{
    return {};
}

int DeviceColumnsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

int DeviceColumnsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : deviceColumnCount;
}

QString DeviceColumnsModel::presenceText(int listRow) const
{
    // Since when this run has seen the device offline, as its card says; sorting keeps to the plain state.
    return _list->data(_list->index(listRow), DeviceListModel::PresenceTextRole).toString();
}

QVariant DeviceColumnsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || !_list)
        return {};
    const int source = listRow(index.row());
    if (source < 0)
        return {};
    const std::shared_ptr<DeviceRecord> shared = _list->recordAt(source);
    if (!shared)
        return {};
    const DeviceRecord& record = *shared;
    const auto column = DeviceColumn(index.column());
    switch (role) {
    case RecordRole:
        return QVariant::fromValue(shared);
    case Qt::DisplayRole:
        if (column == DeviceColumn::Online) {
            if (const QString since = presenceText(source); !since.isEmpty())
                return since;
        }
        [[fallthrough]];
    case sortKeyRole:
        if (column == DeviceColumn::Memo)
            return _list->memoText(source);
        return deviceCell(record, column);
    case Qt::AccessibleTextRole:
        switch (column) {
        case DeviceColumn::Name:
            // The card's own sentence: name, MAC, online state and whether it is picked.
            return _list->data(_list->index(source), Qt::AccessibleTextRole);
        case DeviceColumn::Rotation:
            return rotationWord(record);
        case DeviceColumn::Memo:
            return _list->memoText(source);
        case DeviceColumn::Online:
            if (const QString since = presenceText(source); !since.isEmpty())
                return since;
            return deviceCell(record, column);
        default:
            return deviceCell(record, column);
        }
    case Qt::ToolTipRole:
        if (column == DeviceColumn::Name)
            return _list->data(_list->index(source), Qt::ToolTipRole);
        if (column == DeviceColumn::Rotation)
            return rotationWord(record);
        if (column == DeviceColumn::Memo)
            return _list->memoText(source);
        return {};
    case Qt::CheckStateRole:
        if (column == DeviceColumn::Name)
            return _list->isSelected(source) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (column == DeviceColumn::Volume)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (column == DeviceColumn::Rotation)
            return QVariant(Qt::AlignCenter);
        return {};
    case Qt::BackgroundRole:
        // A picked row is tinted as a picked card is.
        return _list->isSelected(source) ? QVariant(theme::pickedCardFill) : QVariant();
    case Qt::ForegroundRole:
        if (column == DeviceColumn::Online)
            return record.isOnline() ? QVariant() : QVariant(theme::offline);
        return {};
    default:
        return {};
    }
}

QVariant DeviceColumnsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= deviceColumnCount)
        return QAbstractProxyModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return deviceColumnTitle(DeviceColumn(section));
    return {};
}

Qt::ItemFlags DeviceColumnsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || listRow(index.row()) < 0)
        return Qt::NoItemFlags;
    // Picked with the list's own keys and clicks, not by the check box: the check mark only shows the pick.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

DeviceTableSortModel::DeviceTableSortModel(QObject* parent) : QSortFilterProxyModel(parent)
{
    setSortRole(sortKeyRole);
    setDynamicSortFilter(true);
}

DeviceColumnsModel* DeviceTableSortModel::columnsModel() const
{
    return qobject_cast<DeviceColumnsModel*>(sourceModel());
}

std::shared_ptr<DeviceRecord> DeviceTableSortModel::recordAt(int row) const
{
    const DeviceColumnsModel* columns = columnsModel();
    if (!columns)
        return nullptr;
    return columns->recordAt(mapToSource(index(row, 0)).row());
}

QStringList DeviceTableSortModel::shownMacs() const
{
    QStringList macs;
    const int count = rowCount();
    macs.reserve(count);
    for (int row = 0; row < count; ++row) {
        const std::shared_ptr<DeviceRecord> record = recordAt(row);
        macs << (record ? record->mac() : QString());
    }
    return macs;
}

bool DeviceTableSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const DeviceColumnsModel* columns = columnsModel();
    if (!columns)
        return QSortFilterProxyModel::lessThan(left, right);
    return columns->lessThan(left.row(), right.row(), left.column());
}

} // namespace joyra
