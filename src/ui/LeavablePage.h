#pragma once

#include "ui/Page.h"
#include "zone/LeaveState.h"

#include <QCoroTask>
#include <QString>

#include <functional>

class QKeySequence;
class QMessageBox;

namespace joyra {

// A page that may ask before it is left: the back control, Escape, Alt+Left and the window closing all come to
// confirmLeave(), which asks the page's question while the page has something to lose. The leave state itself is
// the page's flow's.
class LeavablePage : public Page
{
    Q_OBJECT
public:
    using Page::Page;

    // Leaves the page without a result, as the back control does, after asking where the page wants to; not while
    // its question or one of its dialogs is open.
    void goBack();
    // Completes with true at once when there is nothing to lose, else with what the answer to the question says.
    QCoro::Task<bool> confirmLeave() override;

protected:
    virtual LeaveState& leaveState() = 0;
    virtual QMessageBox* makeLeaveQuestion() = 0;
    // What the answer means: the object name of the button clicked, empty when the question closed without one.
    // Completes with whether the page may be left.
    virtual QCoro::Task<bool> leaveAnswered(QString answer) = 0;
    // Where the keyboard carries on after a question or dialog closes: where it was, when that is on the page.
    virtual void restoreFocus(QWidget* before);

    // A key of the page's own, also while the focus is in one of its controls.
    void addShortcut(const QKeySequence& keys, std::function<void()> slot);
    // A transient notice in the page's window.
    void notify(const QString& text);

private:
    QCoro::Task<> leave();
};

} // namespace joyra
