#include "app/MainWindow.h"

#include "JoyraConfig.h"
#include "app/RootPage.h"
#include "ui/NavigationStack.h"
#include "ui/Page.h"
#include "ui/Theme.h"
#include "ui/TransientNotice.h"
#include "ui/WindowFit.h"
#include "zone/ZoneSession.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace joyra {

MainWindow::MainWindow(ZoneSession* session, RootPageDeps deps, QWidget* parent)
    : QMainWindow(parent), _session(session)
{
    setObjectName(QStringLiteral("mainWindow"));
    _session->setParent(this);
    setWindowTitle(config::windowTitle());
    setMinimumSize(theme::minimumWindowSize);
    // Fitted to the screen it opens on, and centred there: on a small laptop screen the whole window, notice
    // included, is visible without moving it.
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        setGeometry(defaultWindowGeometry(screen->availableGeometry()));
    else
        resize(theme::preferredWindowSize);
    _stack = new NavigationStack(this);
    setCentralWidget(_stack);
    _root = new RootPage(*_session, std::move(deps));
    _stack->setRoot(_root);
    // A child of the window rather than of any page, so a notice outlives the page that showed it.
    _notice = new TransientNotice(_stack);
    _notice->setDuration(_session->timings().noticeDuration);
    // A notice outlives its page: under the next page it finds its place again.
    connect(_stack, &NavigationStack::currentChanged, _notice, &TransientNotice::reposition);
}

MainWindow::~MainWindow()
{
    // The pages go first: they hold the session by reference, and it must outlive them.
    delete takeCentralWidget();
}

QCoro::Task<QVariant> MainWindow::push(Page* page)
{
    return _stack->push(page);
}

void MainWindow::showNotice(const QString& text)
{
    _notice->showText(text);
}

void MainWindow::hideNotice()
{
    _notice->dismiss();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    auto* page = qobject_cast<Page*>(_stack->top());
    if (!_leaveAgreed && page && page->asksBeforeLeaving()) {
        event->ignore();
        closeAfterAsking(page);
        return;
    }
    QMainWindow::closeEvent(event);
}

QCoro::Task<> MainWindow::closeAfterAsking(Page* page)
{
    // A second close request while the question is open adds nothing.
    if (_asking)
        co_return;
    _asking = true;
    const QPointer<MainWindow> self(this);
    const bool mayClose = co_await page->confirmLeave();
    if (!self)
        co_return;
    _asking = false;
    if (!mayClose)
        co_return;
    _leaveAgreed = true;
    close();
    _leaveAgreed = false;
}

} // namespace joyra
