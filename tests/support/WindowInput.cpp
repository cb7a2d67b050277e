#include "support/WindowInput.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

namespace joyra::test {

QWindow* windowOf(const QWidget* widget)
{
    QWindow* window = widget->window()->windowHandle();
    if (!window)
        qFatal("%s has no window of its own yet: show its window first", qPrintable(widget->objectName()));
    return window;
}

QPoint inWindow(const QWidget* widget, QPoint position)
{
    return widget->mapTo(widget->window(), position);
}

void click(const QWidget* widget, QPoint position, Qt::KeyboardModifiers modifiers, Qt::MouseButton button)
{
    QTest::mouseClick(windowOf(widget), button, modifiers, inWindow(widget, position));
}

void press(const QWidget* widget, QPoint position, Qt::KeyboardModifiers modifiers, Qt::MouseButton button)
{
    QTest::mousePress(windowOf(widget), button, modifiers, inWindow(widget, position));
}

void doubleClick(const QWidget* widget, QPoint position, Qt::KeyboardModifiers modifiers)
{
    QTest::mouseDClick(windowOf(widget), Qt::LeftButton, modifiers, inWindow(widget, position));
}

void moveTo(const QWidget* widget, QPoint position)
{
    QTest::mouseMove(windowOf(widget), inWindow(widget, position));
}

void release(const QWidget* widget, QPoint position, Qt::KeyboardModifiers modifiers, Qt::MouseButton button)
{
    QTest::mouseRelease(windowOf(widget), button, modifiers, inWindow(widget, position));
}

void drag(const QWidget* widget, QPoint from, QPoint to, int steps)
{
    press(widget, from);
    for (int i = 1; i <= steps; ++i)
        moveTo(widget, from + (to - from) * i / steps);
    release(widget, to);
}

void keyClick(const QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(windowOf(widget), key, modifiers);
}

void typeText(const QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, windowOf(widget), Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace joyra::test
