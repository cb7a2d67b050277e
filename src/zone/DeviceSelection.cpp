/*
 * Works out each new selection on its own set and passes it with an anchor to set(), which alone
 * stores both and emits changed(). Ranges are measured in the caller's list of shown MACs.
 */
#include "zone/DeviceSelection.h"

#include <algorithm>
#include <utility>

namespace joyra {

void DeviceSelection::set(QSet<QString> macs, QString anchor)
{
    // Compared before the move replaces the old set; a call that only moves the anchor emits
    // nothing.
    const bool changedMacs = macs != _macs;
    _macs = std::move(macs);
    _anchor = std::move(anchor);
    if (changedMacs)
        emit changed();
}

void DeviceSelection::toggle(const QString& mac)
{
    if (mac.isEmpty())
        return;
    QSet<QString> macs = _macs;
    if (!macs.remove(mac))
        macs.insert(mac);
    set(std::move(macs), mac);
}

void DeviceSelection::extendTo(const QStringList& shownMacs, const QString& mac)
{
    const qsizetype to = mac.isEmpty() ? -1 : shownMacs.indexOf(mac);
    if (to < 0)
        return;
    const qsizetype from = _anchor.isEmpty() ? -1 : shownMacs.indexOf(_anchor);
    QSet<QString> macs = _macs;
    if (from < 0) {
        macs.insert(mac);
        set(std::move(macs), mac);
        return;
    }
    // With A, B, C shown, anchor C and a click on A, from is 2 and to is 0, so all three are
    // added.
    for (qsizetype i = std::min(from, to); i <= std::max(from, to); ++i) {
        // A card without a MAC cannot be addressed by a bulk change.
        if (!shownMacs.at(i).isEmpty())
            macs.insert(shownMacs.at(i));
    }
    // The anchor stays, so that a second Shift+click measures from the same card.
    set(std::move(macs), _anchor);
}

void DeviceSelection::selectAll(const QStringList& shownMacs)
{
    QSet<QString> macs(shownMacs.cbegin(), shownMacs.cend());
    // Cards without a MAC collapse into one empty entry in the set, removed here.
    macs.remove(QString());
    set(std::move(macs), _anchor);
}

void DeviceSelection::clear()
{
    set({}, {});
}

void DeviceSelection::replace(const QSet<QString>& macs)
{
    set(macs, {});
}

void DeviceSelection::keepOnly(const QSet<QString>& listedMacs)
{
    QSet<QString> macs = _macs;
    macs.intersect(listedMacs);
    set(std::move(macs), listedMacs.contains(_anchor) ? _anchor : QString());
}

} // namespace joyra
