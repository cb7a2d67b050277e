#pragma once

#include <QTimer>
#include <QWidget>

namespace joyra {

// An indeterminate circular progress indicator: an arc that turns while the widget is visible.
class Spinner : public QWidget
{
    Q_OBJECT
public:
    Spinner(int diameter, qreal strokeWidth, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    qreal strokeWidth() const { return _strokeWidth; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int _diameter;
    qreal _strokeWidth;
    int _angle = 0;
    QTimer _timer;
};

} // namespace joyra
