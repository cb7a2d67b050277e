#include "ui/DesktopNotifier.h"

#include "ui/Icons.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QWidget>

namespace joyra {

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent)
{}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::setActive(bool active, QWidget* window)
{
    if (!active) {
        if (_tray)
            _tray->hide();
        return;
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (!_tray) {
        _tray = new QSystemTrayIcon(applicationIcon(), this);
        _tray->setToolTip(QApplication::applicationDisplayName());
        // A click on the icon brings the window back.
        connect(_tray, &QSystemTrayIcon::activated, this, [window] {
            if (!window)
                return;
            window->showNormal();
            window->raise();
            window->activateWindow();
        });
    }
    _tray->show();
}

bool DesktopNotifier::notify(const QString& title, const QString& text, QWidget* window)
{
    setActive(true, window);
    if (_tray && _tray->isVisible() && QSystemTrayIcon::supportsMessages()) {
        _tray->showMessage(title, text, applicationIcon(), 15'000);
        return true;
    }
    if (window)
        QApplication::alert(window);
    return false;
}

} // namespace joyra
