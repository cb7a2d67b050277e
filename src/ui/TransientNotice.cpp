#include "ui/TransientNotice.h"

#include <QEvent>

namespace joyra {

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
    show();
    _timer.start();
}

void TransientNotice::dismiss()
{
    _timer.stop();
    hide();
    clear();
}

bool TransientNotice::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QLabel::eventFilter(watched, event);
}

void TransientNotice::place()
{
    const QWidget* host = parentWidget();
    const int margin = 8;
    const int width = host->width() - 2 * margin;
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry(margin, host->height() - height - margin, width, height);
}

} // namespace joyra
