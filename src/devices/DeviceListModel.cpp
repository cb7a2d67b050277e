#include "devices/DeviceListModel.h"

#include "protocol/DeviceCatalogue.h"
#include "protocol/DisplayText.h"
#include "zone/TroubleText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QTimer>

#include <algorithm>

#include <utility>

namespace joyra {

namespace {

// Fewer fields than this make an empty row: no heading, no card.
constexpr qsizetype minimumShownFields = 2;

// Why a memo save failed, in the operator's words: never empty, so that a failure always shows.
QString unsavedReason(const ExchangeOutcome& outcome)
{
    return reportOutcome(outcome, ReportedOperation::MemoSave).text;
}

} // namespace

DeviceListModel::DeviceListModel(QObject* parent) : QAbstractListModel(parent)
{}

void DeviceListModel::setRecords(DeviceList records, bool administrator)
{
    beginResetModel();
    _records = std::move(records);
    _administrator = administrator;
    _memos.clear();
    _recordShapes = QByteArray(_records.size(), char(EmptyRow));
    _recordFacts = QByteArray(_records.size(), char(0));
    _keys.clear();
    _keys.resize(_records.size());
    _deviceCount = 0;
    _onlineCount = 0;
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
        if (record->has(minimumShownFields - 1)) {
            // The comparison is always with the record immediately before, whether or not that one showed anything.
            if (!previous || record->fieldUtf8(DeviceField::group) != previous->fieldUtf8(DeviceField::group))
                shape |= HeadingShape;
            if ((shape & HeadingShape) && _administrator && !record->fieldUtf8(DeviceField::groupNote).isEmpty())
                shape |= TwoLineHeading;
            if (deviceTypeByCode(record->typeCode())) {
                shape |= CardShape;
                if (_administrator)
                    shape |= MemoShape;
            }
        }
        _recordShapes[i] = char(shape);
        if (shape & CardShape) {
            ++_deviceCount;
            int facts = 0;
            if (record->isOnline()) {
                ++_onlineCount;
                facts |= Online;
            }
            if (!record->fieldUtf8(DeviceField::groupNote).isEmpty())
                facts |= HasGroupNote;
            _recordFacts[i] = char(facts);
            _keys[i] = searchKey(int(i), initialMemo(int(i)));
        }
        previous = record;
    }
    layOutRows();
    endResetModel();
}

// The position must hold a record, as it is dereferenced unchecked. The memo is passed in rather
// than looked up, so that a caller can index the submitted text while the field still shows it
// untrimmed. Memo and group note are searchable only for an administrator.
DeviceSearchKey DeviceListModel::searchKey(int position, const QString& memo) const
{
    const DeviceRecord& record = *_records.at(position);
    const QString shown = label(record);
    const QString mac = record.mac();
    QStringList texts{shown};
    // The label is the trimmed nickname when there is one; the nickname as sent can only add blanks.
    if (record.nickname().trimmed() != shown)
        texts << record.nickname();
    texts << mac << withoutSeparators(mac) << record.infoText() << record.group();
    if (_administrator)
        texts << memo << record.groupNote();
    return makeSearchKey(texts);
}

// An unchanged filter returns before the reset, so views keep their current row and any open
// editor. It also means that repeating the same filter does not re-sort out cards whose memo has
// changed since.
void DeviceListModel::setFilter(const QString& text, bool offlineOnly)
{
    DeviceSearchQuery query(text);
    if (query == _query && offlineOnly == _offlineOnly)
        return;
    beginResetModel();
    _query = std::move(query);
    _offlineOnly = offlineOnly;
    layOutRows();
    endResetModel();
}

void DeviceListModel::layOutRows()
{
    _filtering = _offlineOnly || !_query.isEmpty();
    _rows.clear();
    if (!_filtering) {
        _shapes = _recordShapes;
        return;
    }
    // Headings among the shown cards: each compares its group with the card shown before it.
    _shapes.clear();
    _shapes.reserve(_deviceCount);
    _rows.reserve(_deviceCount);
    const DeviceRecord* previous = nullptr;
    for (qsizetype i = 0; i < _records.size(); ++i) {
        const int recordShape = static_cast<unsigned char>(_recordShapes.at(i));
        if (!(recordShape & CardShape))
            continue;
        const int facts = _recordFacts.at(i);
        if (_offlineOnly && (facts & Online))
            continue;
        if (!_query.matches(_keys[i]))
            continue;
        const DeviceRecord* record = _records.at(i).get();
        int shape = recordShape & (CardShape | MemoShape);
        if (!previous || record->fieldUtf8(DeviceField::group) != previous->fieldUtf8(DeviceField::group))
            shape |= HeadingShape;
        if ((shape & HeadingShape) && _administrator && (facts & HasGroupNote))
            shape |= TwoLineHeading;
        _rows.push_back(int(i));
        _shapes.append(char(shape));
        previous = record;
    }
}

