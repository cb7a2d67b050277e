#include "connection/FormRows.h"

#include "ui/Theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace joyra::formRows {

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

QLabel* caption(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setMinimumWidth(captionWidth);
    label->setBuddy(buddy);
    return label;
}

QLabel* helper(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * theme::smallScale);
    label->setFont(small);
    setTextColour(label, theme::secondaryText);
    return label;
}

QLineEdit* field(const QString& objectName, const QString& accessibleName, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setAccessibleName(accessibleName);
    edit->setMinimumWidth(fieldWidth);
    theme::setRole(edit, theme::compactOutlinedField);
    return edit;
}

QGridLayout* grid()
{
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(theme::sectionGap);
    grid->setVerticalSpacing(theme::gap);
    grid->setColumnStretch(1, 1);
    return grid;
}

} // namespace joyra::formRows
