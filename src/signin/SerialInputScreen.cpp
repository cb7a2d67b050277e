#include "signin/SerialInputScreen.h"

#include "core/AppState.h"
#include "signin/ZoneCheck.h"
#include "ui/AppBar.h"
#include "ui/OutlinedTextField.h"
#include "ui/Shell.h"
#include "ui/Spinner.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace joyra {

namespace {
const QString buttonLabel = QStringLiteral("저장하고 계속하기");
} // namespace

SerialInputScreen::SerialInputScreen(std::function<void(const QString&)> onSaved, Validator validator, QWidget* parent)
    : QWidget(parent), _onSaved(std::move(onSaved)), _validator(std::move(validator))
{
    setObjectName(QStringLiteral("serialInputScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("시리얼 번호 입력"), this));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(0);
    auto* uuidLine = new QLabel(QStringLiteral("UUID: ") + appState().appUuidDisplay, this);
    uuidLine->setObjectName(QStringLiteral("uuidLine"));
    uuidLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(uuidLine);
    body->addSpacing(12);

    _field = new OutlinedTextField(QStringLiteral("Serial Number"), this);
    _field->lineEdit()->setObjectName(QStringLiteral("serialField"));
    body->addWidget(_field);
    body->addSpacing(24);

    _button = new QPushButton(buttonLabel, this);
    _button->setObjectName(QStringLiteral("saveButton"));
    _button->setAutoDefault(false);
    // A click leaves the focus in the field, so disabling the button during a check does not move it on and select
    // the operator's text; the keyboard still reaches the button with Tab.
    _button->setFocusPolicy(Qt::TabFocus);
    stylePrimaryButton(_button);
    _button->setMinimumHeight(44);
    _button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* buttonLayout = new QHBoxLayout(_button);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    _spinner = new Spinner(20, 2, _button);
    _spinner->setObjectName(QStringLiteral("saveSpinner"));
    buttonLayout->addWidget(_spinner, 0, Qt::AlignCenter);
    body->addWidget(_button);
    body->addStretch(1);
    layout->addLayout(body, 1);

    connect(_button, &QPushButton::clicked, this, [this] { _onPressed(); });
    _field->lineEdit()->setFocus();
    _redraw();
}

QCoro::Task<> SerialInputScreen::_onPressed()
{
    QPointer<SerialInputScreen> self(this);
    const QString t = _field->text().trimmed();
    if (t.isEmpty()) {
        _notify(QStringLiteral("시리얼 번호를 입력해주세요"));
        co_return;
    }
    _validating = true;
    _redraw();
    appState().zoneSerial = t;

    const bool accepted = co_await _validateSerial();
    if (!self)
        co_return;
    _validating = false;
    _redraw();
    if (accepted) {
        // Not awaited: the root page takes over from here and replaces this screen.
        if (_onSaved)
            _onSaved(appState().zoneSerial.value_or(t));
    } else {
        _notify(QStringLiteral("시리얼 인증에 실패했습니다"));
    }
}

QCoro::Task<bool> SerialInputScreen::_validateSerial()
{
    if (_validator)
        return _validator();
    return validateZoneSerial(ZoneCheckCaller::SerialInputScreen);
}

void SerialInputScreen::_redraw()
{
    _button->setEnabled(!_validating);
    _button->setText(_validating ? QString() : buttonLabel);
    _spinner->setVisible(_validating);
}

void SerialInputScreen::_notify(const QString& text)
{
    if (Shell* shell = Shell::of(this)) {
        shell->hideNotice();
        shell->showNotice(text);
    }
}

} // namespace joyra
