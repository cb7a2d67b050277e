#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>

class QWidget;

namespace joyra {

class Page;

// What a page asks of the window it lives in: another page on top, and the window's transient notice.
class Shell
{
public:
    virtual ~Shell() = default;

    virtual QCoro::Task<QVariant> push(Page* page) = 0;
    // Replaces whatever notice is on screen; the notice belongs to the window and outlives the page that showed it.
    virtual void showNotice(const QString& text) = 0;
    virtual void hideNotice() = 0;
    // Opens the connection settings over the window, or brings them forward when they are open already.
    virtual void openConnectionSettings() = 0;

    // The shell of the window that holds the widget, or nullptr when the widget is not (yet) in one.
    static Shell* of(const QWidget* widget);
};

} // namespace joyra
