#include "ui/TransientNotice.h"

#include <QEvent>

namespace joyra {

TransientNotice::TransientNotice(QWidget* host) : QLabel(host)
{
    setObjectName(QStringLiteral("transientNotice"));
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setStyleSheet(QStringLiteral("QLabel#transientNotice { background: #323232; color: white; border-radius: 4px;"
                                 " padding: 14px 16px; }"));
    _timer.setSingleShot(true);
    // A coarse timer may end the notice up to 5 % early.
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(durationMs);
    connect(&_timer, &QTimer::timeout, this, &TransientNotice::dismiss);
    host->installEventFilter(this);
    hide();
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
