#pragma once

#include "zone/ConnectionSettingsForm.h"

#include <QWidget>

class QLineEdit;

namespace joyra {

// Who logs in to the broker: a user name and its password, both optional.
class LoginSection : public QWidget
{
    Q_OBJECT
public:
    explicit LoginSection(QWidget* parent);

    void fill(const ConnectionSettingsForm::Draft& draft);
    void read(ConnectionSettingsForm::Draft& draft) const;

    QLineEdit* userField() const { return _user; }
    QLineEdit* passwordField() const { return _password; }

signals:
    void edited();

private:
    QLineEdit* _user;
    QLineEdit* _password;
};

} // namespace joyra
