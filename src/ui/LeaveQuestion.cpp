#include "ui/LeaveQuestion.h"

#include <QEvent>
#include <QPushButton>

namespace joyra {

LeaveQuestion::LeaveQuestion(const QString& title, const QString& text, QWidget* parent) : QMessageBox(parent)
{
    setObjectName(QStringLiteral("leaveQuestion"));
    setWindowTitle(title);
    setIcon(QMessageBox::Question);
    setText(text);
    setTextFormat(Qt::PlainText);
}

QPushButton* LeaveQuestion::addAnswer(const QString& text, ButtonRole role, const QString& objectName)
{
    QPushButton* button = addButton(text, role);
    button->setObjectName(objectName);
    return button;
}

bool LeaveQuestion::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QMessageBox::event(event);
}

} // namespace joyra
