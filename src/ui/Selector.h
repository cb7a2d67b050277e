#pragma once

#include <QComboBox>

namespace joyra {

// A drop-down selector that shows the theme's focus ring while it holds the focus; the style's own focus frame is a
// one-pixel line that is easily missed.
class Selector : public QComboBox
{
    Q_OBJECT
public:
    explicit Selector(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace joyra
