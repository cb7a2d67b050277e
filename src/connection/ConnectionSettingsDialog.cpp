#include "connection/ConnectionSettingsDialog.h"

#include "connection/FormRows.h"
#include "connection/LoginSection.h"
#include "connection/PlainPasswordQuestion.h"
#include "connection/ProtocolControl.h"
#include "connection/ServerSection.h"
#include "connection/TlsSection.h"
#include "ui/Accessibility.h"
#include "ui/DialogButtons.h"
#include "ui/Spinner.h"
#include "ui/Theme.h"
#include "zone/ZoneSession.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace joyra {

// Holds the fields. It asks for room for all of them, up to the height the dialog can give it on its screen, and
// scrolls them beyond that, so the buttons below stay on a short screen.
class FieldScroller : public QScrollArea
{
public:
    explicit FieldScroller(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Only the fields inside are for the keyboard; the area itself is no stop for Tab or a screen reader.
        setFocusPolicy(Qt::NoFocus);
        // The dialog's own background shows through, as if the fields stood on it.
        viewport()->setAutoFillBackground(false);
    }

    void setHeightLimit(int limit)
    {
        if (limit == _heightLimit)
            return;
        _heightLimit = limit;
        updateGeometry();
    }

    QSize sizeHint() const override
    {
        const QWidget* content = widget();
        if (!content)
            return QScrollArea::sizeHint();
        const QSize wanted = content->sizeHint();
        const int height = content->hasHeightForWidth() ? content->heightForWidth(wanted.width()) : wanted.height();
        if (height <= _heightLimit)
            return {wanted.width(), height};
        return {wanted.width() + verticalScrollBar()->sizeHint().width(), _heightLimit};
    }

    QSize minimumSizeHint() const override
    {
        const QSize hint = sizeHint();
        return {hint.width(), std::min(hint.height(), fontMetrics().height() * 4)};
    }

private:
    int _heightLimit = QWIDGETSIZE_MAX;
};

