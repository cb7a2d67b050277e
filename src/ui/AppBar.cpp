/*
 * Builds a fixed-height bar whose outer layout holds one inner row, limited by the given column
 * width. The constructor puts the title in that row, and each addAction call appends a button
 * after it, so buttons stand in call order.
 */
#include "ui/AppBar.h"

#include "ui/ContentColumn.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace joyra {

AppBar::AppBar(const QString& title, int columnWidth, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appBar"));
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(theme::appBarHeight);
    auto* outer = new CentredColumnLayout(this, columnWidth);
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("appBarRow"));
    outer->addWidget(row);
    _layout = new QHBoxLayout(row);
    _layout->setContentsMargins(theme::pageMargin, 0, theme::gap, 0);
    _title = new QLabel(title, row);
    _title->setObjectName(QStringLiteral("appBarTitle"));
    QFont font = _title->font();
    font.setPointSizeF(font.pointSizeF() * theme::titleScale);
    _title->setFont(font);
    // The title takes all spare width, which pushes the buttons added later to the right edge.
    _layout->addWidget(_title, 1);
}

QString AppBar::title() const
{
    return _title->text();
}

QToolButton* AppBar::addAction(const QIcon& icon, const QString& toolTip, const QString& objectName)
{
    // The layout's parent is the inner row, so the row owns the button.
    auto* button = new QToolButton(_layout->parentWidget());
    button->setObjectName(objectName);
    button->setIcon(icon);
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    button->setIconSize(QSize(theme::iconSize, theme::iconSize));
    _layout->addWidget(button);
    return button;
}

} // namespace joyra
