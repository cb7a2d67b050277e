#pragma once

#include "zone/ZoneSession.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace joyra {

class OutlinedTextField;
class Spinner;

// Where the operator enters the zone serial. A serial the zone server accepts is handed to onSaved.
class SerialInputScreen : public QWidget
{
    Q_OBJECT
public:
    // Runs the zone check of the session's serial; empty means the session's own check, traced on the console.
    using Validator = std::function<QCoro::Task<ZoneCheck>()>;

    SerialInputScreen(ZoneSession& session, std::function<void(const QString&)> onSaved, Validator validator = {},
                      QWidget* parent = nullptr);

    bool isValidating() const { return _validating; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The one thing to do on this screen is to type the serial: the field takes the keyboard unless the operator
    // has moved on to the button.
    void takeKeyboard();
    QCoro::Task<> onPressed();
    QCoro::Task<ZoneCheck> validateSerial();
    void updateWidgets();
    void notify(const QString& text);

    ZoneSession& _session;
    std::function<void(const QString&)> _onSaved;
    Validator _validator;
    bool _validating = false;
    OutlinedTextField* _field;
    QPushButton* _button;
    Spinner* _spinner;
};

} // namespace joyra