ConnectionSettingsDialog::ConnectionSettingsDialog(ZoneSession& session, ConfirmBrokerChange confirmBrokerChange,
                                                   QWidget* parent)
    : QDialog(parent), _form(new ConnectionSettingsForm(session, std::move(confirmBrokerChange), {}, this))
{
    setObjectName(QStringLiteral("connectionSettingsDialog"));
    setWindowTitle(tr("연결 설정"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(0);
    // The dialog grows and shrinks with the TLS section rather than leaving a gap where it was.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* heading = new QLabel(tr("연결 설정"), this);
    heading->setObjectName(QStringLiteral("connectionSettingsTitle"));
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * theme::largeScale);
    heading->setFont(headingFont);
    layout->addWidget(heading);
    layout->addSpacing(16);
    layout->addWidget(buildFields());
    layout->addLayout(buildStatusRow());
    layout->addSpacing(16);
    layout->addLayout(buildButtons());
    connectForm();

    setEndpoint(session.broker());
    _server->hostField()->setFocus();
}

FieldScroller* ConnectionSettingsDialog::buildFields()
{
    _scroller = new FieldScroller(this);
    _scroller->setObjectName(QStringLiteral("connectionFields"));
    auto* fields = new QWidget(_scroller);
    fields->setObjectName(QStringLiteral("connectionFieldsContent"));
    fields->setAutoFillBackground(false);
    auto* fieldsLayout = new QVBoxLayout(fields);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    fieldsLayout->setSpacing(0);
    _server = new ServerSection(fields);
    fieldsLayout->addWidget(_server);

    _tlsSection = new TlsSection(fields);
    fieldsLayout->addSpacing(theme::gap);
    fieldsLayout->addWidget(_tlsSection);
    // Below the TLS section, which belongs with its switch.
    QGridLayout* protocolRow = formRows::grid();
    _protocol = new ProtocolControl(fields);
    protocolRow->addWidget(formRows::caption(tr("MQTT 버전"), _protocol, fields), 0, 0);
    protocolRow->addWidget(_protocol, 0, 1, Qt::AlignLeft);
    fieldsLayout->addSpacing(theme::gap);
    fieldsLayout->addLayout(protocolRow);
    fieldsLayout->addSpacing(theme::sectionGap);

    auto* divider = new QFrame(fields);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    formRows::setTextColour(divider, theme::divider);
    fieldsLayout->addWidget(divider);
    fieldsLayout->addSpacing(theme::sectionGap);

    _login = new LoginSection(fields);
    fieldsLayout->addWidget(_login);

    _plainQuestion = new PlainPasswordQuestion(fields);
    fieldsLayout->addSpacing(theme::gap);
    fieldsLayout->addWidget(_plainQuestion);

    _scroller->setWidget(fields);
    return _scroller;
}

QHBoxLayout* ConnectionSettingsDialog::buildStatusRow()
{
    auto* statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(0, theme::sectionGap, 0, 0);
    statusRow->setSpacing(theme::gap);
    _spinner = new Spinner(18, 2, this);
    _spinner->setObjectName(QStringLiteral("connectionCheckSpinner"));
    statusRow->addWidget(_spinner, 0, Qt::AlignTop);
    _status = new QLabel(this);
    _status->setObjectName(QStringLiteral("connectionStatus"));
    _status->setTextFormat(Qt::PlainText);
    _status->setWordWrap(true);
    accessibility::markAlert(_status);
    _status->setMinimumHeight(_status->fontMetrics().height());
    statusRow->addWidget(_status, 1);
    _switchProtocol = new QPushButton(tr("MQTT 3.1.1로 전환"), this);
    _switchProtocol->setObjectName(QStringLiteral("switchProtocolButton"));
    // Focused once offered, so Enter takes the offer rather than saving the settings that failed.
    _switchProtocol->setAutoDefault(true);
    _switchProtocol->hide();
    statusRow->addWidget(_switchProtocol, 0, Qt::AlignTop);
    return statusRow;
}

QHBoxLayout* ConnectionSettingsDialog::buildButtons()
{
    // Made first, so Tab reaches the buttons in the order they stand in.
    _checkButton = dialogButton(tr("연결 확인"), QStringLiteral("checkConnectionButton"), this);
    DialogButtonRow buttons =
        dialogButtonRow(this, tr("취소"), QStringLiteral("cancelButton"), tr("저장"), QStringLiteral("saveButton"));
    _cancelButton = buttons.cancel;
    _saveButton = buttons.primary;
    buttons.layout->insertWidget(0, _checkButton);
    return buttons.layout;
}

void ConnectionSettingsDialog::connectForm()
{
    connect(_checkButton, &QPushButton::clicked, _form, [this] { _form->check(); });
    connect(_saveButton, &QPushButton::clicked, _form, [this] { _form->save(); });
    connect(_cancelButton, &QPushButton::clicked, this, &ConnectionSettingsDialog::reject);
    connect(_server, &ServerSection::edited, this, &ConnectionSettingsDialog::reportEdit);
    connect(_tlsSection, &TlsSection::edited, this, &ConnectionSettingsDialog::reportEdit);
    connect(_login, &LoginSection::edited, this, &ConnectionSettingsDialog::reportEdit);
    connect(_protocol, &QComboBox::currentIndexChanged, this, &ConnectionSettingsDialog::reportEdit);
    connect(_switchProtocol, &QPushButton::clicked, _form, [this] { _form->switchProtocol(); });
    connect(_plainQuestion, &PlainPasswordQuestion::answered, _form, &ConnectionSettingsForm::answerPlainPassword);

    connect(_form, &ConnectionSettingsForm::changed, this, &ConnectionSettingsDialog::updateWidgets);
    connect(_form, &ConnectionSettingsForm::statusShown, this, &ConnectionSettingsDialog::showStatus);
    connect(_form, &ConnectionSettingsForm::statusCleared, this, [this] {
        _status->clear();
        _switchProtocol->hide();
    });
    connect(_form, &ConnectionSettingsForm::protocolSwitchOffered, this,
            &ConnectionSettingsDialog::offerProtocolSwitch);
    connect(_form, &ConnectionSettingsForm::protocolFollowed, this, [this](MqttProtocol protocol) {
        _filling = true;
        _protocol->setProtocol(protocol);
        _filling = false;
    });
    connect(_form, &ConnectionSettingsForm::plainPasswordAsked, this,
            &ConnectionSettingsDialog::showPlainPasswordQuestion);
    connect(_form, &ConnectionSettingsForm::portFollowed, this, [this](const QString& port) {
        _filling = true;
        _server->showPort(port);
        _filling = false;
    });
    connect(_form, &ConnectionSettingsForm::checkStarted, this, [this] {
        // Disabling the focused button would pass the focus on to "취소"; the dialog holds it meanwhile instead.
        _checkHadFocus = _checkButton->hasFocus() || _switchProtocol->hasFocus();
        _switchProtocol->hide();
        if (_checkHadFocus)
            setFocus(Qt::OtherFocusReason);
    });
    connect(_form, &ConnectionSettingsForm::checkEnded, this, [this] {
        if (_switchProtocol->isVisible())
            _switchProtocol->setFocus(Qt::OtherFocusReason);
        else if (_checkHadFocus && hasFocus())
            _checkButton->setFocus(Qt::OtherFocusReason);
    });
    connect(_form, &ConnectionSettingsForm::accepted, this, [this] { done(QDialog::Accepted); });
}

ConnectionSettingsDialog::~ConnectionSettingsDialog() = default;

void ConnectionSettingsDialog::showEvent(QShowEvent* event)
{
    // Sized for its screen before the dialog places itself over its parent, which keeps it inside that screen.
    fitToScreen();
    QDialog::showEvent(event);
}

void ConnectionSettingsDialog::fitToScreen()
{
    const QScreen* where = screen();
    if (!where)
        return;
    const QRect available = where->availableGeometry();
    // The fields may have grown or shrunk (the TLS section, the question); what the dialog asks for follows them.
    _scroller->updateGeometry();
    // Heading, status, buttons and margins always show; the fields get what the screen has left.
    const int around = layout()->sizeHint().height() - _scroller->sizeHint().height();
    const int frame = std::max(frameGeometry().height() - height(), theme::windowFrameAllowance.height());
    _scroller->setHeightLimit(std::max(available.height() - frame - around, 0));
    layout()->activate();
    if (!isVisible())
        return;
    // Grown while open (the TLS section), it moves up rather than past the screen's lower edge.
    const QRect outer = frameGeometry();
    if (outer.bottom() > available.bottom())
        move(x(), std::max(available.top(), y() - (outer.bottom() - available.bottom())));
}

void ConnectionSettingsDialog::setEndpoint(const BrokerEndpoint& endpoint)
{
    _filling = true;
    _form->setEndpoint(endpoint);
    _server->fill(_form->draft());
    _tlsSection->fill(_form->draft());
    _protocol->setProtocol(_form->draft().protocol);
    _login->fill(_form->draft());
    _filling = false;
    updateWidgets();
}

BrokerEndpoint ConnectionSettingsDialog::endpoint() const
{
    return _form->endpoint();
}

ConnectionSettingsForm::Draft ConnectionSettingsDialog::draft() const
{
    ConnectionSettingsForm::Draft draft;
    _server->read(draft);
    _tlsSection->read(draft);
    draft.protocol = _protocol->protocol();
    _login->read(draft);
    return draft;
}

void ConnectionSettingsDialog::reportEdit()
{
    // Settings being filled in are not the operator's edits.
    if (!_filling)
        _form->edit(draft());
}

void ConnectionSettingsDialog::updateWidgets()
{
    if (_filling)
        return;
    const ConnectionSettingsForm::Draft& values = _form->draft();
    const bool saving = _form->isSaving();
    const bool checking = _form->isChecking();
    const bool asking = _form->isAsking();
    _plainQuestion->setVisible(asking);
    _tlsSection->setVisible(values.tls);
    _tlsSection->showVerifyWarning(values.tls && !values.verifyServerName);
    _spinner->setVisible(checking || saving);
    _checkButton->setEnabled(!checking && !saving && !asking);
    _saveButton->setEnabled(!saving && !asking);
    _cancelButton->setEnabled(!saving);
    _switchProtocol->setEnabled(!checking && !saving && !asking);
    for (QWidget* edit :
         std::initializer_list<QWidget*>{_server->hostField(), _server->portField(), _server->tlsSwitch(), _tlsSection,
                                         _protocol, _login->userField(), _login->passwordField()})
        edit->setEnabled(!saving);
    fitToScreen();
}

void ConnectionSettingsDialog::showStatus(const QString& text, ConnectionSettingsForm::StatusKind kind)
{
    using Kind = ConnectionSettingsForm::StatusKind;
    formRows::setTextColour(_status, kind == Kind::Success    ? theme::primary
                                     : kind == Kind::Progress ? theme::secondaryText
                                                              : theme::warning);
    _status->setText(text);
    if (!text.isEmpty())
        accessibility::announce(_status, text);
    // A status of several lines takes its room from the fields, not from below the screen.
    fitToScreen();
}

void ConnectionSettingsDialog::offerProtocolSwitch(const QString& reason)
{
    showStatus(reason + QLatin1Char('\n') + tr("MQTT 3.1.1로 바꿔 다시 확인할 수 있습니다."),
               ConnectionSettingsForm::StatusKind::Problem);
    _switchProtocol->show();
    fitToScreen();
}

void ConnectionSettingsDialog::showPlainPasswordQuestion()
{
    // On a short screen the question may open below what the fields show; it is brought into view once laid out.
    QMetaObject::invokeMethod(
        this, [this] { _scroller->ensureWidgetVisible(_plainQuestion); }, Qt::QueuedConnection);
    _plainQuestion->declineButton()->setFocus();
}

void ConnectionSettingsDialog::reject()
{
    if (_form->isSaving())
        return;
    // A check still running ends on its own and closes its connection; nothing of it reaches the screen.
    _form->abandonCheck();
    QDialog::reject();
}

} // namespace joyra
