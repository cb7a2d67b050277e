#pragma once

#include <QRect>
#include <QSize>

namespace joyra {

// Where the main window opens, worked out from the free area of its screen (QScreen::availableGeometry, which
// leaves out task bars and docks) so that it can be checked without a screen.

// The size of the window's content: the preferred size where the area has room for it and the window's frame,
// less where it has not, never below the minimum size.
QSize defaultWindowSize(const QRect& available);
// The window's content rectangle at its default size, its frame centred in the area.
QRect defaultWindowGeometry(const QRect& available);

} // namespace joyra
