/*
 * Gives a single button its own style sheet, replacing one set on it earlier.
 */
#include "ui/Style.h"

#include <QPushButton>

namespace joyra {

void stylePrimaryButton(QPushButton* button)
{
    // A pressed button is usually hovered too; both rules weigh the same, so the pressed one must
    // come after the hover one to win.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: #2f6fde; color: white; border: none; border-radius: 6px;"
                       " padding: 10px 16px; font-weight: 600; }"
                       "QPushButton:hover { background: #2a63c7; }"
                       "QPushButton:pressed { background: #2456ad; }"
                       "QPushButton:disabled { background: #dfe3ea; color: #8a8f98; }"));
}

} // namespace joyra
