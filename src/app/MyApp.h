#pragma once

#include "ui/Shell.h"

#include <QMainWindow>

namespace joyra {

class NavigationStack;
class RootPage;
class TransientNotice;
struct RootPageDeps;

// The application's one window: a stack of pages with the root page at the bottom, and the window's notice.
class MyApp : public QMainWindow, public Shell
{
    Q_OBJECT
public:
    explicit MyApp(RootPageDeps deps, QWidget* parent = nullptr);
    ~MyApp() override;

    QCoro::Task<QVariant> push(Page* page) override;
    void showNotice(const QString& text) override;
    void hideNotice() override;

    RootPage* rootPage() const { return _root; }
    NavigationStack* navigation() const { return _stack; }
    TransientNotice* notice() const { return _notice; }

private:
    NavigationStack* _stack;
    RootPage* _root;
    TransientNotice* _notice;
};

} // namespace joyra
