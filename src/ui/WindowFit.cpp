#include "ui/WindowFit.h"

#include "ui/Theme.h"

#include <algorithm>

namespace joyra {

QSize defaultWindowSize(const QRect& available)
{
    const QSize room = available.size() - theme::windowFrameAllowance -
                       QSize(2 * theme::windowScreenMargin, 2 * theme::windowScreenMargin);
    // A screen smaller than the minimum still gets the minimum: below it the screens lose controls, and the
    // operator can move a window that overhangs, not use one that is cut short.
    return theme::preferredWindowSize.boundedTo(room).expandedTo(theme::minimumWindowSize);
}

QRect defaultWindowGeometry(const QRect& available)
{
    const QSize size = defaultWindowSize(available);
    const QSize frame = size + theme::windowFrameAllowance;
    // The frame's top-left, clamped so the title bar stays on the screen when the window is larger than the area.
    const int left = available.left() + std::max(0, (available.width() - frame.width()) / 2);
    const int top = available.top() + std::max(0, (available.height() - frame.height()) / 2);
    const int border = theme::windowFrameAllowance.width() / 2;
    const int titleBar = theme::windowFrameAllowance.height() - border;
    return QRect(QPoint(left + border, top + titleBar), size);
}

} // namespace joyra
