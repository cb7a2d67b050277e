#pragma once

#include <QColor>
#include <QRadioButton>

namespace joyra {

// A radio button drawn as a ring, filled with a dot in the accent colour while selected, the same on every platform
// style. It keeps QRadioButton's behaviour: groups, arrow keys, Space, accessibility.
class AccentRadio : public QRadioButton
{
    Q_OBJECT
public:
    explicit AccentRadio(const QColor& accent, QWidget* parent = nullptr);

    QColor accent() const { return _accent; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QColor _accent;
};

} // namespace joyra
