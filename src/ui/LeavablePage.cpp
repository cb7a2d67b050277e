#include "ui/LeavablePage.h"

#include "ui/DialogWait.h"
#include "ui/Shell.h"

#include <QApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>

namespace joyra {

void LeavablePage::goBack()
{
    if (leaveState().asking || leaveState().left)
        return;
    leave();
}

QCoro::Task<> LeavablePage::leave()
{
    const QPointer<LeavablePage> self(this);
    const bool mayLeave = co_await confirmLeave();
    if (!self || !mayLeave || self->leaveState().left)
        co_return;
    leaveState().left = true;
    finish();
}

QCoro::Task<bool> LeavablePage::confirmLeave()
{
    if (leaveState().left)
        co_return true;
    if (leaveState().asking)
        co_return false;
    if (!asksBeforeLeaving())
        co_return true;
    const QPointer<LeavablePage> self(this);
    leaveState().asking = true;
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const QPointer<QMessageBox> box = makeLeaveQuestion();
    co_await openAndWait(box);
    if (!self)
        co_return false;
    leaveState().asking = false;
    restoreFocus(focus);
    if (!box)
        co_return false;
    const QString answer = box->clickedButton() ? box->clickedButton()->objectName() : QString();
    box->deleteLater();
    co_return co_await leaveAnswered(answer);
}

void LeavablePage::restoreFocus(QWidget* before)
{
    if (before && isAncestorOf(before))
        before->setFocus(Qt::OtherFocusReason);
}

void LeavablePage::addShortcut(const QKeySequence& keys, std::function<void()> slot)
{
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, std::move(slot));
}

void LeavablePage::notify(const QString& text)
{
    if (Shell* shell = Shell::of(this))
        shell->showNotice(text);
}

} // namespace joyra
