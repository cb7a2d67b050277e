#pragma once

#include "ui/Shell.h"

#include <QMainWindow>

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

    ZoneSession& session() const { return *_session; }
    RootPage* rootPage() const { return _root; }
    NavigationStack* navigation() const { return _stack; }
    TransientNotice* notice() const { return _notice; }

protected:
    // Closing over a page with unsaved changes asks that page first; the window closes only once it may.
    void closeEvent(QCloseEvent* event) override;

private:
    QCoro::Task<> closeAfterAsking(Page* page);

    ZoneSession* _session;
    NavigationStack* _stack;
    RootPage* _root;
    TransientNotice* _notice;
    bool _asking = false;
    bool _leaveAgreed = false;
};

} // namespace joyra
