#pragma once

#include <QUrl>

#include <functional>

class QWidget;

namespace joyra {

// Hands a web address to an application outside this one (the system browser) and answers whether that worked.
using UrlOpener = std::function<bool(const QUrl&)>;

// The system's own opener.
bool openWithSystem(const QUrl& url);

// Opens the address with the opener (the system's when none is given). When it cannot be opened, the window that
// holds `context` says so in a notice with the address, so the operator can open it by hand; nothing else happens.
// Returns whether it was opened.
bool openUrlOrTell(const UrlOpener& opener, const QUrl& url, QWidget* context);

} // namespace joyra
