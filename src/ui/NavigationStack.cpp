#include "ui/NavigationStack.h"

#include "ui/Page.h"

#include <QCoroSignal>
#include <QPointer>

namespace joyra {

namespace {

// Lives with the waiting coroutine rather than with the page, so the wait also ends when the page is destroyed.
class PageOutcome : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void settled(const QVariant& result);
};

} // namespace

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
    PageOutcome outcome;
    connect(page, &Page::finished, &outcome, &PageOutcome::settled);
    connect(page, &QObject::destroyed, &outcome, [&outcome] { emit outcome.settled(QVariant()); });

    addWidget(page);
    setCurrentWidget(page);
    page->setFocus();

    const QVariant result = co_await qCoro(&outcome, &PageOutcome::settled);

    if (guarded) {
        disconnect(guarded, nullptr, &outcome, nullptr);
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

#include "NavigationStack.moc"
