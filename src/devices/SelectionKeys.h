#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QKeyEvent;

namespace joyra {

class DeviceSelection;

// The keys that pick devices alike in the cards and the table: Ctrl+A picks what the search and the offline switch
// let show, Space turns the current device's pick over, Escape lets go of a pick (only while there is one, so that
// Escape otherwise goes on to whoever took it before). Returns whether the key was taken; `shownMacs` is asked only
// for Ctrl+A.
bool takeSelectionKey(QKeyEvent* event, DeviceSelection* selection, const QString& currentMac,
                      const std::function<QStringList()>& shownMacs);

} // namespace joyra
