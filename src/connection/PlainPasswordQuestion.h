#pragma once

#include <QFrame>

class QPushButton;

namespace joyra {

// The question in the dialog before a password goes over a connection without TLS: what that means, and whether to
// send it anyway.
class PlainPasswordQuestion : public QFrame
{
    Q_OBJECT
public:
    explicit PlainPasswordQuestion(QWidget* parent);

    // Where the keyboard goes when the question opens: the answer that sends nothing.
    QPushButton* declineButton() const { return _decline; }

signals:
    void answered(bool agreed);

private:
    QPushButton* _decline;
};

} // namespace joyra
