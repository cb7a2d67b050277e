#include "ui/ConnectionSettingsDialog.h"

#include "core/Console.h"
#include "messaging/Exchanges.h"
#include "ui/Accessibility.h"
#include "ui/DialogButtons.h"
#include "ui/Spinner.h"
#include "ui/Theme.h"
#include "ui/TroubleText.h"
#include "zone/ConnectionSettings.h"
#include "zone/ZoneSession.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace joyra {

namespace {

// Captions stand left of their fields; one width for all of them keeps the fields of every section in one column.
constexpr int captionWidth = 128;
constexpr int fieldWidth = 300;

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

QLabel* caption(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setMinimumWidth(captionWidth);
    label->setBuddy(buddy);
    return label;
}

QLabel* helper(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * theme::smallScale);
    label->setFont(small);
    setTextColour(label, theme::secondaryText);
    return label;
}

QLineEdit* field(const QString& objectName, const QString& accessibleName, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setAccessibleName(accessibleName);
    edit->setMinimumWidth(fieldWidth);
    theme::setRole(edit, theme::compactOutlinedField);
    return edit;
}

quint16 defaultPort(bool tls)
{
    return tls ? BrokerEndpoint::tlsPort : BrokerEndpoint::plainPort;
}

QGridLayout* formGrid()
{
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(theme::sectionGap);
    grid->setVerticalSpacing(theme::gap);
    grid->setColumnStretch(1, 1);
    return grid;
}

} // namespace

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
    : QDialog(parent), _session(session), _confirmBrokerChange(std::move(confirmBrokerChange))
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

    _scroller = new FieldScroller(this);
    _scroller->setObjectName(QStringLiteral("connectionFields"));
    auto* fields = new QWidget(_scroller);
    fields->setObjectName(QStringLiteral("connectionFieldsContent"));
    fields->setAutoFillBackground(false);
    auto* fieldsLayout = new QVBoxLayout(fields);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    fieldsLayout->setSpacing(0);
    QGridLayout* server = formGrid();
    _host = field(QStringLiteral("hostField"), tr("서버"), fields);
    _host->setPlaceholderText(tr("예: broker.example.com"));
    server->addWidget(caption(tr("서버"), _host, fields), 0, 0);
    server->addWidget(_host, 0, 1);
    _port = field(QStringLiteral("portField"), tr("포트"), fields);
    _port->setValidator(new QIntValidator(1, 65535, _port));
    _port->setMinimumWidth(0);
    _port->setMaximumWidth(96);
    server->addWidget(caption(tr("포트"), _port, fields), 1, 0);
    server->addWidget(_port, 1, 1, Qt::AlignLeft);
    _tls = new QCheckBox(tr("TLS 사용"), fields);
    _tls->setObjectName(QStringLiteral("tlsSwitch"));
    server->addWidget(_tls, 2, 1);
    fieldsLayout->addLayout(server);

    _tlsSection = buildTlsSection();
    fieldsLayout->addSpacing(theme::gap);
    fieldsLayout->addWidget(_tlsSection);
    fieldsLayout->addSpacing(theme::sectionGap);

    auto* divider = new QFrame(fields);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    setTextColour(divider, theme::divider);
    fieldsLayout->addWidget(divider);
    fieldsLayout->addSpacing(theme::sectionGap);

    QGridLayout* login = formGrid();
    _user = field(QStringLiteral("userField"), tr("사용자 이름"), fields);
    login->addWidget(caption(tr("사용자 이름"), _user, fields), 0, 0);
    login->addWidget(_user, 0, 1);
    login->addWidget(helper(tr("비워 두면 로그인 없이 연결합니다."), QStringLiteral("userHelper"), fields), 1, 1);
    _user->setAccessibleDescription(tr("비워 두면 로그인 없이 연결합니다."));
    _password = field(QStringLiteral("passwordField"), tr("비밀번호"), fields);
    _password->setEchoMode(QLineEdit::Password);
    // No input method composes into a password, and nothing of it is offered to completion or history.
    _password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // No way to show it: the field opens on the password kept for the broker, which is not for whoever sits at the
    // desk to read.
    login->addWidget(caption(tr("비밀번호"), _password, fields), 2, 0);
    login->addWidget(_password, 2, 1);
    fieldsLayout->addLayout(login);

    _plainQuestion = buildPlainPasswordQuestion();
    fieldsLayout->addSpacing(theme::gap);
    fieldsLayout->addWidget(_plainQuestion);

    _scroller->setWidget(fields);
    layout->addWidget(_scroller);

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
    layout->addLayout(statusRow);
    layout->addSpacing(16);

    // Made first, so Tab reaches the buttons in the order they stand in.
    _checkButton = dialogButton(tr("연결 확인"), QStringLiteral("checkConnectionButton"), this);
    DialogButtonRow buttons =
        dialogButtonRow(this, tr("취소"), QStringLiteral("cancelButton"), tr("저장"), QStringLiteral("saveButton"));
    _cancelButton = buttons.cancel;
    _saveButton = buttons.primary;
    buttons.layout->insertWidget(0, _checkButton);
    layout->addLayout(buttons.layout);

    connect(_checkButton, &QPushButton::clicked, this, [this] { check(); });
    connect(_saveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(_cancelButton, &QPushButton::clicked, this, &ConnectionSettingsDialog::reject);
    connect(_tls, &QCheckBox::toggled, this, &ConnectionSettingsDialog::onTlsToggled);
    connect(_verifyName, &QCheckBox::toggled, this, &ConnectionSettingsDialog::updateWidgets);
    for (QLineEdit* edit : {_host, _port, _user, _password})
        connect(edit, &QLineEdit::textChanged, this, &ConnectionSettingsDialog::onLoginOrTransportEdited);
    for (QLineEdit* edit : {_caFile, _certFile, _keyFile})
        connect(edit, &QLineEdit::textChanged, this, &ConnectionSettingsDialog::onEdited);
    connect(_verifyName, &QCheckBox::toggled, this, &ConnectionSettingsDialog::onEdited);

    setEndpoint(_session.broker());
    _host->setFocus();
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

QWidget* ConnectionSettingsDialog::buildTlsSection()
{
    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("tlsSection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::gap);
    QGridLayout* grid = formGrid();
    _caFile = addFileRow(section, grid, 0, tr("CA 인증서"), QStringLiteral("caFileField"), tr("CA 인증서 선택"));
    _caFile->setPlaceholderText(tr("시스템 인증서 저장소"));
    _caFile->setAccessibleDescription(tr("비워 두면 시스템에 설치된 인증 기관을 믿습니다."));
    grid->addWidget(
        helper(tr("비워 두면 시스템에 설치된 인증 기관을 믿습니다."), QStringLiteral("caFileHelper"), section), 1, 1, 1,
        2);
    _certFile = addFileRow(section, grid, 2, tr("클라이언트 인증서"), QStringLiteral("certFileField"),
                           tr("클라이언트 인증서 선택"));
    _keyFile =
        addFileRow(section, grid, 3, tr("클라이언트 키"), QStringLiteral("keyFileField"), tr("클라이언트 키 선택"));
    grid->addWidget(helper(tr("서버가 클라이언트 인증서를 요구할 때만: 인증서와 키를 함께 지정합니다."),
                           QStringLiteral("clientCertificateHelper"), section),
                    4, 1, 1, 2);
    for (QLineEdit* edit : {_certFile, _keyFile})
        edit->setAccessibleDescription(tr("서버가 클라이언트 인증서를 요구할 때만: 인증서와 키를 함께 지정합니다."));
    _verifyName = new QCheckBox(tr("서버 이름 확인"), section);
    _verifyName->setObjectName(QStringLiteral("verifyNameSwitch"));
    grid->addWidget(_verifyName, 5, 1, 1, 2);
    column->addLayout(grid);

    _verifyWarning = new QFrame(section);
    _verifyWarning->setObjectName(QStringLiteral("verifyNameWarning"));
    theme::setRole(_verifyWarning, theme::warningBox);
    auto* warningLayout = new QVBoxLayout(_verifyWarning);
    warningLayout->setContentsMargins(12, 8, 12, 8);
    auto* warningText = new QLabel(tr("서버 이름을 확인하지 않으면 믿을 수 있는 인증서를 가진 다른 서버가 이 서버인 "
                                      "척할 수 있습니다. 시험할 때만 끄세요."),
                                   _verifyWarning);
    warningText->setObjectName(QStringLiteral("verifyNameWarningText"));
    warningText->setWordWrap(true);
    setTextColour(warningText, theme::warning);
    warningLayout->addWidget(warningText);
    column->addWidget(_verifyWarning);
    return section;
}

QLineEdit* ConnectionSettingsDialog::addFileRow(QWidget* parent, QGridLayout* grid, int row, const QString& text,
                                                const QString& objectName, const QString& chooserTitle)
{
    QLineEdit* edit = field(objectName, text, parent);
    edit->setMinimumWidth(fieldWidth - theme::dialogButtonWidth - theme::gap);
    auto* browse = new QPushButton(tr("찾아보기"), parent);
    browse->setObjectName(objectName + QStringLiteral("Browse"));
    browse->setAutoDefault(false);
    browse->setAccessibleName(tr("%1 찾아보기").arg(text));
    connect(browse, &QPushButton::clicked, this, [this, edit, chooserTitle] { chooseFile(edit, chooserTitle); });
    grid->addWidget(caption(text, edit, parent), row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(browse, row, 2);
    return edit;
}

QFrame* ConnectionSettingsDialog::buildPlainPasswordQuestion()
{
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("plainPasswordQuestion"));
    theme::setRole(box, theme::warningBox);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(theme::gap);
    auto* text = new QLabel(tr("TLS를 사용하지 않는 연결입니다. 암호화되지 않은 연결에서는 비밀번호가 그대로 "
                               "전송되어 같은 네트워크의 누구나 읽을 수 있습니다. 그래도 비밀번호를 보낼까요?"),
                            box);
    text->setObjectName(QStringLiteral("plainPasswordText"));
    text->setWordWrap(true);
    setTextColour(text, theme::warning);
    column->addWidget(text);
    auto* row = new QHBoxLayout;
    row->setSpacing(theme::gap);
    row->addStretch(1);
    auto* back = new QPushButton(tr("보내지 않음"), box);
    back->setObjectName(QStringLiteral("plainPasswordDeclineButton"));
    back->setAutoDefault(false);
    auto* agree = new QPushButton(tr("비밀번호 보내기"), box);
    agree->setObjectName(QStringLiteral("plainPasswordAgreeButton"));
    agree->setAutoDefault(false);
    row->addWidget(back);
    row->addWidget(agree);
    column->addLayout(row);
    connect(back, &QPushButton::clicked, this, [this] { answerPlainPassword(false); });
    connect(agree, &QPushButton::clicked, this, [this] { answerPlainPassword(true); });
    box->hide();
    return box;
}

void ConnectionSettingsDialog::chooseFile(QLineEdit* edit, const QString& title)
{
    auto* chooser = new QFileDialog(this, title, edit->text());
    chooser->setObjectName(QStringLiteral("certificateChooser"));
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::ExistingFile);
    chooser->setNameFilters({tr("PEM 파일 (*.pem *.crt *.cer *.key)"), tr("모든 파일 (*)")});
    const QPointer<QLineEdit> target(edit);
    connect(chooser, &QFileDialog::fileSelected, this, [target](const QString& path) {
        if (target)
            target->setText(path);
    });
    chooser->open();
}

void ConnectionSettingsDialog::setEndpoint(const BrokerEndpoint& endpoint)
{
    _filling = true;
    _host->setText(endpoint.host);
    _port->setText(QString::number(endpoint.port));
    _tls->setChecked(endpoint.tls.enabled);
    _caFile->setText(endpoint.tls.caFile);
    _certFile->setText(endpoint.tls.certFile);
    _keyFile->setText(endpoint.tls.keyFile);
    _verifyName->setChecked(endpoint.tls.verifyServerName);
    _user->setText(endpoint.user);
    _password->setText(endpoint.password);
    _filling = false;
    _plainAgreed = endpoint.allowPlainPassword;
    _pending = Pending::None;
    _plainQuestion->hide();
    _status->clear();
    updateWidgets();
}

BrokerEndpoint ConnectionSettingsDialog::endpoint() const
{
    BrokerEndpoint endpoint(_host->text().trimmed(), quint16(_port->text().toUInt()));
    endpoint.tls.enabled = _tls->isChecked();
    endpoint.tls.caFile = _caFile->text().trimmed();
    endpoint.tls.certFile = _certFile->text().trimmed();
    endpoint.tls.keyFile = _keyFile->text().trimmed();
    endpoint.tls.verifyServerName = _verifyName->isChecked();
    endpoint.user = _user->text().trimmed();
    endpoint.password = _password->text();
    // Kept only where it means something, so an agreement given once does not linger into a later TLS-less login.
    endpoint.allowPlainPassword =
        _plainAgreed && endpoint.hasLogin() && !endpoint.password.isEmpty() && !endpoint.tls.enabled;
    return endpoint;
}

void ConnectionSettingsDialog::onTlsToggled(bool on)
{
    // Settings being filled in keep the port they came with, whatever it is.
    if (_filling) {
        updateWidgets();
        return;
    }
    // The port follows the transport unless the operator chose one of their own.
    const QString previousDefault = QString::number(defaultPort(!on));
    const QString text = _port->text().trimmed();
    if (text.isEmpty() || text == previousDefault)
        _port->setText(QString::number(defaultPort(on)));
    onLoginOrTransportEdited();
}

void ConnectionSettingsDialog::onEdited()
{
    if (_filling)
        return;
    // A result shown for other values would mislead; a check still running is left to end unseen.
    if (_checking) {
        ++_checkRun;
        _checking = false;
    }
    _status->clear();
    updateWidgets();
}

void ConnectionSettingsDialog::onLoginOrTransportEdited()
{
    if (_filling)
        return;
    // The agreement was for this password to this server over this transport; after a change it is asked again.
    _plainAgreed = false;
    _pending = Pending::None;
    _plainQuestion->hide();
    onEdited();
}

void ConnectionSettingsDialog::updateWidgets()
{
    const bool tls = _tls->isChecked();
    _tlsSection->setVisible(tls);
    _verifyWarning->setVisible(tls && !_verifyName->isChecked());
    _spinner->setVisible(_checking || _saving);
    const bool asking = _pending != Pending::None;
    _checkButton->setEnabled(!_checking && !_saving && !asking);
    _saveButton->setEnabled(!_saving && !asking);
    _cancelButton->setEnabled(!_saving);
    for (QWidget* edit : std::initializer_list<QWidget*>{_host, _port, _tls, _tlsSection, _user, _password})
        edit->setEnabled(!_saving);
    fitToScreen();
}

QString ConnectionSettingsDialog::invalidReason() const
{
    if (_host->text().trimmed().isEmpty())
        return tr("서버 주소를 입력해주세요.");
    const uint port = _port->text().toUInt();
    if (port < 1 || port > 65535)
        return tr("포트는 1부터 65535까지의 숫자로 입력해주세요.");
    if (_tls->isChecked() && _certFile->text().trimmed().isEmpty() != _keyFile->text().trimmed().isEmpty())
        return tr("클라이언트 인증서와 키는 함께 지정해주세요.");
    if (_user->text().trimmed().isEmpty() && !_password->text().isEmpty())
        return tr("비밀번호를 쓰려면 사용자 이름도 입력해주세요.");
    return {};
}

bool ConnectionSettingsDialog::needsPlainPasswordAgreement() const
{
    BrokerEndpoint values = endpoint();
    values.allowPlainPassword = _plainAgreed;
    return values.passwordWouldGoInClear();
}

void ConnectionSettingsDialog::showStatus(const QString& text, const QColor& colour)
{
    setTextColour(_status, colour);
    _status->setText(text);
    if (!text.isEmpty())
        accessibility::announce(_status, text);
    // A status of several lines takes its room from the fields, not from below the screen.
    fitToScreen();
}

void ConnectionSettingsDialog::askPlainPassword(Pending pending)
{
    _pending = pending;
    _status->clear();
    _plainQuestion->show();
    updateWidgets();
    // On a short screen the question may open below what the fields show; it is brought into view once laid out.
    QMetaObject::invokeMethod(
        this, [this] { _scroller->ensureWidgetVisible(_plainQuestion); }, Qt::QueuedConnection);
    _plainQuestion->findChild<QPushButton*>(QStringLiteral("plainPasswordDeclineButton"))->setFocus();
}

void ConnectionSettingsDialog::answerPlainPassword(bool agreed)
{
    const Pending pending = std::exchange(_pending, Pending::None);
    _plainQuestion->hide();
    _plainAgreed = agreed;
    updateWidgets();
    if (!agreed) {
        showStatus(tr("비밀번호를 보내지 않았습니다. TLS를 켜거나 비밀번호를 지우세요."), theme::warning);
        return;
    }
    if (pending == Pending::Check)
        check();
    else if (pending == Pending::Save)
        save();
}

QCoro::Task<> ConnectionSettingsDialog::check()
{
    if (const QString reason = invalidReason(); !reason.isEmpty()) {
        showStatus(reason, theme::warning);
        co_return;
    }
    if (needsPlainPasswordAgreement()) {
        askPlainPassword(Pending::Check);
        co_return;
    }
    const QPointer<ConnectionSettingsDialog> self(this);
    const int run = ++_checkRun;
    // Disabling the focused button would pass the focus on to "취소"; the dialog holds it meanwhile instead.
    const bool buttonHadFocus = _checkButton->hasFocus();
    if (buttonHadFocus)
        setFocus(Qt::OtherFocusReason);
    _checking = true;
    showStatus(tr("연결하는 중…"), theme::secondaryText);
    updateWidgets();
    // The check owns its connection and closes it on every path, also when the dialog is gone before it ends.
    const ExchangeOutcome outcome = co_await checkConnection(endpoint(), _session.timings());
    if (!self || run != _checkRun)
        co_return;
    _checking = false;
    if (outcome.status == ExchangeOutcome::Status::Done)
        showStatus(tr("연결되었습니다"), theme::primary);
    else
        showStatus(failureText(outcome), theme::warning);
    updateWidgets();
    if (buttonHadFocus && hasFocus())
        _checkButton->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> ConnectionSettingsDialog::save()
{
    if (_saving)
        co_return;
    if (const QString reason = invalidReason(); !reason.isEmpty()) {
        showStatus(reason, theme::warning);
        co_return;
    }
    if (needsPlainPasswordAgreement()) {
        askPlainPassword(Pending::Save);
        co_return;
    }
    const QPointer<ConnectionSettingsDialog> self(this);
    const BrokerEndpoint settings = endpoint();
    // A check still running reports nothing more: its values may not be the ones saved.
    ++_checkRun;
    _checking = false;
    _saving = true;
    showStatus(tr("저장하는 중…"), theme::secondaryText);
    updateWidgets();
    auto endSaving = [this](const QString& text) {
        _saving = false;
        showStatus(text, theme::warning);
        updateWidgets();
    };

    if (!settings.sameBroker(_session.broker()) && _confirmBrokerChange) {
        const bool mayChange = co_await _confirmBrokerChange();
        if (!self)
            co_return;
        if (!mayChange) {
            endSaving(tr("열린 화면을 닫지 않아 저장하지 않았습니다."));
            co_return;
        }
    }
    if (const std::shared_ptr<ConnectionSettingsStore> store = _session.connectionSettings()) {
        const QString problem = co_await store->save(settings);
        if (!self)
            co_return;
        if (!problem.isEmpty()) {
            consoleLine(QStringLiteral("Connection settings not saved: ") + problem);
            endSaving(tr("연결 설정을 저장하지 못했습니다."));
            co_return;
        }
    }
    _saving = false;
    // The dialog is done before the session hears of it: a change of broker replaces the screens, and whoever waits
    // for the dialog may let it go at once.
    ZoneSession& session = _session;
    done(QDialog::Accepted);
    session.setBroker(settings);
}

void ConnectionSettingsDialog::reject()
{
    if (_saving)
        return;
    // A check still running ends on its own and closes its connection; nothing of it reaches the screen.
    ++_checkRun;
    _checking = false;
    QDialog::reject();
}

} // namespace joyra
