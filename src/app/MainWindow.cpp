#include "app/MainWindow.h"

#include "JoyraConfig.h"
#include "app/Language.h"
#include "app/RootPage.h"
#include "connection/ConnectionSettingsDialog.h"
#include "devices/DeviceListAccessible.h"
#include "ui/Accessibility.h"
#include "ui/DialogWait.h"
#include "ui/Icons.h"
#include "ui/NavigationStack.h"
#include "ui/Page.h"
#include "ui/Spinner.h"
#include "ui/Theme.h"
#include "ui/TransientNotice.h"
#include "ui/WindowFit.h"
#include "zone/ZoneSession.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoroSignal>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace joyra {

MainWindow::MainWindow(ZoneSession* session, RootPageDeps deps, QWidget* parent)
    : QMainWindow(parent), _session(session)
{
    setObjectName(QStringLiteral("mainWindow"));
    // Before any of the window's widgets is asked for what a screen reader reads of it.
    accessibility::install();
    installDeviceListAccessibility();
    _session->setParent(this);
    setWindowTitle(applicationTitle());
    setMinimumSize(theme::minimumWindowSize);
    // Fitted to the screen it opens on, and centred there: on a small laptop screen the whole window, notice
    // included, is visible without moving it.
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        setGeometry(defaultWindowGeometry(screen->availableGeometry()));
    else
        resize(theme::preferredWindowSize);
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("windowContent"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _serverNameWarning = new QFrame(central);
    // A flat strip across the window, drawn by the theme under this name.
    _serverNameWarning->setObjectName(QStringLiteral("serverNameWarning"));
    _serverNameWarning->setAttribute(Qt::WA_StyledBackground);
    auto* warningRow = new QHBoxLayout(_serverNameWarning);
    warningRow->setContentsMargins(theme::pageMargin, 6, theme::pageMargin, 6);
    warningRow->setSpacing(theme::gap);
    auto* warningIcon = new QLabel(_serverNameWarning);
    warningIcon->setPixmap(symbolIcon(Symbol::Warning, theme::warning).pixmap(theme::iconSize - 4));
    warningRow->addWidget(warningIcon);
    auto* warningText =
        new QLabel(tr("서버 이름 확인이 꺼져 있습니다: 연결한 서버가 진짜인지 확인하지 않습니다."), _serverNameWarning);
    warningText->setObjectName(QStringLiteral("serverNameWarningText"));
    warningText->setWordWrap(true);
    QPalette red = warningText->palette();
    red.setColor(QPalette::WindowText, theme::warning);
    warningText->setPalette(red);
    warningRow->addWidget(warningText, 1);
    column->addWidget(_serverNameWarning);
    _finishingStrip = new QFrame(central);
    _finishingStrip->setObjectName(QStringLiteral("finishingSaves"));
    _finishingStrip->setAttribute(Qt::WA_StyledBackground);
    auto* finishingRow = new QHBoxLayout(_finishingStrip);
    finishingRow->setContentsMargins(theme::pageMargin, 6, theme::pageMargin, 6);
    finishingRow->setSpacing(theme::gap);
    finishingRow->addWidget(new Spinner(theme::iconSize - 4, 2.5, _finishingStrip));
    auto* finishingText = new QLabel(tr("저장을 마치는 중…"), _finishingStrip);
    finishingText->setObjectName(QStringLiteral("finishingSavesText"));
    finishingRow->addWidget(finishingText, 1);
    _finishingStrip->hide();
    column->addWidget(_finishingStrip);
    _stack = new NavigationStack(central);
    column->addWidget(_stack, 1);
    setCentralWidget(central);
    _root = new RootPage(*_session, std::move(deps));
    _stack->setRoot(_root);
    // A child of the window rather than of any page, so a notice outlives the page that showed it.
    _notice = new TransientNotice(_stack);
    _notice->setDuration(_session->timings().noticeDuration);
    // A notice outlives its page: under the next page it finds its place again.
    connect(_stack, &NavigationStack::currentChanged, _notice, &TransientNotice::reposition);

    _settingsAction = new QAction(tr("연결 설정"), this);
    _settingsAction->setObjectName(QStringLiteral("connectionSettingsAction"));
    _settingsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    _settingsAction->setShortcutContext(Qt::WindowShortcut);
    addAction(_settingsAction);
    connect(_settingsAction, &QAction::triggered, this, &MainWindow::openConnectionSettings);
    connect(_session, &ZoneSession::brokerChanged, this, &MainWindow::onBrokerChanged);
    updateServerNameWarning();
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

void MainWindow::openConnectionSettings()
{
    // One that has finished but not yet gone counts as closed.
    if (_settingsDialog && _settingsDialog->isVisible()) {
        _settingsDialog->raise();
        _settingsDialog->activateWindow();
        return;
    }
    editConnectionSettings();
}

QCoro::Task<> MainWindow::editConnectionSettings()
{
    const QPointer<MainWindow> self(this);
    auto* dialog = new ConnectionSettingsDialog(
        *_session, [this]() { return mayLeavePages(); }, this);
    _settingsDialog = dialog;
    const QPointer<ConnectionSettingsDialog> guarded(dialog);
    // The dialog applies what it saves itself; here it only has to go once it is closed, and a new request opens a
    // new one from then on.
    co_await openAndWait(dialog);
    if (self && self->_settingsDialog == dialog)
        self->_settingsDialog = nullptr;
    if (guarded)
        guarded->deleteLater();
}

QCoro::Task<bool> MainWindow::mayLeavePages()
{
    auto* page = qobject_cast<Page*>(_stack->top());
    if (!page || _stack->depth() <= 1 || !page->asksBeforeLeaving())
        co_return true;
    co_return co_await page->confirmLeave();
}

void MainWindow::onBrokerChanged(bool otherBroker)
{
    updateServerNameWarning();
    if (otherBroker)
        closePages();
}

void MainWindow::closePages()
{
    // Top first, as the operator would leave them; the root page below shows sign-in for the new broker.
    for (int i = _stack->depth() - 1; i > 0; --i) {
        if (auto* page = qobject_cast<Page*>(_stack->widget(i)))
            page->finish();
    }
}

void MainWindow::updateServerNameWarning()
{
    const TlsOptions& tls = _session->broker().tls;
    _serverNameWarning->setVisible(tls.enabled && !tls.verifyServerName);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (_finishing && !_savesFinished) {
        event->ignore();
        return;
    }
    auto* page = qobject_cast<Page*>(_stack->top());
    if (!_leaveAgreed && !_terminating && !_finishing && page && page->asksBeforeLeaving()) {
        event->ignore();
        closeAfterAsking(page);
        return;
    }
    if (!_savesFinished) {
        // Leaving a memo field hands its edit on: a memo being typed is saved like one already sent.
        if (const QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
            _stack->setFocus(Qt::OtherFocusReason);
        if (_session->savesInFlight() > 0 || _session->isWindingDown()) {
            event->ignore();
            closeAfterSaves();
            return;
        }
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::closeForTermination()
{
    _terminating = true;
    if (_finishing)
        return;
    // Accepted at once when nothing is under way; a hidden window closes without telling the application.
    if (close())
        QCoreApplication::quit();
}

QCoro::Task<> MainWindow::closeAfterSaves()
{
    if (_finishing)
        co_return;
    _finishing = true;
    // Nothing new starts from the pages while the last messages go out; the strip says why the window stays.
    _stack->setEnabled(false);
    _finishingStrip->show();
    _session->windDown();
    const QPointer<MainWindow> self(this);
    // Each save ends within its own limits (connecting, then the broker's acknowledgements), so this wait does too.
    while (self && self->_session->savesInFlight() > 0)
        co_await qCoro(self->_session, &ZoneSession::savesSettled);
    if (!self)
        co_return;
    _savesFinished = true;
    if (close() && _terminating)
        QCoreApplication::quit();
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
