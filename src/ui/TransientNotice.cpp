#include "ui/TransientNotice.h"

#include "ui/Accessibility.h"
#include "ui/Theme.h"

#include <QEvent>

#include <algorithm>

namespace joyra {

namespace {
const char* const anchorProperty = "joyraNoticeAnchor";
} // namespace

TransientNotice::TransientNotice(QWidget* host) : QLabel(host)
{
    setObjectName(QStringLiteral("transientNotice"));
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _timer.setSingleShot(true);
    // A coarse timer may end the notice up to 5 % early.
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(defaultDuration);
    connect(&_timer, &QTimer::timeout, this, &TransientNotice::dismiss);
    host->installEventFilter(this);
    accessibility::markAlert(this);
    hide();
}

void TransientNotice::setDuration(std::chrono::milliseconds duration)
{
    _timer.setInterval(duration);
}

std::chrono::milliseconds TransientNotice::duration() const
{
    return _timer.intervalAsDuration();
}

void TransientNotice::showText(const QString& text)
{
    setText(text);
    place();
    raise();
    // Shown; a screen reader says each notice, also one that replaces another.
    accessibility::announce(this, text);
    _timer.start();
    emit shown(text);
}

void TransientNotice::dismiss()
{
    _timer.stop();
    hide();
    clear();
    setAccessibleName(QString());
}

void TransientNotice::markAnchor(QWidget* widget)
{
    widget->setProperty(anchorProperty, true);
}

void TransientNotice::reposition()
{
    if (!isVisible())
        return;
    // The host's page that comes to the front is raised over its siblings, the notice among them: it would stay
    // shown but hidden under the page, until the page's next full repaint wiped it off the screen.
    raise();
    QMetaObject::invokeMethod(this, &TransientNotice::place, Qt::QueuedConnection);
}

bool TransientNotice::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the resize before the host's layout has moved the pages: place the notice after it has.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        place();
        reposition();
    }
    return QLabel::eventFilter(watched, event);
}

QRect TransientNotice::anchorArea() const
{
    const QWidget* host = parentWidget();
    const QList<QWidget*> candidates = host->findChildren<QWidget*>();
    for (const QWidget* anchor : candidates) {
        if (!anchor->property(anchorProperty).toBool() || !anchor->isVisible())
            continue;
        // Clipped by every widget between it and the host, so an anchor scrolled out of a page does not count.
        QRect area(anchor->mapTo(host, QPoint(0, 0)), anchor->size());
        for (const QWidget* w = anchor->parentWidget(); w && w != host; w = w->parentWidget())
            area &= QRect(w->mapTo(host, QPoint(0, 0)), w->size());
        area &= host->rect();
        if (!area.isEmpty())
            return area;
    }
    return QRect();
}

void TransientNotice::place()
{
    const QWidget* host = parentWidget();
    const int margin = theme::noticeMargin;
    int width = std::min(host->width() - 2 * margin, theme::noticeMaxWidth);
    int left = (host->width() - width) / 2;
    const QRect anchor = anchorArea();
    if (!anchor.isEmpty()) {
        // In the anchor's column: as wide as the control it stands under, at most.
        width = std::min(width, anchor.width());
        left = anchor.left() + (anchor.width() - width) / 2;
    }
    width = std::max(width, 1);
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    int top = host->height() - height - margin;
    if (!anchor.isEmpty()) {
        const int below = anchor.bottom() + 1 + theme::noticeGap;
        // An anchor near the bottom (a button in a page's footer) has the notice over it, never on it.
        top = below <= top ? below : anchor.top() - theme::noticeGap - height;
    }
    setGeometry(left, std::max(0, top), width, height);
}

} // namespace joyra
