#pragma once

#include <QObject>
#include <QString>

class QSystemTrayIcon;
class QWidget;

namespace joyra {

// A message on the desktop for an operator who is not watching the window: through the system tray
// (QSystemTrayIcon::showMessage: freedesktop notifications on Linux, toasts on Windows). Where the desktop has no tray,
// the window asks for attention on the task bar instead. The tray icon shows only while notifications are wanted.
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject* parent = nullptr);
    ~DesktopNotifier() override;

    // The tray icon shows while this is on.
    void setActive(bool active, QWidget* window);
    // Returns whether the desktop shows the message; otherwise the window has only asked for attention.
    bool notify(const QString& title, const QString& text, QWidget* window);

private:
    QSystemTrayIcon* _tray = nullptr;
};

} // namespace joyra
