#pragma once

#include "core/BrokerEndpoint.h"

#include <QComboBox>

namespace joyra {

// The choice of MQTT protocol in the connection settings: "MQTT 3.1", what the product has always spoken, or
// "MQTT 3.1.1" for brokers that no longer take 3.1. The protocol rides in each entry's item data.
class ProtocolControl : public QComboBox
{
    Q_OBJECT
public:
    explicit ProtocolControl(QWidget* parent = nullptr);

    MqttProtocol protocol() const;
    void setProtocol(MqttProtocol protocol);
};

} // namespace joyra
