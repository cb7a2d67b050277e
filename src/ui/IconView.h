#pragma once

#include <QIcon>
#include <QWidget>

namespace joyra {

// An icon on its own, painted at the size of the widget and at the screen's pixel density.
class IconView : public QWidget
{
    Q_OBJECT
public:
    IconView(const QIcon& icon, int size, QWidget* parent = nullptr);

    void setIcon(const QIcon& icon);
    QIcon icon() const { return _icon; }
    QSize sizeHint() const override { return QSize(_size, _size); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon _icon;
    int _size;
};

} // namespace joyra
