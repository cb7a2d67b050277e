#pragma once

#include "core/BrokerEndpoint.h"

#include <QCoroTask>
#include <QDialog>

#include <functional>

class QCheckBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace joyra {

class FieldScroller;
class Spinner;
class ZoneSession;

// "연결 설정": where the operator sets how the application reaches its broker — server and port, TLS with its CA
// file, client certificate and server-name check, and a login. "연결 확인" opens one connection with the values as
// they stand and says what happened; "저장" keeps them in the session's settings store and gives them to the session,
// so every later connection of every kind uses them. A password that would cross a connection without TLS is sent
// only after the operator has agreed, in the dialog, to what that means. Open it with open() and wait for finished().
class ConnectionSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    // Asked before settings that reach another broker are applied: whether the pages over the device list may be
    // left. False keeps the dialog open with what the operator typed.
    using ConfirmBrokerChange = std::function<QCoro::Task<bool>()>;

    explicit ConnectionSettingsDialog(ZoneSession& session, ConfirmBrokerChange confirmBrokerChange = {},
                                      QWidget* parent = nullptr);
    ~ConnectionSettingsDialog() override;

    // Fills the fields from the endpoint, as the dialog opens on the session's broker.
    void setEndpoint(const BrokerEndpoint& endpoint);
    // The endpoint the fields describe now. The plain-password agreement is in it only where it is needed and was
    // given for these very values.
    BrokerEndpoint endpoint() const;

    bool isChecking() const { return _checking; }
    bool isSaving() const { return _saving; }

    // Escape and the close request are refused while the settings are being saved, so a half-applied save cannot
    // be walked away from.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Pending
    {
        None,
        Check,
        Save,
    };

    QWidget* buildTlsSection();
    QFrame* buildPlainPasswordQuestion();
    QLineEdit* addFileRow(QWidget* parent, QGridLayout* grid, int row, const QString& caption,
                          const QString& objectName, const QString& chooserTitle);
    void chooseFile(QLineEdit* field, const QString& title);
    void onTlsToggled(bool on);
    // Anything typed makes the last check's result and the plain-password agreement stale.
    void onEdited();
    void onLoginOrTransportEdited();
    void updateWidgets();
    // Gives the fields the height the screen leaves them and keeps the dialog on its screen.
    void fitToScreen();
    // A text for what is wrong with the fields, empty when the values can be used.
    QString invalidReason() const;
    bool needsPlainPasswordAgreement() const;
    void showStatus(const QString& text, const QColor& colour);
    void askPlainPassword(Pending pending);
    void answerPlainPassword(bool agreed);

    QCoro::Task<> check();
    QCoro::Task<> save();

    ZoneSession& _session;
    ConfirmBrokerChange _confirmBrokerChange;

    FieldScroller* _scroller;
    QLineEdit* _host;
    QLineEdit* _port;
    QCheckBox* _tls;
    QWidget* _tlsSection;
    QLineEdit* _caFile;
    QLineEdit* _certFile;
    QLineEdit* _keyFile;
    QCheckBox* _verifyName;
    QFrame* _verifyWarning;
    QLineEdit* _user;
    QLineEdit* _password;
    QFrame* _plainQuestion;
    Spinner* _spinner;
    QLabel* _status;
    QPushButton* _checkButton;
    QPushButton* _cancelButton;
    QPushButton* _saveButton;

    bool _plainAgreed = false;
    Pending _pending = Pending::None;
    bool _checking = false;
    bool _saving = false;
    // Each check counts up; a check whose number is no longer the latest leaves the screen alone.
    int _checkRun = 0;
    // Set while the fields are filled from code, so that is not taken for the operator's edits.
    bool _filling = false;
};

} // namespace joyra
