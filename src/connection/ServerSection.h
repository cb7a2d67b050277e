#pragma once

#include "zone/ConnectionSettingsForm.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;

namespace joyra {

// Which broker: server, port and whether TLS is used.
class ServerSection : public QWidget
{
    Q_OBJECT
public:
    explicit ServerSection(QWidget* parent);

    void fill(const ConnectionSettingsForm::Draft& draft);
    void read(ConnectionSettingsForm::Draft& draft) const;
    // The port field, where the port follows the transport.
    void showPort(const QString& port);

    QLineEdit* hostField() const { return _host; }
    QLineEdit* portField() const { return _port; }
    QCheckBox* tlsSwitch() const { return _tls; }

signals:
    void edited();

private:
    QLineEdit* _host;
    QLineEdit* _port;
    QCheckBox* _tls;
};

} // namespace joyra
