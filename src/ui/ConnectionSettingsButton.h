#pragma once

class QToolButton;
class QWidget;

namespace joyra {

class AppBar;

// The gear in a screen's app bar that opens the connection settings over the window the screen is in. A screen
// from which the broker may have to be changed (sign-in, the device list) carries it.
QToolButton* addConnectionSettingsButton(AppBar* bar, QWidget* screen);

} // namespace joyra