// Filtered rows are all cards, so their number is the answer. Unfiltered rows also include empty
// ones and headings alone, hence the separate count.
int DeviceListModel::shownDeviceCount() const
{
    return _filtering ? int(_rows.size()) : _deviceCount;
}

// With _rows holding 2, 5 and 9, row 1 gives position 5; without a filter it gives 1. A row out of
// range gives -1, which callers must test before indexing.
int DeviceListModel::recordPosition(int row) const
{
    if (row < 0 || row >= _shapes.size())
        return -1;
    return _filtering ? _rows[row] : row;
}

std::shared_ptr<DeviceRecord> DeviceListModel::recordAt(int row) const
{
    const int position = recordPosition(row);
    if (position < 0)
        return nullptr;
    return _records.at(position);
}

// A row out of range counts as empty, so the memo methods' test for MemoShape also rejects bad
// rows before they look up a position.
int DeviceListModel::shape(int row) const
{
    if (row < 0 || row >= _shapes.size())
        return EmptyRow;
    return static_cast<unsigned char>(_shapes.at(row));
}

QString DeviceListModel::initialMemo(int position) const
{
    const DeviceRecord* record = _records.at(position).get();
    // A record too short to carry a memo starts with an empty field.
    return record && record->has(DeviceField::memo) ? record->memo() : QString();
}

QString DeviceListModel::memoText(int row) const
{
    const int position = recordPosition(row);
    if (position < 0)
        return {};
    const auto found = _memos.constFind(position);
    return found != _memos.cend() ? found->shown : initialMemo(position);
}

void DeviceListModel::setMemoText(int row, const QString& text)
{
    if (!(shape(row) & MemoShape))
        return;
    const int position = recordPosition(row);
    auto found = _memos.find(position);
    if (found == _memos.end()) {
        const QString initial = initialMemo(position);
        if (text == initial)
            return;
        found = _memos.insert(position, MemoState{initial, initial, {}});
    } else if (found->shown == text) {
        return;
    }
    found->shown = text;
    const QModelIndex changed = index(row);
    if (found->savedTurn != 0 && text.trimmed() != found->lastSubmitted) {
        // The field no longer shows what was saved.
        found->savedTurn = 0;
        emit dataChanged(changed, changed, {MemoRole, MemoSavedRole, Qt::AccessibleTextRole});
        return;
    }
    emit dataChanged(changed, changed, {MemoRole});
}

// Until something is submitted, this is the memo the record came with.
QString DeviceListModel::lastSubmitted(int row) const
{
    const int position = recordPosition(row);
    if (position < 0)
        return {};
    const auto found = _memos.constFind(position);
    return found != _memos.cend() ? found->lastSubmitted : initialMemo(position);
}

bool DeviceListModel::submitMemo(int row, const QString& text)
{
    if (!(shape(row) & MemoShape))
        return false;
    const int position = recordPosition(row);
    const QString trimmed = text.trimmed();
    auto found = _memos.find(position);
    if (found == _memos.end()) {
        const QString initial = initialMemo(position);
        found = _memos.insert(position, MemoState{initial, initial, {}});
    }
    if (trimmed == found->lastSubmitted && found->unsaved.isEmpty())
        return false;
    found->lastSubmitted = trimmed;
    if (std::exchange(found->savedTurn, 0) != 0)
        memoChanged(position);
    // The search finds the card by what its memo says now. The rows stay as they are until the filter changes: a
    // card must not vanish under the hand that has just written in it.
    _keys[position] = searchKey(position, trimmed);
    // Emitted last: a receiver may replace the records at once.
    emit memoSubmitted(_records.at(position), trimmed);
    return true;
}

