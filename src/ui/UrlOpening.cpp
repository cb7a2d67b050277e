#include "ui/UrlOpening.h"

#include "ui/Shell.h"

#include <QCoreApplication>
#include <QDesktopServices>

namespace joyra {

bool openWithSystem(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool openUrlOrTell(const UrlOpener& opener, const QUrl& url, QWidget* context)
{
    if (opener ? opener(url) : openWithSystem(url))
        return true;
    // Without a word, a click on a link that opens nothing looks like a click that missed.
    if (Shell* shell = Shell::of(context)) {
        shell->hideNotice();
        shell->showNotice(
            QCoreApplication::translate("UrlOpening", "브라우저를 열 수 없습니다: %1").arg(url.toDisplayString()));
    }
    return false;
}

} // namespace joyra
