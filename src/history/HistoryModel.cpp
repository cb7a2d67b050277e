#include "history/HistoryModel.h"

#include "protocol/DeviceCatalogue.h"
#include "protocol/DeviceRecord.h"
#include "protocol/DisplayText.h"
#include "ui/Theme.h"
#include "zone/TroubleText.h"

#include <QColor>
#include <QLocale>

namespace joyra {

HistoryModel::HistoryModel(ChangeHistory* history, QString zone, QObject* parent)
    : QAbstractTableModel(parent), _history(history), _zone(std::move(zone))
{
    if (_history) {
        connect(_history, &ChangeHistory::recorded, this, &HistoryModel::entryRecorded);
        connect(_history, &ChangeHistory::entryUpdated, this, &HistoryModel::entryUpdated);
    }
    reload();
}

void HistoryModel::setDevice(const QString& mac)
{
    if (mac == _mac)
        return;
    _mac = mac;
    reload();
}

void HistoryModel::reload()
{
    beginResetModel();
    _rows.clear();
    _exhausted = !_history;
    _total = _history ? _history->count(_zone, _mac) : 0;
    if (_history) {
        _rows = _history->entries(_zone, _mac, 0, pageSize);
        _exhausted = _rows.size() < pageSize;
    }
    endResetModel();
}

bool HistoryModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !_exhausted;
}

void HistoryModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || _exhausted || !_history || _rows.isEmpty())
        return;
    const QList<HistoryEntry> more = _history->entries(_zone, _mac, _rows.constLast().id, pageSize);
    _exhausted = more.size() < pageSize;
    if (more.isEmpty())
        return;
    beginInsertRows({}, int(_rows.size()), int(_rows.size() + more.size() - 1));
    _rows.append(more);
    endInsertRows();
}

void HistoryModel::entryRecorded(const HistoryEntry& entry)
{
    if (entry.zone != _zone || (!_mac.isEmpty() && entry.mac != _mac))
        return;
    beginInsertRows({}, 0, 0);
    _rows.prepend(entry);
    ++_total;
    endInsertRows();
}

void HistoryModel::entryUpdated(const HistoryEntry& entry)
{
    for (qsizetype row = 0; row < _rows.size(); ++row) {
        if (_rows.at(row).id == entry.id) {
            _rows[row] = entry;
            emit dataChanged(index(int(row), 0), index(int(row), ColumnCount - 1));
            return;
        }
    }
}

int HistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString HistoryModel::timeText(const HistoryEntry& entry)
{
    return entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString HistoryModel::deviceName(const QString& name, const QString& typeCode, const QString& variant)
{
    if (!name.trimmed().isEmpty())
        return displayText(name.trimmed());
    const DeviceRecord record(QStringList{QString(), typeCode, QString(), QString(), variant});
    const std::optional<DeviceLook> look = listLook(record);
    return look ? look->label : settingsTypeLabel(record);
}

QString HistoryModel::deviceText(const HistoryEntry& entry)
{
    return deviceName(entry.deviceName, entry.typeCode, entry.variant);
}

QString HistoryModel::originText(HistoryEntry::Origin origin)
{
    switch (origin) {
    case HistoryEntry::Origin::DevicePage:
        return tr("장치 화면");
    case HistoryEntry::Origin::Bulk:
        return tr("일괄 설정");
    case HistoryEntry::Origin::Memo:
        return tr("메모");
    }
    return {};
}

QString HistoryModel::rotationText(const QString& code)
{
    // The directions the device page offers; any other value as it was stored.
    const QString trimmed = code.trimmed();
    if (trimmed == u"0")
        return tr("위쪽");
    if (trimmed == u"1")
        return tr("오른쪽");
    if (trimmed == u"2")
        return tr("아래쪽");
    if (trimmed == u"3")
        return tr("왼쪽");
    return displayText(code);
}

QString HistoryModel::changeText(const HistoryEntry& entry)
{
    QStringList parts;
    const auto quoted = [](const QString& text) { return QStringLiteral("“%1”").arg(displayText(text)); };
    if (entry.volume)
        parts << tr("볼륨 %1% → %2%").arg(displayText(entry.volume->before), entry.volume->after);
    if (entry.rotation)
        parts << tr("화면 회전 %1 → %2").arg(rotationText(entry.rotation->before), rotationText(entry.rotation->after));
    if (entry.nickname)
        parts << tr("별명 %1 → %2").arg(quoted(entry.nickname->before), quoted(entry.nickname->after));
    if (entry.memo)
        parts << tr("메모 %1 → %2").arg(quoted(entry.memo->before), quoted(entry.memo->after));
    return parts.join(QStringLiteral(", "));
}

QString HistoryModel::outcomeText(const HistoryEntry& entry)
{
    const auto reason = [&entry] {
        return failureText(ExchangeOutcome::ended(static_cast<ExchangeOutcome::Status>(entry.failure), {},
                                                  static_cast<ConnectionTrouble>(entry.trouble)));
    };
    switch (entry.outcome) {
    case HistoryEntry::Outcome::Applied:
        return tr("적용됨");
    case HistoryEntry::Outcome::Stored:
        return tr("서버에 저장됨");
    case HistoryEntry::Outcome::NotStored:
        return tr("서버에 반영되지 않음");
    case HistoryEntry::Outcome::Failed:
        return tr("실패: %1").arg(reason());
    case HistoryEntry::Outcome::NotSent:
        return tr("보내지 못함: %1").arg(reason());
    }
    return {};
}

QString HistoryModel::headerText(int column)
{
    switch (column) {
    case TimeColumn:
        return tr("시간");
    case DeviceColumn:
        return tr("장치");
    case MacColumn:
        return tr("MAC");
    case OriginColumn:
        return tr("구분");
    case ChangeColumn:
        return tr("변경 내용");
    case OutcomeColumn:
        return tr("결과");
    default:
        return {};
    }
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const HistoryEntry& entry = _rows.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
        switch (index.column()) {
        case TimeColumn:
            return timeText(entry);
        case DeviceColumn:
            return deviceText(entry);
        case MacColumn:
            return displayText(entry.mac);
        case OriginColumn:
            return originText(entry.origin);
        case ChangeColumn:
            return changeText(entry);
        case OutcomeColumn:
            return outcomeText(entry);
        default:
            return {};
        }
    }
    if (role == Qt::ForegroundRole && index.column() == OutcomeColumn) {
        const bool bad = entry.outcome == HistoryEntry::Outcome::Failed ||
                         entry.outcome == HistoryEntry::Outcome::NotSent ||
                         entry.outcome == HistoryEntry::Outcome::NotStored;
        return bad ? QColor(theme::warning) : QVariant();
    }
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
        return headerText(section);
    return {};
}

} // namespace joyra
