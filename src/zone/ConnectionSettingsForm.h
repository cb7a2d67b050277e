#pragma once

#include "core/BrokerEndpoint.h"
#include "messaging/Exchanges.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

namespace joyra {

class ZoneSession;

// The connection dialog's rules without its widgets: the values as the operator types them, what makes them
// unusable, the agreement to send a password without TLS (given for these very values, asked again after any
// change of login or transport), the check (a newer check or an edit leaves an older one's result unseen) and the
// save (the question before another broker, the store, then the session). The dialog renders it and reports edits
// and clicks; a test drives it with a scripted check and store.
class ConnectionSettingsForm : public QObject
{
    Q_OBJECT
public:
    // Opens one connection with the values and reports how it went; it owns its connection on every path.
    using Check = std::function<QCoro::Task<ExchangeOutcome>(BrokerEndpoint endpoint, ExchangeTimings timings)>;
    // Asked before settings that reach another broker are saved: whether the pages over the device list may be
    // left. False keeps the dialog open with what the operator typed.
    using ConfirmBrokerChange = std::function<QCoro::Task<bool>()>;

    // What the fields hold, as typed.
    struct Draft
    {
        QString host;
        QString port;
        bool tls = false;
        QString caFile;
        QString certFile;
        QString keyFile;
        bool verifyServerName = true;
        MqttProtocol protocol = MqttProtocol::V31;
        QString user;
        QString password;
    };

    enum class StatusKind
    {
        Progress,
        Success,
        Problem,
    };

    // Against the session's broker and store, with checkConnection() unless another check is given.
    ConnectionSettingsForm(ZoneSession& session, ConfirmBrokerChange confirmBrokerChange = {}, Check check = {},
                           QObject* parent = nullptr);

    const Draft& draft() const { return _draft; }
    // The values of an endpoint, as the dialog opens on the session's broker; the agreement comes with it.
    void setEndpoint(const BrokerEndpoint& endpoint);
    // The endpoint the values describe now. The plain-password agreement is in it only where it is needed and was
    // given for these very values.
    BrokerEndpoint endpoint() const;
    // A text for what is wrong with the values, empty when they can be used.
    QString invalidReason() const;
    bool needsPlainPasswordAgreement() const;

    bool isChecking() const { return _checking; }
    bool isSaving() const { return _saving; }
    // The plain-password question is open, for a check or a save waiting on it.
    bool isAsking() const { return _pending != Pending::None; }

    // The operator's edit of any field. A change of login or transport takes the agreement back; any change makes
    // the last check's result stale. Turning TLS on or off moves a port left at the other transport's default.
    void edit(const Draft& draft);
    // The answer to the plain-password question; yes goes on with the check or save that asked.
    void answerPlainPassword(bool agreed);
    QCoro::Task<> check();
    // Takes the offer made after a broker refused MQTT 3.1: the protocol becomes 3.1.1, as if chosen by hand, and
    // the check runs again. Saving keeps it.
    void switchProtocol();
    QCoro::Task<> save();
    // The dialog is closed without saving: a check still running ends on its own, and nothing of it is shown.
    void abandonCheck();

signals:
    // Anything the dialog shows of the form's state changed.
    void changed();
    void statusShown(const QString& text, joyra::ConnectionSettingsForm::StatusKind kind);
    void statusCleared();
    // The plain-password question opens.
    void plainPasswordAsked();
    // The port followed the transport: the field shows the new value.
    void portFollowed(const QString& port);
    // A check under MQTT 3.1 was refused for the protocol; the dialog offers 3.1.1 with the reason.
    void protocolSwitchOffered(const QString& reason);
    // The protocol changed without the operator's edit (the offer was taken): the control shows it.
    void protocolFollowed(joyra::MqttProtocol protocol);
    // A check starts connecting, and ends with its result shown (never a stale one).
    void checkStarted();
    void checkEnded();
    // The settings are kept: the dialog closes before the session takes them.
    void accepted();

private:
    enum class Pending
    {
        None,
        Check,
        Save,
    };

    void edited();
    void loginOrTransportEdited();
    void askPlainPassword(Pending pending);

    ZoneSession& _session;
    ConfirmBrokerChange _confirmBrokerChange;
    Check _check;
    Draft _draft;
    bool _plainAgreed = false;
    Pending _pending = Pending::None;
    bool _checking = false;
    bool _saving = false;
    // Each check counts up; a check whose number is no longer the latest leaves the screen alone.
    int _checkRun = 0;
};

} // namespace joyra
