#pragma once

#include "ui/Shell.h"

#include <QWidget>

namespace joyra {
class NavigationStack;
class TransientNotice;
} // namespace joyra

namespace joyra::test {

// A window for one screen under test, with the navigation stack and the notice a real window gives its pages.
class TestShell : public QWidget, public Shell
{
    Q_OBJECT
public:
    explicit TestShell(QWidget* content);

    QCoro::Task<QVariant> push(Page* page) override;
    void showNotice(const QString& text) override;
    void hideNotice() override;
    // Only counted: the connection settings have tests of their own, in the real window.
    void openConnectionSettings() override { ++_settingsRequests; }

    TransientNotice* notice() const { return _notice; }
    // How many notices were shown, so a test can tell a replaced notice from one left standing.
    int noticesShown() const { return _shown; }
    int connectionSettingsRequests() const { return _settingsRequests; }

private:
    NavigationStack* _stack;
    TransientNotice* _notice;
    int _shown = 0;
    int _settingsRequests = 0;
};

} // namespace joyra::test
