#pragma once

#include <QMessageBox>

namespace joyra {

// The question a page asks before it is left. While it is open its keys are its own: the page's Escape would
// otherwise be taken as leaving the page again, wherever the window system has left the keyboard focus, rather than
// as the question's own escape button.
class LeaveQuestion : public QMessageBox
{
    Q_OBJECT
public:
    // A question named leaveQuestion, its text plain.
    LeaveQuestion(const QString& title, const QString& text, QWidget* parent);

    // An answer, found by its object name when the question has closed.
    QPushButton* addAnswer(const QString& text, ButtonRole role, const QString& objectName);

protected:
    bool event(QEvent* event) override;
};

} // namespace joyra
