/*
 * Finds the nearest Shell by walking up from the widget itself through its parents.
 */
#include "ui/Shell.h"

#include <QWidget>

namespace joyra {

Shell* Shell::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        // Shell is no QWidget, so only a run-time cast can cross over to it.
        if (auto* shell = dynamic_cast<Shell*>(const_cast<QWidget*>(w)))
            return shell;
    }
    return nullptr;
}

} // namespace joyra
