#pragma once

#include <QString>

class QLabel;
class QSlider;
class QWidget;

namespace joyra::accessibility {

// Puts in place what screen readers read of this application's own widgets: the role of what announces, the
// link role of a text's link, and the operator's units on a slider. Once, before the first window is built; a
// second call does nothing.
void install();

// The widget speaks for itself when something happens: a notification on AT-SPI, an alert (QAccessible::AlertMessage)
// elsewhere, named by what it announces.
void markAlert(QWidget* widget);

// Shows the alert widget, if hidden, and has screen readers say `text` once: a text that replaces another while the
// widget stays on screen is said as well. The widget must be marked with markAlert.
void announce(QWidget* widget, const QString& text);

// The label's one link is what a screen reader offers: a link named `name`, the whole text as its description, and
// pressing it activates the link as a click does.
void markLink(QLabel* label, const QString& name);

// A container whose children are reachable only while it is shown: some of Qt's own interfaces inside it (a table's
// corner button) report showing whatever their view does, so a hidden one is left out of the tree as a whole.
void markShownChildrenOnly(QWidget* container);

// The slider's value as the operator reads it: `percent` of 0 to 100, said as `text` ("50%"); it stays what the
// slider's steps say until this is called.
void setSpokenPercent(QSlider* slider, int percent, const QString& text);

} // namespace joyra::accessibility
