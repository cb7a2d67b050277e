#pragma once

#include <QString>

class QToolButton;
class QWidget;

namespace joyra {

class ZoneSession;

// The icon button that opens "변경 기록" over the page that holds it: every device's history, or one device's when
// `mac` is given.
QToolButton* makeHistoryButton(ZoneSession& session, const QString& mac, QWidget* parent);
// Opens the page over the window that holds `from`.
void openHistory(ZoneSession& session, const QString& mac, QWidget* from);

} // namespace joyra
