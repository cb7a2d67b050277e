#pragma once

#include <QPoint>
#include <QString>
#include <Qt>

class QWidget;
class QWindow;

namespace joyra::test {

// Input as a person gives it: every event enters through the top-level QWindow of the widget it is aimed at, so the
// application's own dispatch (focus, the widget under the pointer, mouse grabs, gestures, modal blocking) decides
// where it lands, as it does for a real pointer and keyboard. Positions are in the widget's own coordinates; they
// become the window's device-independent coordinates, which the scale factor then maps to the screen.
//
// QTest events sent to a widget directly skip all of that: a list whose gesture replayed a press at the wrong place
// passed such tests while a real click opened the wrong card.
QWindow* windowOf(const QWidget* widget);
QPoint inWindow(const QWidget* widget, QPoint position);

void click(const QWidget* widget, QPoint position, Qt::KeyboardModifiers modifiers = {},
           Qt::MouseButton button = Qt::LeftButton);
void press(const QWidget* widget, QPoint position, Qt::KeyboardModifiers modifiers = {},
           Qt::MouseButton button = Qt::LeftButton);
// Two clicks as the window system reports a double-click.
void doubleClick(const QWidget* widget, QPoint position, Qt::KeyboardModifiers modifiers = {});
// With whatever buttons the last press left down.
void moveTo(const QWidget* widget, QPoint position);
void release(const QWidget* widget, QPoint position, Qt::KeyboardModifiers modifiers = {},
             Qt::MouseButton button = Qt::LeftButton);
// Presses at `from`, moves to `to` in `steps` even steps and lets go there.
void drag(const QWidget* widget, QPoint from, QPoint to, int steps = 12);

// To whatever has the keyboard focus in the widget's window.
void keyClick(const QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = {});
void typeText(const QWidget* widget, const QString& text);

} // namespace joyra::test
