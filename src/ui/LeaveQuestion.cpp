#include "ui/LeaveQuestion.h"

#include <QEvent>

namespace joyra {

bool LeaveQuestion::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QMessageBox::event(event);
}

} // namespace joyra
