#pragma once

namespace joyra {

// Has screen readers read the device list as the screen shows it: one item per card (a heading for a row that shows
// only its group's heading), named by the model's accessible text and described by its group, selected when the
// card is picked, showing only while it is in the list's view on screen, and with the memo field under its card
// while it is open (the field's parent, too). Once, before the first list is built; a second call does nothing.
void installDeviceListAccessibility();

} // namespace joyra
