#pragma once

#include <QLabel>
#include <QTimer>

#include <chrono>

namespace joyra {

// A one-line message over the bottom of its host widget for a few seconds (four unless set otherwise). Showing a new
// one replaces the old at once; notices never queue.
//
// It stands centred at the bottom of the host, no wider than a page's reading column. A page whose content ends
// well above the bottom of a tall window marks its last control as the notice's anchor: while that control is
// visible, the notice stands just below it instead, in its column, so it appears where the operator is looking; an
// anchor too near the bottom for that has the notice just above it.
class TransientNotice : public QLabel
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultDuration{4000};

    explicit TransientNotice(QWidget* host);

    static void markAnchor(QWidget* widget);

    void setDuration(std::chrono::milliseconds duration);
    std::chrono::milliseconds duration() const;

    void showText(const QString& text);
    void dismiss();
    // Comes back on top and finds its place again once the layouts have settled (a resize, another page on top);
    // nothing when hidden.
    void reposition();

signals:
    // Each text as it is put up: a later notice may replace it before anyone looked.
    void shown(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    // The visible part of the shown anchor, in the host's coordinates; empty when no anchor is in view.
    QRect anchorArea() const;

    QTimer _timer;
};

} // namespace joyra
