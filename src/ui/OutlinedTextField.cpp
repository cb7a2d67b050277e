#include "ui/OutlinedTextField.h"

#include "ui/Theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace joyra {

OutlinedTextField::OutlinedTextField(const QString& label, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    // Room above the outline for the caption that sits on it.
    layout->setContentsMargins(0, 8, 0, 0);
    _edit = new QLineEdit(this);
    theme::setRole(_edit, theme::outlinedField);
    layout->addWidget(_edit);
    _caption = new QLabel(label, this);
    _caption->setObjectName(QStringLiteral("fieldCaption"));
    QFont small = _caption->font();
    small.setPointSizeF(small.pointSizeF() * theme::smallScale);
    _caption->setFont(small);
    _caption->adjustSize();
    _caption->raise();
    // The caption stands on the outline, out of the layout: a screen reader learns of it only through the field.
    _caption->setBuddy(_edit);
    _edit->setAccessibleName(label);
}

QString OutlinedTextField::text() const
{
    return _edit->text();
}

void OutlinedTextField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The edit starts at y = 8, the layout's top margin, so this centres the caption on its
    // border: a caption 14 high goes to y = 1. Both eights must change together.
    _caption->move(10, 8 - _caption->height() / 2);
}

} // namespace joyra
