#pragma once

#include <QColor>
#include <QSlider>

namespace joyra {

// A horizontal stepped slider drawn the same on every platform style: a grey track, the part up to the thumb and the
// thumb in the accent colour, a small mark at each step. A press or a drag puts the thumb on the nearest step; the
// keyboard works as on any QSlider.
class AccentSlider : public QSlider
{
    Q_OBJECT
public:
    explicit AccentSlider(const QColor& accent, QWidget* parent = nullptr);

    QColor accent() const { return _accent; }
    // The centre of the thumb for a value, in widget coordinates.
    QPointF thumbCentre(int value) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    qreal trackLeft() const;
    qreal trackRight() const;
    int valueAt(qreal x) const;

    QColor _accent;
};

} // namespace joyra
