#include "devices/SelectionKeys.h"

#include "zone/DeviceSelection.h"

#include <QKeyEvent>

namespace joyra {

bool takeSelectionKey(QKeyEvent* event, DeviceSelection* selection, const QString& currentMac,
                      const std::function<QStringList()>& shownMacs)
{
    if (!selection)
        return false;
    if (event->matches(QKeySequence::SelectAll)) {
        selection->selectAll(shownMacs());
        event->accept();
        return true;
    }
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Space:
        if (currentMac.isEmpty())
            return false;
        selection->toggle(currentMac);
        event->accept();
        return true;
    case Qt::Key_Escape:
        if (selection->isEmpty())
            return false;
        selection->clear();
        event->accept();
        return true;
    default:
        return false;
    }
}

} // namespace joyra
