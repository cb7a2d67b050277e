#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace joyra {

// The devices the operator has picked in the list for a bulk change, by MAC, and the anchor a Shift range starts
// from. It knows nothing of widgets: the list hands it the MACs of the cards shown, in the order shown, with each
// click or key. A device stays selected while it is hidden by the search or the offline switch; only a reload that
// no longer lists it drops it.
class DeviceSelection : public QObject
{
    Q_OBJECT
public:
    explicit DeviceSelection(QObject* parent = nullptr) : QObject(parent) {}

    bool isEmpty() const { return _macs.isEmpty(); }
    int count() const { return static_cast<int>(_macs.size()); }
    bool contains(const QString& mac) const { return _macs.contains(mac); }
    const QSet<QString>& macs() const { return _macs; }
    // Where the next Shift range starts: the card last toggled or clicked; empty for none.
    const QString& anchor() const { return _anchor; }

    // Ctrl+click or Space: flips one device, which becomes the anchor.
    void toggle(const QString& mac);
    // Shift+click: selects the shown cards from the anchor to `mac`, both included, in addition to what is selected.
    // Without an anchor among the shown cards it selects `mac` alone, which becomes the anchor.
    void extendTo(const QStringList& shownMacs, const QString& mac);
    // Ctrl+A: exactly the shown cards, so that nothing the search or the offline switch hides is selected.
    void selectAll(const QStringList& shownMacs);
    void clear();
    // Replaces the selection, as after a bulk change that leaves the devices to try again selected.
    void replace(const QSet<QString>& macs);
    // After a load: drops the devices the new records no longer list.
    void keepOnly(const QSet<QString>& listedMacs);

signals:
    void changed();

private:
    void set(QSet<QString> macs, QString anchor);

    QSet<QString> _macs;
    QString _anchor;
};

} // namespace joyra