bool DeviceListModel::retryMemo(int row)
{
    if (!(shape(row) & MemoShape))
        return false;
    const auto found = _memos.constFind(recordPosition(row));
    if (found == _memos.cend() || found->unsaved.isEmpty())
        return false;
    return submitMemo(row, found->lastSubmitted);
}

QString DeviceListModel::cancelMemo(int row, const QString& editStart)
{
    if (!(shape(row) & MemoShape))
        return editStart;
    const int position = recordPosition(row);
    const auto found = _memos.find(position);
    if (found == _memos.end() || found->unsaved.isEmpty()) {
        setMemoText(row, editStart);
        return editStart;
    }
    // Giving up the memo the zone server never took: the field shows the stored one again.
    _memos.erase(found);
    _keys[position] = searchKey(position, initialMemo(position));
    memoChanged(position);
    emit memoDiscarded(_records.at(position));
    return initialMemo(position);
}

void DeviceListModel::memoSaveEnded(const std::shared_ptr<DeviceRecord>& record, const QString& text,
                                    const ExchangeOutcome& outcome)
{
    const auto at = std::find(_records.cbegin(), _records.cend(), record);
    if (!record || at == _records.cend())
        return;
    const int position = int(at - _records.cbegin());
    if (!(_recordShapes.at(position) & MemoShape))
        return;
    auto found = _memos.find(position);
    // Only the text last handed on counts: the field has moved on from an older one.
    if (found == _memos.end() || found->lastSubmitted != text)
        return;
    const QString failure = unsavedReason(outcome);
    // Said only once the zone's broker has acknowledged this very text, and only for a moment.
    const quint64 savedTurn = failure.isEmpty() ? ++_memoSavedTurn : 0;
    if (found->unsaved == failure && found->savedTurn == savedTurn)
        return;
    found->unsaved = failure;
    found->savedTurn = savedTurn;
    memoChanged(position);
    if (savedTurn == 0)
        return;
    QTimer::singleShot(_memoSavedDuration, this, [this, position, savedTurn] {
        // New records, a new edit or a newer save have ended or replaced this saying already.
        const auto state = _memos.find(position);
        if (state == _memos.end() || state->savedTurn != savedTurn)
            return;
        state->savedTurn = 0;
        memoChanged(position);
    });
}

QString DeviceListModel::memoSavedText()
{
    return tr("메모 저장됨");
}

void DeviceListModel::showUnsavedMemos(const QHash<QString, UnsavedMemo>& unsaved)
{
    if (unsaved.isEmpty() || !_administrator)
        return;
    for (qsizetype position = 0; position < _records.size(); ++position) {
        if (!(_recordShapes.at(position) & MemoShape))
            continue;
        const auto memo = unsaved.constFind(_records.at(position)->mac());
        if (memo == unsaved.cend())
            continue;
        MemoState& state = _memos[int(position)];
        state.shown = memo->text;
        state.lastSubmitted = memo->text;
        state.unsaved = unsavedReason(memo->outcome);
        _keys[position] = searchKey(int(position), memo->text);
        memoChanged(int(position));
    }
}

QString DeviceListModel::memoFailure(int row) const
{
    if (!(shape(row) & MemoShape))
        return {};
    const auto found = _memos.constFind(recordPosition(row));
    return found != _memos.cend() ? found->unsaved : QString();
}

// The inverse of recordPosition(), or -1 for a record the filter hides. With _rows holding 2, 5
// and 9, position 5 gives row 1, while 6 lands on the 9 and gives -1. Without a filter the
// position is returned unchecked.
int DeviceListModel::rowOfPosition(int position) const
{
    if (!_filtering)
        return position;
    const auto at = std::lower_bound(_rows.cbegin(), _rows.cend(), position);
    return at != _rows.cend() && *at == position ? int(at - _rows.cbegin()) : -1;
}

void DeviceListModel::memoChanged(int position)
{
    const int row = rowOfPosition(position);
    if (row < 0)
        return;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {MemoRole, MemoUnsavedRole, MemoSavedRole, Qt::AccessibleTextRole});
}

int DeviceListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_shapes.size());
}

// The empty text when listLook() finds no look for the record. searchKey() uses this too, so the
// search sees the label as the card shows it.
QString DeviceListModel::label(const DeviceRecord& record) const
{
    const std::optional<DeviceLook> look = listLook(record);
    return look ? displayText(nickOr(look->label, record)) : QString();
}

