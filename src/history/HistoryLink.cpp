#include "history/HistoryLink.h"

#include "history/HistoryPage.h"
#include "ui/Icons.h"
#include "ui/Shell.h"
#include "ui/Theme.h"
#include "zone/ZoneSession.h"

#include <QCoreApplication>
#include <QPointer>
#include <QToolButton>

namespace joyra {

void openHistory(ZoneSession& session, const QString& mac, QWidget* from)
{
    Shell* shell = Shell::of(from);
    if (!shell)
        return;
    shell->push(new HistoryPage(session.history().get(), session.zoneSerial().value_or(QString()), mac));
}

QToolButton* makeHistoryButton(ZoneSession& session, const QString& mac, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("historyButton"));
    button->setIcon(symbolIcon(Symbol::History, theme::text));
    button->setIconSize(QSize(theme::iconSize, theme::iconSize));
    button->setAutoRaise(true);
    const QString name = mac.isEmpty() ? QCoreApplication::translate("HistoryLink", "변경 기록")
                                       : QCoreApplication::translate("HistoryLink", "이 장치의 변경 기록");
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setFixedSize(44, 44);
    QObject::connect(button, &QToolButton::clicked, button,
                     [&session, mac, button] { openHistory(session, mac, button); });
    return button;
}

} // namespace joyra
