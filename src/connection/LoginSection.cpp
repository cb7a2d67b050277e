#include "connection/LoginSection.h"

#include "connection/FormRows.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace joyra {

LoginSection::LoginSection(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("loginSection"));
    QGridLayout* login = formRows::grid();
    setLayout(login);
    _user = formRows::field(QStringLiteral("userField"), tr("사용자 이름"), this);
    login->addWidget(formRows::caption(tr("사용자 이름"), _user, this), 0, 0);
    login->addWidget(_user, 0, 1);
    _user->setAccessibleDescription(tr("비워 두면 로그인 없이 연결합니다."));
    login->addWidget(formRows::helper(tr("비워 두면 로그인 없이 연결합니다."), QStringLiteral("userHelper"), this), 1,
                     1);
    _password = formRows::field(QStringLiteral("passwordField"), tr("비밀번호"), this);
    _password->setEchoMode(QLineEdit::Password);
    // No input method composes into a password, and nothing of it is offered to completion or history.
    _password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // No way to show it: the field opens on the password kept for the broker, which is not for whoever sits at the
    // desk to read.
    login->addWidget(formRows::caption(tr("비밀번호"), _password, this), 2, 0);
    login->addWidget(_password, 2, 1);

    for (QLineEdit* edit : {_user, _password})
        connect(edit, &QLineEdit::textChanged, this, &LoginSection::edited);
}

void LoginSection::fill(const ConnectionSettingsForm::Draft& draft)
{
    _user->setText(draft.user);
    _password->setText(draft.password);
}

void LoginSection::read(ConnectionSettingsForm::Draft& draft) const
{
    draft.user = _user->text();
    draft.password = _password->text();
}

} // namespace joyra
