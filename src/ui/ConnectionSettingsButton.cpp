#include "ui/ConnectionSettingsButton.h"

#include "ui/AppBar.h"
#include "ui/Icons.h"
#include "ui/Shell.h"
#include "ui/Theme.h"

#include <QToolButton>

namespace joyra {

QToolButton* addConnectionSettingsButton(AppBar* bar, QWidget* screen)
{
    QToolButton* button = bar->addAction(symbolIcon(Symbol::Settings, theme::text), AppBar::tr("연결 설정"),
                                         QStringLiteral("connectionSettingsButton"));
    button->setAccessibleName(AppBar::tr("연결 설정"));
    // Taking the focus on a click ends an edit in progress on the screen (a memo is sent) before the dialog opens.
    button->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(button, &QToolButton::clicked, screen, [screen] {
        if (Shell* shell = Shell::of(screen))
            shell->openConnectionSettings();
    });
    return button;
}

} // namespace joyra
