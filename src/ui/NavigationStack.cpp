#include "ui/NavigationStack.h"

#include "core/PendingResult.h"
#include "ui/Page.h"

#include <QPointer>

namespace joyra {

NavigationStack::NavigationStack(QWidget* parent) : QStackedWidget(parent)
{}

void NavigationStack::setRoot(QWidget* root)
{
    insertWidget(0, root);
    setCurrentIndex(count() - 1);
}

QWidget* NavigationStack::top() const
{
    return count() > 0 ? widget(count() - 1) : nullptr;
}

QCoro::Task<QVariant> NavigationStack::push(Page* page)
{
    QPointer<NavigationStack> self(this);
    QPointer<Page> guarded(page);
    // Lives with the waiting coroutine rather than with the page, so the wait also ends when the page is destroyed.
    PendingResult<QVariant> outcome;
    outcome.settleOn(page, &Page::finished, QVariant());

    addWidget(page);
    setCurrentWidget(page);
    page->setFocus();

    const QVariant result = co_await outcome;

    if (guarded) {
        if (self)
            self->removeWidget(guarded);
        guarded->hide();
        guarded->deleteLater();
    }
    if (self)
        self->setCurrentIndex(self->count() - 1);
    co_return result;
}

} // namespace joyra
