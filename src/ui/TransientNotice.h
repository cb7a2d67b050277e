#pragma once

#include <QLabel>
#include <QTimer>

#include <chrono>

namespace joyra {

// A one-line message over the bottom of its host widget for a few seconds (four unless set otherwise). Showing a new
// one replaces the old at once; notices never queue.
class TransientNotice : public QLabel
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultDuration{4000};

    explicit TransientNotice(QWidget* host);

    void setDuration(std::chrono::milliseconds duration);
    std::chrono::milliseconds duration() const;

    void showText(const QString& text);
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QTimer _timer;
};

} // namespace joyra
