#include "devices/DeviceListModel.h"

#include "messaging/DeviceCatalogue.h"

#include <utility>

namespace joyra {

namespace {

// Fewer fields than this make an empty row: no heading, no card.
constexpr qsizetype minimumShownFields = 2;

} // namespace

DeviceListModel::DeviceListModel(QObject* parent) : QAbstractListModel(parent)
{}

void DeviceListModel::setRecords(DeviceList records, bool administrator)
{
    beginResetModel();
    _records = std::move(records);
    _administrator = administrator;
    _memos.clear();
    _shapes = QByteArray(_records.size(), char(EmptyRow));
    const DeviceRecord* previous = nullptr;
    for (qsizetype i = 0; i < _records.size(); ++i) {
        const DeviceRecord* record = _records.at(i).get();
        if (!record) {
            // A missing record shows nothing, and the next one compares its group with the empty text.
            static const DeviceRecord none;
            previous = &none;
            continue;
        }
        int shape = EmptyRow;
        if (record->size() >= minimumShownFields) {
            // The comparison is always with the record immediately before, whether or not that one showed anything.
            if (!previous || record->fields().at(DeviceField::group) != previous->group())
                shape |= HeadingShape;
            if ((shape & HeadingShape) && _administrator && !record->groupNote().isEmpty())
                shape |= TwoLineHeading;
            if (deviceTypeByCode(record->fields().at(DeviceField::typeCode))) {
                shape |= CardShape;
                if (_administrator)
                    shape |= MemoShape;
            }
        }
        _shapes[i] = char(shape);
        previous = record;
    }
    endResetModel();
}

std::shared_ptr<DeviceRecord> DeviceListModel::recordAt(int row) const
{
    if (row < 0 || row >= _records.size())
        return nullptr;
    return _records.at(row);
}

int DeviceListModel::shape(int row) const
{
    if (row < 0 || row >= _shapes.size())
        return EmptyRow;
    return static_cast<unsigned char>(_shapes.at(row));
}

QString DeviceListModel::initialMemo(int row) const
{
    const DeviceRecord* record = _records.at(row).get();
    // A record too short to carry a memo starts with an empty field.
    return record && record->has(DeviceField::memo) ? record->memo() : QString();
}

QString DeviceListModel::memoText(int row) const
{
    if (row < 0 || row >= _records.size())
        return {};
    const auto found = _memos.constFind(row);
    return found != _memos.cend() ? found->shown : initialMemo(row);
}

void DeviceListModel::setMemoText(int row, const QString& text)
{
    if (!(shape(row) & MemoShape))
        return;
    auto found = _memos.find(row);
    if (found == _memos.end()) {
        const QString initial = initialMemo(row);
        if (text == initial)
            return;
        found = _memos.insert(row, MemoState{initial, initial});
    } else if (found->shown == text) {
        return;
    }
    found->shown = text;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {MemoRole});
}

QString DeviceListModel::lastSubmitted(int row) const
{
    if (row < 0 || row >= _records.size())
        return {};
    const auto found = _memos.constFind(row);
    return found != _memos.cend() ? found->lastSubmitted : initialMemo(row);
}

bool DeviceListModel::submitMemo(int row, const QString& text)
{
    if (!(shape(row) & MemoShape))
        return false;
    const QString trimmed = text.trimmed();
    auto found = _memos.find(row);
    if (found == _memos.end()) {
        const QString initial = initialMemo(row);
        found = _memos.insert(row, MemoState{initial, initial});
    }
    if (trimmed == found->lastSubmitted)
        return false;
    found->lastSubmitted = trimmed;
    // Emitted last: a receiver may replace the records at once.
    emit remarkSubmitted(_records.at(row), trimmed);
    return true;
}

int DeviceListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_records.size());
}

QString DeviceListModel::label(const DeviceRecord& record) const
{
    const std::optional<DeviceLook> look = listLook(record);
    return look ? nickOr(look->label, record) : QString();
}

QString DeviceListModel::accessibleText(int row) const
{
    const DeviceRecord& record = *_records.at(row);
    const int rowShape = shape(row);
    if (rowShape & CardShape) {
        return record.isOnline() ? tr("%1, %2, 온라인").arg(label(record), record.mac())
                                 : tr("%1, %2, 오프라인").arg(label(record), record.mac());
    }
    if (rowShape & HeadingShape)
        return record.group();
    return {};
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() >= _records.size())
        return {};
    const int row = index.row();
    const int rowShape = shape(row);
    const DeviceRecord* record = _records.at(row).get();
    if (role == RecordRole)
        return QVariant::fromValue(_records.at(row));
    if (role == ShapeRole)
        return rowShape;
    if (role == HasCardRole)
        return bool(rowShape & CardShape);
    if (!record)
        return {};

    switch (role) {
    case HeadingRole:
        if (!(rowShape & HeadingShape))
            return QString();
        if (rowShape & TwoLineHeading)
            return record->group() + QLatin1Char('\n') + QLatin1Char('(') + record->groupNote() + QLatin1Char(')');
        return record->group();
    case HeadingLinesRole:
        if (!(rowShape & HeadingShape))
            return QStringList();
        if (rowShape & TwoLineHeading)
            return QStringList{record->group(), QLatin1Char('(') + record->groupNote() + QLatin1Char(')')};
        return QStringList{record->group()};
    case Qt::AccessibleTextRole:
        return accessibleText(row);
    default:
        break;
    }

    if (!(rowShape & CardShape))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case LabelRole:
        return label(*record);
    case MacRole:
        return record->mac();
    case PictureRole: {
        const std::optional<DeviceLook> look = listLook(*record);
        return look ? look->picture : QString();
    }
    case OnlineRole:
        return record->isOnline();
    case MemoRole:
        if (rowShape & MemoShape)
            return memoText(row);
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags DeviceListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this || index.row() >= _records.size())
        return Qt::NoItemFlags;
    const int rowShape = shape(index.row());
    // Only cards can be chosen; headings alone and empty rows are passed over.
    if (!(rowShape & CardShape))
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (rowShape & MemoShape)
        result |= Qt::ItemIsEditable;
    return result;
}

QHash<int, QByteArray> DeviceListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(RecordRole, "record");
    names.insert(HeadingRole, "heading");
    names.insert(HasCardRole, "hasCard");
    names.insert(LabelRole, "label");
    names.insert(MacRole, "mac");
    names.insert(PictureRole, "picture");
    names.insert(OnlineRole, "online");
    names.insert(MemoRole, "memo");
    names.insert(HeadingLinesRole, "headingLines");
    names.insert(ShapeRole, "shape");
    return names;
}

} // namespace joyra
