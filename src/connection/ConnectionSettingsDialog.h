#pragma once

#include "core/BrokerEndpoint.h"
#include "zone/ConnectionSettingsForm.h"

#include <QCoroTask>
#include <QDialog>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace joyra {

class FieldScroller;
class LoginSection;
class PlainPasswordQuestion;
class ProtocolControl;
class ServerSection;
class Spinner;
class TlsSection;
class ZoneSession;

// "연결 설정": where the operator sets how the application reaches its broker — server and port, TLS with its CA
// file, client certificate and server-name check, the MQTT protocol, and a login. "연결 확인" opens one connection with
// the values as they stand and says what happened; "저장" keeps them in the session's settings store and gives them to
// the session, so every later connection of every kind uses them. A password that would cross a connection without TLS
// is sent only after the operator has agreed, in the dialog, to what that means. Open it with open() and wait for
// finished(). The dialog renders a ConnectionSettingsForm, which holds its rules, and is made of one section each for
// the server, TLS and the login, with the protocol below TLS.
class ConnectionSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    // Asked before settings that reach another broker are applied: whether the pages over the device list may be
    // left. False keeps the dialog open with what the operator typed.
    using ConfirmBrokerChange = ConnectionSettingsForm::ConfirmBrokerChange;

    explicit ConnectionSettingsDialog(ZoneSession& session, ConfirmBrokerChange confirmBrokerChange = {},
                                      QWidget* parent = nullptr);
    ~ConnectionSettingsDialog() override;

    // Fills the fields from the endpoint, as the dialog opens on the session's broker.
    void setEndpoint(const BrokerEndpoint& endpoint);
    // The endpoint the fields describe now. The plain-password agreement is in it only where it is needed and was
    // given for these very values.
    BrokerEndpoint endpoint() const;

    bool isChecking() const { return _form->isChecking(); }
    bool isSaving() const { return _form->isSaving(); }

    // Escape and the close request are refused while the settings are being saved, so a half-applied save cannot
    // be walked away from.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    FieldScroller* buildFields();
    QHBoxLayout* buildStatusRow();
    QHBoxLayout* buildButtons();
    void connectForm();
    // The fields as they stand, for the form.
    ConnectionSettingsForm::Draft draft() const;
    void reportEdit();
    void updateWidgets();
    // Gives the fields the height the screen leaves them and keeps the dialog on its screen.
    void fitToScreen();
    void showStatus(const QString& text, ConnectionSettingsForm::StatusKind kind);
    void showPlainPasswordQuestion();
    // After a check that a broker refused for the protocol: says so, and offers to try MQTT 3.1.1.
    void offerProtocolSwitch(const QString& reason);

    ConnectionSettingsForm* _form;

    FieldScroller* _scroller;
    ServerSection* _server;
    TlsSection* _tlsSection;
    ProtocolControl* _protocol;
    QPushButton* _switchProtocol;
    LoginSection* _login;
    PlainPasswordQuestion* _plainQuestion;
    Spinner* _spinner;
    QLabel* _status;
    QPushButton* _checkButton;
    QPushButton* _cancelButton;
    QPushButton* _saveButton;

    // The check button had the focus when the running check started; it gets it back when the check ends.
    bool _checkHadFocus = false;
    // Set while the fields are filled from code, so that is not taken for the operator's edits.
    bool _filling = false;
};

} // namespace joyra
