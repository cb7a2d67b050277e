#pragma once

class QPushButton;

namespace joyra {

// The filled look of a page's main action.
void stylePrimaryButton(QPushButton* button);

} // namespace joyra