QString DeviceListModel::groupText(int row) const
{
    const DeviceRecord& record = *recordAt(row);
    if (!(shape(row) & CardShape) || record.group().trimmed().isEmpty())
        return {};
    // The heading over the card's group may be scrolled away; the card says where it belongs.
    const QString note =
        _administrator && record.has(DeviceField::groupNote) ? record.groupNote().trimmed() : QString();
    return note.isEmpty() ? displayText(record.group())
                          : tr("%1 (%2)").arg(displayText(record.group()), displayText(note));
}

QString DeviceListModel::accessibleText(int row) const
{
    const DeviceRecord& record = *recordAt(row);
    const int rowShape = shape(row);
    if (rowShape & CardShape) {
        const QString mac = displayText(record.mac());
        // A nickname hides the type the card's picture shows; the listener hears both.
        QString shown = label(record);
        if (const std::optional<DeviceLook> look = listLook(record); look && shown != displayText(look->label))
            shown = tr("%1, %2").arg(shown, displayText(look->label));
        const DevicePresence* presence = _offlineWatch ? _offlineWatch->presence(record.mac()) : nullptr;
        // Said as the card shows it: "오프라인 (14:05부터)" in place of the plain state where the console knows since
        // when.
        const QString since = presence ? presenceText(*presence, QDateTime::currentDateTime()) : QString();
        QString text = record.isOnline() ? tr("%1, %2, 온라인").arg(shown, mac)
                       : since.isEmpty() ? tr("%1, %2, 오프라인").arg(shown, mac)
                                         : tr("%1, %2").arg(shown, mac) + QStringLiteral(", ") + since;
        if (presence && presence->changeUnseen)
            text += QStringLiteral(", ") + presenceChangedText();
        if (_offlineWatch && _offlineWatch->isMuted(record.mac()))
            text += QStringLiteral(", ") + mutedText();
        if (_notStoredSaves.contains(record.mac().trimmed()))
            text += QStringLiteral(", ") + notStoredSaveText();
        if (rowShape & MemoShape) {
            if (const QString memo = memoText(row).simplified(); !memo.isEmpty())
                text += QStringLiteral(", ") + tr("메모: %1").arg(displayText(memo));
        }
        if (const QString failure = memoFailure(row); !failure.isEmpty())
            text += QStringLiteral(", ") + tr("메모가 저장되지 않았습니다: %1").arg(failure);
        else if (data(index(row), MemoSavedRole).toBool())
            text += QStringLiteral(", ") + memoSavedText();
        // Being picked is the item's selected state, not part of its name: said once, by the screen reader.
        return text;
    }
    if (rowShape & HeadingShape)
        return displayText(record.group());
    return {};
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() >= _shapes.size())
        return {};
    const int row = index.row();
    const int rowShape = shape(row);
    const std::shared_ptr<DeviceRecord>& shared = _records.at(recordPosition(row));
    const DeviceRecord* record = shared.get();
    if (role == RecordRole)
        return QVariant::fromValue(shared);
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
            return displayText(record->group()) + QLatin1Char('\n') + QLatin1Char('(') +
                   displayText(record->groupNote()) + QLatin1Char(')');
        return displayText(record->group());
    case HeadingLinesRole:
        if (!(rowShape & HeadingShape))
            return QStringList();
        if (rowShape & TwoLineHeading)
            return QStringList{displayText(record->group()),
                               QLatin1Char('(') + displayText(record->groupNote()) + QLatin1Char(')')};
        return QStringList{displayText(record->group())};
    case Qt::AccessibleTextRole:
        return accessibleText(row);
    case Qt::AccessibleDescriptionRole:
        return groupText(row);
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
        return displayText(record->mac());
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
    case NotStoredSaveRole:
        return _notStoredSaves.contains(record->mac().trimmed());
    case PresenceTextRole: {
        const DevicePresence* presence = _offlineWatch ? _offlineWatch->presence(record->mac()) : nullptr;
        return presence ? presenceText(*presence, QDateTime::currentDateTime()) : QString();
    }
    case PresenceChangedRole: {
        const DevicePresence* presence = _offlineWatch ? _offlineWatch->presence(record->mac()) : nullptr;
        return presence && presence->changeUnseen;
    }
    case MutedRole:
        return _offlineWatch && _offlineWatch->isMuted(record->mac());
    case Qt::ToolTipRole:
        if (_notStoredSaves.contains(record->mac().trimmed()))
            return notStoredSaveText();
        return {};
    case MemoUnsavedRole:
        return memoFailure(row);
    case MemoSavedRole: {
        if (!(rowShape & MemoShape))
            return false;
        const auto found = _memos.constFind(recordPosition(row));
        return found != _memos.cend() && found->savedTurn != 0;
    }
    case SelectedRole:
        return _selected.contains(record->mac());
    default:
        return {};
    }
}

