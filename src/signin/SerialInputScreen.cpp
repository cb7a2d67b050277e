#include "signin/SerialInputScreen.h"

#include "ui/AppBar.h"
#include "ui/ConnectionSettingsButton.h"
#include "ui/ContentColumn.h"
#include "ui/OutlinedTextField.h"
#include "ui/Shell.h"
#include "ui/Spinner.h"
#include "ui/Theme.h"
#include "ui/TransientNotice.h"
#include "zone/TroubleText.h"
#include "zone/ZoneSession.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace joyra {

SerialInputScreen::SerialInputScreen(ZoneSession& session, std::function<void(const QString&)> onSaved,
                                     Validator validator, QWidget* parent)
    : QWidget(parent), _session(session), _onSaved(std::move(onSaved)), _validator(std::move(validator))
{
    setObjectName(QStringLiteral("serialInputScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* appBar = new AppBar(tr("시리얼 번호 입력"), theme::readingColumnWidth, this);
    // A zone behind another broker, or one that needs TLS or a login, is reached only once those are set.
    // A zone behind another broker, or one that needs TLS or a login, is reached only once those are set.
    addConnectionSettingsButton(appBar, this);
    layout->addWidget(appBar);

    auto* content = new ContentColumn(theme::readingColumnWidth, this);
    QWidget* column = content->column();
    QVBoxLayout* body = content->body();
    body->setContentsMargins(theme::pageMargin, theme::pageMargin, theme::pageMargin, theme::pageMargin);
    body->setSpacing(0);
    auto* uuidLine = new QLabel(tr("UUID: ") + _session.appUuidDisplay(), column);
    uuidLine->setObjectName(QStringLiteral("uuidLine"));
    uuidLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(uuidLine);
    body->addSpacing(theme::sectionGap);

    _field = new OutlinedTextField(tr("Serial Number"), column);
    _field->lineEdit()->setObjectName(QStringLiteral("serialField"));
    // The root page shows this screen also when the stored serial could not be confirmed, often only because the
    // server was down: the serial stays in the field, the cursor after it, so one Enter tries again and a typo is
    // corrected in place.
    if (const std::optional<QString> serial = _session.zoneSerial())
        _field->lineEdit()->setText(*serial);
    body->addWidget(_field);
    body->addSpacing(24);

    _button = new QPushButton(tr("저장하고 계속하기"), column);
    _button->setObjectName(QStringLiteral("saveButton"));
    // Its text makes way for a spinner during a check; a screen reader still knows what it is.
    _button->setAccessibleName(tr("저장하고 계속하기"));
    // Enter on the focused button presses it, as in a dialog.
    _button->setAutoDefault(true);
    // A click leaves the focus in the field, so disabling the button during a check does not move it on and select
    // the operator's text; the keyboard still reaches the button with Tab.
    _button->setFocusPolicy(Qt::TabFocus);
    theme::setRole(_button, theme::primaryButton);
    _button->setMinimumHeight(theme::buttonHeight);
    _button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* buttonLayout = new QHBoxLayout(_button);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    _spinner = new Spinner(20, 2, _button);
    _spinner->setObjectName(QStringLiteral("saveSpinner"));
    buttonLayout->addWidget(_spinner, 0, Qt::AlignCenter);
    body->addWidget(_button);
    // The form's notices stand under its button, not at the foot of a tall window.
    TransientNotice::markAnchor(_button);
    body->addStretch(1);
    layout->addWidget(content, 1);

    connect(_button, &QPushButton::clicked, this, [this] { onPressed(); });
    // Enter in the field signs in like the button; while a check runs the button cannot be pressed, and neither can
    // Enter start a second one.
    connect(_field->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (!_validating)
            onPressed();
    });
    updateWidgets();
}

void SerialInputScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The screen is built before the root page places it in the window, and a focus given then is lost in the move;
    // shown, it is in its window, whose focus it can set also before the window is active.
    if (!event->spontaneous())
        takeKeyboard();
}

bool SerialInputScreen::event(QEvent* event)
{
    // Back from the connection settings, or from another application, the window gives the focus back to the gear
    // that opened them; typing would go nowhere and Enter would open them again.
    if (event->type() == QEvent::WindowActivate && isVisible())
        takeKeyboard();
    return QWidget::event(event);
}

void SerialInputScreen::takeKeyboard()
{
    const QWidget* focus = window()->focusWidget();
    if (focus == _field->lineEdit() || focus == _button)
        return;
    _field->lineEdit()->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> SerialInputScreen::onPressed()
{
    QPointer<SerialInputScreen> self(this);
    const QString t = _field->text().trimmed();
    if (t.isEmpty()) {
        notify(tr("시리얼 번호를 입력해주세요"));
        co_return;
    }
    // Disabling the focused button would hand the focus on to the field, Tab-style, with its whole text selected, so
    // the next key would replace the serial. The screen holds the focus during the check and gives it back after.
    const bool buttonHadFocus = _button->hasFocus();
    if (buttonHadFocus)
        setFocus(Qt::OtherFocusReason);
    _validating = true;
    updateWidgets();
    // The serial is the session's from here on, also when the check fails.
    _session.setZoneSerial(t);

    const ZoneCheck check = co_await validateSerial();
    if (!self)
        co_return;
    _validating = false;
    updateWidgets();
    if (buttonHadFocus && hasFocus())
        _button->setFocus(Qt::OtherFocusReason);
    if (check.accepted) {
        // Not awaited: the root page takes over from here and replaces this screen.
        if (_onSaved)
            _onSaved(_session.zoneSerial().value_or(t));
    } else {
        // The specified text stays as it is; a second line says why where the connection, not the zone, failed.
        notify(withTrouble(tr("시리얼 인증에 실패했습니다"), check.trouble, check.refusedIdLength));
    }
}

QCoro::Task<ZoneCheck> SerialInputScreen::validateSerial()
{
    if (_validator)
        return _validator();
    return _session.validateSerial(ZoneSession::Trace::Console);
}

void SerialInputScreen::updateWidgets()
{
    _button->setEnabled(!_validating);
    _button->setText(_validating ? QString() : tr("저장하고 계속하기"));
    _spinner->setVisible(_validating);
}

void SerialInputScreen::notify(const QString& text)
{
    if (Shell* shell = Shell::of(this)) {
        shell->hideNotice();
        shell->showNotice(text);
    }
}

} // namespace joyra
