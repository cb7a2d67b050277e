#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace joyra {

// The bar across the top of a page: its title and, on the right, the page's icon buttons.
class AppBar : public QWidget
{
    Q_OBJECT
public:
    explicit AppBar(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    QToolButton* addAction(const QIcon& icon, const QString& toolTip, const QString& objectName);

private:
    QLabel* _title;
    QHBoxLayout* _layout;
};

} // namespace joyra
