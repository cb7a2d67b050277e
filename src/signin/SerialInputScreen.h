#pragma once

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
    using Validator = std::function<QCoro::Task<bool>()>;

    explicit SerialInputScreen(std::function<void(const QString&)> onSaved, Validator validator = {},
                               QWidget* parent = nullptr);

    bool isValidating() const { return _validating; }

private:
    QCoro::Task<> _onPressed();
    QCoro::Task<bool> _validateSerial();
    void _redraw();
    void _notify(const QString& text);

    std::function<void(const QString&)> _onSaved;
    Validator _validator;
    bool _validating = false;
    OutlinedTextField* _field;
    QPushButton* _button;
    Spinner* _spinner;
};

} // namespace joyra
