#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace joyra {

// The bar across the top of a page: its title and, on the right, the page's icon buttons. The bar spans the window;
// title and buttons keep to the page's content column, so they line up with what the page shows below them.
class AppBar : public QWidget
{
    Q_OBJECT
public:
    AppBar(const QString& title, int columnWidth, QWidget* parent = nullptr);

    QString title() const;
    QToolButton* addAction(const QIcon& icon, const QString& toolTip, const QString& objectName);

private:
    QLabel* _title;
    QHBoxLayout* _layout;
};

} // namespace joyra