QString DeviceListModel::notStoredSaveText()
{
    return tr("설정이 서버에 반영되지 않았습니다");
}

void DeviceListModel::setNotStoredSaves(const QStringList& macs)
{
    QSet<QString> marked(macs.cbegin(), macs.cend());
    if (marked == _notStoredSaves)
        return;
    _notStoredSaves = std::move(marked);
    if (!_shapes.isEmpty())
        emit dataChanged(index(0), index(rowCount() - 1), {NotStoredSaveRole, Qt::ToolTipRole, Qt::AccessibleTextRole});
}

// Replaces the whole selection. MACs hidden by the filter stay selected, since nothing here
// compares them with the shown rows.
void DeviceListModel::setSelectedMacs(const QSet<QString>& macs)
{
    if (macs == _selected)
        return;
    _selected = macs;
    if (!_shapes.isEmpty())
        emit dataChanged(index(0), index(rowCount() - 1), {SelectedRole, Qt::AccessibleTextRole});
}

bool DeviceListModel::isSelected(int row) const
{
    if (!hasCard(row))
        return false;
    const DeviceRecord* record = recordAt(row).get();
    return record && _selected.contains(record->mac());
}

// One entry per shown card, in row order, so devices hidden by the filter are left out and a MAC
// carried by two cards appears twice.
QStringList DeviceListModel::shownMacs() const
{
    QStringList macs;
    macs.reserve(shownDeviceCount());
    for (int row = 0; row < int(_shapes.size()); ++row) {
        if (!(static_cast<unsigned char>(_shapes.at(row)) & CardShape))
            continue;
        const DeviceRecord* record = _records.at(recordPosition(row)).get();
        macs << (record ? record->mac() : QString());
    }
    return macs;
}

Qt::ItemFlags DeviceListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this || index.row() >= _shapes.size())
        return Qt::NoItemFlags;
    const int rowShape = shape(index.row());
    // Only cards can be chosen; headings alone and empty rows are passed over.
    if (!(rowShape & CardShape))
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // The delegate's createEditor() tests the same shape, so a row offered for editing here also
    // gets a field there.
    if (rowShape & MemoShape)
        result |= Qt::ItemIsEditable;
    return result;
}

void DeviceListModel::setOfflineWatch(const OfflineWatch* watch)
{
    if (_offlineWatch)
        disconnect(_offlineWatch, nullptr, this, nullptr);
    _offlineWatch = watch;
    if (!watch)
        return;
    const auto repaint = [this] {
        if (!_shapes.isEmpty())
            emit dataChanged(index(0), index(int(_shapes.size()) - 1),
                             {PresenceTextRole, PresenceChangedRole, MutedRole, Qt::AccessibleTextRole});
    };
    connect(watch, &OfflineWatch::presenceChanged, this, repaint);
    connect(watch, &OfflineWatch::mutedChanged, this, repaint);
}

QString DeviceListModel::presenceText(const DevicePresence& presence, const QDateTime& now)
{
    if (presence.online || !presence.offlineSince.isValid())
        return {};
    const QLocale locale;
    // The day too once it is not today's.
    const QString time = presence.offlineSince.date() == now.date()
                             ? locale.toString(presence.offlineSince.time(), QStringLiteral("HH:mm"))
                             : locale.toString(presence.offlineSince, QStringLiteral("M/d HH:mm"));
    return presence.sinceUnknown ? tr("오프라인 (%1 이전부터)").arg(time) : tr("오프라인 (%1부터)").arg(time);
}

QString DeviceListModel::mutedText()
{
    return tr("점검 중");
}

QString DeviceListModel::presenceChangedText()
{
    return tr("상태 바뀜");
}

} // namespace joyra
