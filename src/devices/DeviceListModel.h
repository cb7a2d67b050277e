#pragma once

#include "devices/DeviceSearch.h"
#include "protocol/DeviceRecord.h"
#include "zone/DeviceListFlow.h"
#include "zone/OfflineWatch.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>

#include <chrono>
#include <memory>
#include <vector>

namespace joyra {

// The records of the list's last reply, one row per record in reply order. A row carries its group heading (when
// the record's group differs from the record immediately before it, whether or not that one showed anything) and
// its card (for type codes "1", "2" and "3"); a record of fewer than 2 fields is an empty row. In administrator
// mode it also carries the memo field's state, which lives here for the life of the list so that it survives the
// editor closing; a new set of records drops it.
//
// A zone can list tens of thousands of devices, so setRecords() does one linear pass that keeps a byte per row (what
// the row shows, which is all the view needs for its layout); labels, pictures and texts are worked out only for
// the rows that are painted.
//
// The operator can narrow the rows to the cards that match a search and, or, to the offline devices (setFilter()).
// While a filter is set the rows are only the cards it keeps, in reply order, and the heading rule compares each
// with the card shown before it, so a group none of whose cards is shown has no heading. The filter outlives
// setRecords(): a reload shows the new records narrowed the same way. The search keys are made for every card when
// the records are set, so that a keystroke only compares.
class DeviceListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        RecordRole = Qt::UserRole + 1, // std::shared_ptr<DeviceRecord>
        HeadingRole,                   // QString: the heading above the card, empty for none
        HasCardRole,                   // bool
        LabelRole,                     // QString: the shown label (nickname or default label)
        MacRole,                       // QString
        PictureRole,                   // QString: picture file name, empty for the placeholder
        OnlineRole,                    // bool
        MemoRole,                      // QString: the memo field's text (administrator mode only)
        HeadingLinesRole,              // QStringList: the heading's lines, the group and in administrator mode
                                       // "(<groupNote>)"; empty for no heading (a heading may be one empty line)
        ShapeRole,                     // int: the row's Shape flags
        NotStoredSaveRole,             // bool: the zone server was not seen to store the card's last settings save
        MemoUnsavedRole,               // QString: why the memo shown is not saved; empty while nothing is pending
        SelectedRole,                  // bool: the card's device is picked for a bulk change
        MemoSavedRole,                 // bool: the memo's save has just been acknowledged (shown for a moment)
        PresenceTextRole,              // QString: since when an offline device is offline; empty otherwise
        PresenceChangedRole,           // bool: the device went offline or came back since the operator looked
        MutedRole,                     // bool: the device is muted ("점검 중")
    };
    // Qt::DisplayRole gives the shown label, Qt::AccessibleTextRole a sentence for screen readers: label (and the
    // type when a nickname stands in its place), MAC, online or offline, and the memo in administrator mode; its
    // Qt::AccessibleDescriptionRole names the card's group (with the group note for the administrator). Being picked
    // is SelectedRole, which screen readers get as the item's selected state. A card whose settings save is not (yet)
    // seen stored says so in its Qt::ToolTipRole and accessible text.

    // What a row shows, as flags: everything the size of a row depends on.
    enum Shape
    {
        EmptyRow = 0,
        HeadingShape = 0x1,   // a heading stands above the card (or alone)
        TwoLineHeading = 0x2, // the heading has the group note as a second line
        CardShape = 0x4,      // a device card
        MemoShape = 0x8,      // the card has the memo field (administrator mode)
    };

    explicit DeviceListModel(QObject* parent = nullptr);

    // Replaces every row and drops the memo fields' state; the filter stays and narrows the new records.
    void setRecords(DeviceList records, bool administrator);
    // Every record of the last reply, whether shown or not.
    const DeviceList& records() const { return _records; }
    bool isAdministrator() const { return _administrator; }
    std::shared_ptr<DeviceRecord> recordAt(int row) const;
    // The position in records() of the record a row shows; -1 for a row out of range.
    int recordPosition(int row) const;

    // Keeps only the cards whose every typed word is found (see DeviceSearchQuery) in the card's label, nickname,
    // MAC (also without separators), info text and group, and for the administrator in its memo and group note;
    // with `offlineOnly`, only those whose device is not online. Rows change only when the outcome can: another set
    // of words or another switch.
    void setFilter(const QString& text, bool offlineOnly);
    // A search word or the offline switch is set.
    bool isFiltering() const { return _filtering; }
    // The loaded devices (records that show a card), how many of them are online, and how many the rows show.
    int deviceCount() const { return _deviceCount; }
    int onlineCount() const { return _onlineCount; }
    int shownDeviceCount() const;
    // The row's Shape flags; EmptyRow for a row out of range.
    int shape(int row) const;
    bool hasCard(int row) const { return shape(row) & CardShape; }

    // The memo field of a row: the text it shows and the text last handed on. Both start as the record's memo (when
    // it has 15 fields or more, else empty).
    QString memoText(int row) const;
    void setMemoText(int row, const QString& text);
    QString lastSubmitted(int row) const;
    // The memo field lost the focus with this text: when its trimmed form differs from the last one handed on, it
    // becomes the last one and memoSubmitted() is emitted. Returns whether it was handed on. Only cards in
    // administrator mode have a memo field; for any other row nothing happens.
    // A memo whose save failed is handed on again even without a change: leaving its field again is a retry.
    bool submitMemo(int row, const QString& text);
    // Hands the unsaved memo of a row on again, as it is. Returns whether there was one.
    bool retryMemo(int row);
    // The memo field was left with Escape: what it shows goes back to what it showed when the edit began
    // (`editStart`), nothing is handed on, and an unsaved memo is given up for the stored one (memoDiscarded()).
    // Returns the text the field shows now.
    QString cancelMemo(int row, const QString& editStart);
    // How a save of a record's memo ended: a failure marks the card's memo unsaved, with the reason, and keeps the
    // text in its field; a success of the text last handed on clears the mark.
    void memoSaveEnded(const std::shared_ptr<DeviceRecord>& record, const QString& text,
                       const ExchangeOutcome& outcome);
    // How long a card says that its memo was saved, counted from the save's acknowledgement.
    void setMemoSavedDuration(std::chrono::milliseconds duration) { _memoSavedDuration = duration; }
    static QString memoSavedText();
    // Shows memos not yet saved in the fields of the records with their MACs, marked unsaved; for new records.
    void showUnsavedMemos(const QHash<QString, UnsavedMemo>& unsaved);
    // Why the row's memo is not saved; empty when it is (or nothing was handed on).
    QString memoFailure(int row) const;

    // The devices, by MAC, whose last settings save the zone server was not seen to store; their cards are marked.
    // Kept through setRecords().
    void setNotStoredSaves(const QStringList& macs);
    // What the mark of such a card says.
    static QString notStoredSaveText();

    // The devices, by MAC, picked for a bulk change; their cards show a check mark. Kept through setRecords() and
    // the filter: a picked device the search hides is still picked when it shows again.
    void setSelectedMacs(const QSet<QString>& macs);
    bool isSelected(int row) const;
    // The MACs of the cards the rows show, in row order: what a range or "select all" picks from.
    QStringList shownMacs() const;

    // What the loads have shown of the devices' online state, and which are muted; null for none. Not owned.
    void setOfflineWatch(const OfflineWatch* watch);
    // "오프라인 (14:05부터)" for an offline device, or "오프라인 (14:05 이전부터)" when the console first saw it
    // offline then; empty for an online device.
    static QString presenceText(const DevicePresence& presence, const QDateTime& now);
    static QString mutedText();
    static QString presenceChangedText();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void memoSubmitted(std::shared_ptr<joyra::DeviceRecord> record, const QString& text);
    // The operator gave up the record's unsaved memo.
    void memoDiscarded(std::shared_ptr<joyra::DeviceRecord> record);

