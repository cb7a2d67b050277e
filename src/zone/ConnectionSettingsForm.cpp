#include "zone/ConnectionSettingsForm.h"

#include "core/Console.h"
#include "zone/ConnectionSettings.h"
#include "zone/TroubleText.h"
#include "zone/ZoneSession.h"

#include <QPointer>

#include <utility>

namespace joyra {

namespace {

quint16 defaultPort(bool tls)
{
    return tls ? BrokerEndpoint::tlsPort : BrokerEndpoint::plainPort;
}

} // namespace

ConnectionSettingsForm::ConnectionSettingsForm(ZoneSession& session, ConfirmBrokerChange confirmBrokerChange,
                                               Check check, QObject* parent)
    : QObject(parent), _session(session), _confirmBrokerChange(std::move(confirmBrokerChange)), _check(std::move(check))
{
    if (!_check)
        _check = [](BrokerEndpoint endpoint, ExchangeTimings timings) {
            return checkConnection(std::move(endpoint), timings);
        };
}

void ConnectionSettingsForm::setEndpoint(const BrokerEndpoint& endpoint)
{
    _draft.host = endpoint.host;
    _draft.port = QString::number(endpoint.port);
    _draft.tls = endpoint.tls.enabled;
    _draft.caFile = endpoint.tls.caFile;
    _draft.certFile = endpoint.tls.certFile;
    _draft.keyFile = endpoint.tls.keyFile;
    _draft.verifyServerName = endpoint.tls.verifyServerName;
    _draft.protocol = endpoint.protocol;
    _draft.user = endpoint.user;
    _draft.password = endpoint.password;
    _plainAgreed = endpoint.allowPlainPassword;
    _pending = Pending::None;
    emit statusCleared();
    emit changed();
}

BrokerEndpoint ConnectionSettingsForm::endpoint() const
{
    BrokerEndpoint endpoint(_draft.host.trimmed(), quint16(_draft.port.toUInt()));
    endpoint.tls.enabled = _draft.tls;
    endpoint.tls.caFile = _draft.caFile.trimmed();
    endpoint.tls.certFile = _draft.certFile.trimmed();
    endpoint.tls.keyFile = _draft.keyFile.trimmed();
    endpoint.tls.verifyServerName = _draft.verifyServerName;
    endpoint.protocol = _draft.protocol;
    endpoint.user = _draft.user.trimmed();
    endpoint.password = _draft.password;
    // Kept only where it means something, so an agreement given once does not linger into a later TLS-less login.
    endpoint.allowPlainPassword =
        _plainAgreed && endpoint.hasLogin() && !endpoint.password.isEmpty() && !endpoint.tls.enabled;
    return endpoint;
}

QString ConnectionSettingsForm::invalidReason() const
{
    if (_draft.host.trimmed().isEmpty())
        return tr("서버 주소를 입력해주세요.");
    const uint port = _draft.port.toUInt();
    if (port < 1 || port > 65535)
        return tr("포트는 1부터 65535까지의 숫자로 입력해주세요.");
    if (_draft.tls && _draft.certFile.trimmed().isEmpty() != _draft.keyFile.trimmed().isEmpty())
        return tr("클라이언트 인증서와 키는 함께 지정해주세요.");
    if (_draft.user.trimmed().isEmpty() && !_draft.password.isEmpty())
        return tr("비밀번호를 쓰려면 사용자 이름도 입력해주세요.");
    return {};
}

bool ConnectionSettingsForm::needsPlainPasswordAgreement() const
{
    BrokerEndpoint values = endpoint();
    values.allowPlainPassword = _plainAgreed;
    return values.passwordWouldGoInClear();
}

void ConnectionSettingsForm::edit(const Draft& draft)
{
    Draft next = draft;
    // The port follows the transport unless the operator chose one of their own.
    if (next.tls != _draft.tls) {
        const QString previousDefault = QString::number(defaultPort(!next.tls));
        const QString text = next.port.trimmed();
        if (text.isEmpty() || text == previousDefault) {
            next.port = QString::number(defaultPort(next.tls));
            emit portFollowed(next.port);
        }
    }
    const bool loginOrTransport = next.host != _draft.host || next.port != _draft.port || next.tls != _draft.tls ||
                                  next.user != _draft.user || next.password != _draft.password;
    _draft = std::move(next);
    if (loginOrTransport)
        loginOrTransportEdited();
    else
        edited();
}

void ConnectionSettingsForm::edited()
{
    // A result shown for other values would mislead; a check still running is left to end unseen.
    if (_checking) {
        ++_checkRun;
        _checking = false;
    }
    emit statusCleared();
    emit changed();
}

void ConnectionSettingsForm::loginOrTransportEdited()
{
    // The agreement was for this password to this server over this transport; after a change it is asked again.
    _plainAgreed = false;
    _pending = Pending::None;
    edited();
}

void ConnectionSettingsForm::askPlainPassword(Pending pending)
{
    _pending = pending;
    emit statusCleared();
    emit changed();
    emit plainPasswordAsked();
}

void ConnectionSettingsForm::answerPlainPassword(bool agreed)
{
    const Pending pending = std::exchange(_pending, Pending::None);
    _plainAgreed = agreed;
    emit changed();
    if (!agreed) {
        emit statusShown(tr("비밀번호를 보내지 않았습니다. TLS를 켜거나 비밀번호를 지우세요."), StatusKind::Problem);
        return;
    }
    if (pending == Pending::Check)
        check();
    else if (pending == Pending::Save)
        save();
}

QCoro::Task<> ConnectionSettingsForm::check()
{
    if (const QString reason = invalidReason(); !reason.isEmpty()) {
        emit statusShown(reason, StatusKind::Problem);
        co_return;
    }
    if (needsPlainPasswordAgreement()) {
        askPlainPassword(Pending::Check);
        co_return;
    }
    const QPointer<ConnectionSettingsForm> self(this);
    const int run = ++_checkRun;
    emit checkStarted();
    _checking = true;
    emit statusShown(tr("연결하는 중…"), StatusKind::Progress);
    emit changed();
    // The check owns its connection and closes it on every path, also when the dialog is gone before it ends.
    const ExchangeOutcome outcome = co_await _check(endpoint(), _session.timings());
    if (!self || run != _checkRun)
        co_return;
    _checking = false;
    const QString text = reportOutcome(outcome, ReportedOperation::ConnectionCheck).text;
    if (outcome.trouble == ConnectionTrouble::ProtocolRefused && _draft.protocol == MqttProtocol::V31)
        emit protocolSwitchOffered(text);
    else
        emit statusShown(text, outcome.ok() ? StatusKind::Success : StatusKind::Problem);
    emit changed();
    emit checkEnded();
}

void ConnectionSettingsForm::switchProtocol()
{
    if (_checking || _saving || isAsking() || _draft.protocol == MqttProtocol::V311)
        return;
    Draft next = _draft;
    next.protocol = MqttProtocol::V311;
    edit(next);
    emit protocolFollowed(MqttProtocol::V311);
    check();
}

QCoro::Task<> ConnectionSettingsForm::save()
{
    if (_saving)
        co_return;
    if (const QString reason = invalidReason(); !reason.isEmpty()) {
        emit statusShown(reason, StatusKind::Problem);
        co_return;
    }
    if (needsPlainPasswordAgreement()) {
        askPlainPassword(Pending::Save);
        co_return;
    }
    const QPointer<ConnectionSettingsForm> self(this);
    const BrokerEndpoint settings = endpoint();
    // A check still running reports nothing more: its values may not be the ones saved.
    ++_checkRun;
    _checking = false;
    _saving = true;
    emit statusShown(tr("저장하는 중…"), StatusKind::Progress);
    emit changed();
    auto endSaving = [this](const QString& text) {
        _saving = false;
        emit statusShown(text, StatusKind::Problem);
        emit changed();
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
    // for the dialog may let it go at once (and this form with it).
    ZoneSession& session = _session;
    emit accepted();
    session.setBroker(settings);
}

void ConnectionSettingsForm::abandonCheck()
{
    ++_checkRun;
    _checking = false;
}

} // namespace joyra
