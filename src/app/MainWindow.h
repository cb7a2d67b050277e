#pragma once

#include "connection/ConnectionSettingsDialog.h"
#include "ui/Shell.h"

#include <QMainWindow>
#include <QPointer>

class QAction;
class QFrame;

namespace joyra {

class NavigationStack;
class RootPage;
class TransientNotice;
class ZoneSession;
struct RootPageDeps;

// The application's one window: a stack of pages with the root page at the bottom, and the window's notice. It
// owns the zone session and hands it to the root page, which hands it on to every screen it shows.
class MainWindow : public QMainWindow, public Shell
{
    Q_OBJECT
public:
    // Takes the session over; the notice lasts as long as the session's timings say.
    MainWindow(ZoneSession* session, RootPageDeps deps, QWidget* parent = nullptr);
    ~MainWindow() override;

    QCoro::Task<QVariant> push(Page* page) override;
    void showNotice(const QString& text) override;
    void hideNotice() override;
    void openConnectionSettings() override;

    ZoneSession& session() const { return *_session; }
    RootPage* rootPage() const { return _root; }
    NavigationStack* navigation() const { return _stack; }
    TransientNotice* notice() const { return _notice; }
    // The connection settings while they are open.
    ConnectionSettingsDialog* connectionSettingsDialog() const { return _settingsDialog; }
    // Ctrl+, anywhere in the window opens the connection settings.
    QAction* connectionSettingsAction() const { return _settingsAction; }
    // Stays over every page while the server's certificate is taken without checking its name.
    QFrame* serverNameWarning() const { return _serverNameWarning; }
    // Shown while the window waits for the saves under way before it closes.
    QFrame* finishingSavesStrip() const { return _finishingStrip; }
    bool isFinishingSaves() const { return _finishing; }

    // A termination signal's way out: no page is asked, a bulk change stops after the device in hand, the saves
    // under way end, and then the application quits (also when the window was never shown).
    void closeForTermination();

protected:
    // Closing over a page with unsaved changes asks that page first; the window closes only once it may, and only
    // once the saves under way have closed their connections: the event loop they run on ends with the window.
    void closeEvent(QCloseEvent* event) override;

private:
    QCoro::Task<> closeAfterAsking(Page* page);
    QCoro::Task<> closeAfterSaves();
    QCoro::Task<> editConnectionSettings();
    // Whether the pages over the root page may be left for another broker: the top one asks when it has unsaved
    // changes.
    QCoro::Task<bool> mayLeavePages();
    void onBrokerChanged(bool otherBroker);
    void closePages();
    void updateServerNameWarning();

    ZoneSession* _session;
    NavigationStack* _stack;
    RootPage* _root;
    TransientNotice* _notice;
    QAction* _settingsAction;
    QFrame* _serverNameWarning;
    QPointer<ConnectionSettingsDialog> _settingsDialog;
    QFrame* _finishingStrip;
    bool _asking = false;
    bool _leaveAgreed = false;
    bool _finishing = false;
    bool _savesFinished = false;
    bool _terminating = false;
};

} // namespace joyra