private:
    struct MemoState
    {
        QString shown;
        QString lastSubmitted;
        // Why the save of lastSubmitted failed, in the operator's words; empty while none failed.
        QString unsaved;
        // While the card says its memo was saved: the number of that saying, which its timer must find unchanged.
        quint64 savedTurn = 0;
    };

    enum RecordFacts
    {
        Online = 0x1,
        HasGroupNote = 0x2,
    };

    QString initialMemo(int position) const;
    // The row that shows the record at this position; -1 when the filter hides it.
    int rowOfPosition(int position) const;
    void memoChanged(int position);
    QString label(const DeviceRecord& record) const;
    QString accessibleText(int row) const;
    QString groupText(int row) const;
    DeviceSearchKey searchKey(int position, const QString& memo) const;
    // Works out the rows from the records and the filter; inside a model reset.
    void layOutRows();

    DeviceList _records;
    bool _administrator = false;
    // One byte per record: what it shows in the unfiltered list.
    QByteArray _recordShapes;
    // One byte per record: RecordFacts, what the filter and its headings ask of the record, so that a keystroke
    // reads no fields.
    QByteArray _recordFacts;
    // One byte per row: _recordShapes itself while no filter is set.
    QByteArray _shapes;
    // While filtering, the position in _records of each row's record.
    std::vector<int> _rows;
    // Per record; empty for records that show no card.
    std::vector<DeviceSearchKey> _keys;
    int _deviceCount = 0;
    int _onlineCount = 0;
    DeviceSearchQuery _query;
    bool _offlineOnly = false;
    bool _filtering = false;
    // Only the memo fields that were edited or submitted, by record position; every other card shows its record's
    // memo. Keyed by record so that the state survives the filter changing.
    QHash<int, MemoState> _memos;
    QSet<QString> _notStoredSaves;
    std::chrono::milliseconds _memoSavedDuration{2500};
    quint64 _memoSavedTurn = 0;
    QSet<QString> _selected;
    const OfflineWatch* _offlineWatch = nullptr;
};

} // namespace joyra

Q_DECLARE_METATYPE(std::shared_ptr<joyra::DeviceRecord>)
