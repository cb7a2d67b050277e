#include "connection/PlainPasswordQuestion.h"

#include "connection/FormRows.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace joyra {

PlainPasswordQuestion::PlainPasswordQuestion(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("plainPasswordQuestion"));
    theme::setRole(this, theme::warningBox);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(theme::gap);
    auto* text = new QLabel(tr("TLS를 사용하지 않는 연결입니다. 암호화되지 않은 연결에서는 비밀번호가 그대로 "
                               "전송되어 같은 네트워크의 누구나 읽을 수 있습니다. 그래도 비밀번호를 보낼까요?"),
                            this);
    text->setObjectName(QStringLiteral("plainPasswordText"));
    text->setWordWrap(true);
    formRows::setTextColour(text, theme::warning);
    column->addWidget(text);
    auto* row = new QHBoxLayout;
    row->setSpacing(theme::gap);
    row->addStretch(1);
    _decline = new QPushButton(tr("보내지 않음"), this);
    _decline->setObjectName(QStringLiteral("plainPasswordDeclineButton"));
    _decline->setAutoDefault(false);
    auto* agree = new QPushButton(tr("비밀번호 보내기"), this);
    agree->setObjectName(QStringLiteral("plainPasswordAgreeButton"));
    agree->setAutoDefault(false);
    // The keyboard goes to an answer when the question comes: a screen reader says the question with it.
    for (QPushButton* answer : {_decline, agree})
        answer->setAccessibleDescription(text->text());
    row->addWidget(_decline);
    row->addWidget(agree);
    column->addLayout(row);
    connect(_decline, &QPushButton::clicked, this, [this] { emit answered(false); });
    connect(agree, &QPushButton::clicked, this, [this] { emit answered(true); });
    hide();
}

} // namespace joyra
