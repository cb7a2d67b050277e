#pragma once

#include <QWidget>

class QHBoxLayout;
class QToolButton;

namespace joyra {

// The bar at the top of a page that can be left: the back control, then what the page puts beside it. The bar spans
// the window; its row keeps to the page's reading column, above the cards it belongs to.
class PageHeader : public QWidget
{
    Q_OBJECT
public:
    explicit PageHeader(QWidget* parent);

    QToolButton* backButton() const { return _backButton; }
    // The row after the back control, for the page's title.
    QHBoxLayout* row() const { return _row; }

private:
    QToolButton* _backButton;
    QHBoxLayout* _row;
};

} // namespace joyra
