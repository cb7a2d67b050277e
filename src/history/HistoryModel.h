#pragma once

#include "zone/ChangeHistory.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>

namespace joyra {

// The history of one zone, newest first, optionally of one device: a page of entries at a time, fetched as the view
// scrolls, so that a history of any length shows at once. Entries recorded while it shows come in at the top, and a
// read-back updates its row.
class HistoryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        TimeColumn,
        DeviceColumn,
        MacColumn,
        OriginColumn,
        ChangeColumn,
        OutcomeColumn,
        ColumnCount,
    };
    static constexpr int pageSize = 200;

    HistoryModel(ChangeHistory* history, QString zone, QObject* parent = nullptr);

    // One device's entries, or every device's for an empty MAC.
    void setDevice(const QString& mac);
    const QString& device() const { return _mac; }
    // How many entries the filter lets show, fetched or not.
    int total() const { return _total; }

    // The texts of a row as the page and the export show them.
    static QString timeText(const HistoryEntry& entry);
    static QString deviceText(const HistoryEntry& entry);
    static QString originText(HistoryEntry::Origin origin);
    static QString changeText(const HistoryEntry& entry);
    // A rotation code as the device page names its direction.
    static QString rotationText(const QString& code);
    static QString outcomeText(const HistoryEntry& entry);
    static QString headerText(int column);
    static QString deviceName(const QString& name, const QString& typeCode, const QString& variant);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    void reload();
    void entryRecorded(const HistoryEntry& entry);
    void entryUpdated(const HistoryEntry& entry);

    QPointer<ChangeHistory> _history;
    QString _zone;
    QString _mac;
    QList<HistoryEntry> _rows;
    int _total = 0;
    bool _exhausted = false;
};

} // namespace joyra
