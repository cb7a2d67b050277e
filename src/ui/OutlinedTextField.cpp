#include "ui/OutlinedTextField.h"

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
    _edit->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid #8a8a8a; border-radius: 4px; padding: 14px 12px;"
                       " background: palette(base); }"
                       "QLineEdit:focus { border: 2px solid palette(highlight); padding: 13px 11px; }"));
    layout->addWidget(_edit);
    _caption = new QLabel(label, this);
    _caption->setObjectName(QStringLiteral("fieldCaption"));
    _caption->setStyleSheet(QStringLiteral("QLabel { color: #5f5f5f; background: palette(window); padding: 0 4px; }"));
    QFont small = _caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    _caption->setFont(small);
    _caption->adjustSize();
    _caption->raise();
}

QString OutlinedTextField::text() const
{
    return _edit->text();
}

void OutlinedTextField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _caption->move(10, 8 - _caption->height() / 2);
}

} // namespace joyra
