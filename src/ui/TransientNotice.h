#pragma once

#include <QLabel>
#include <QTimer>

namespace joyra {

// A one-line message over the bottom of its host widget for four seconds. Showing a new one replaces the old at
// once; notices never queue.
class TransientNotice : public QLabel
{
    Q_OBJECT
public:
    static constexpr int durationMs = 4000;

    explicit TransientNotice(QWidget* host);

    void showText(const QString& text);
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QTimer _timer;
};

} // namespace joyra
