#include "connection/ProtocolControl.h"

namespace joyra {

ProtocolControl::ProtocolControl(QWidget* parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("protocolSelector"));
    setAccessibleName(tr("MQTT 버전"));
    // The names are the protocol's own and read the same in every language.
    addItem(QStringLiteral("MQTT 3.1"), QVariant::fromValue(int(MqttProtocol::V31)));
    addItem(QStringLiteral("MQTT 3.1.1"), QVariant::fromValue(int(MqttProtocol::V311)));
    setToolTip(tr("MQTT 3.1을 받지 않는 서버에는 MQTT 3.1.1을 고릅니다."));
}

MqttProtocol ProtocolControl::protocol() const
{
    return MqttProtocol(currentData().toInt());
}

void ProtocolControl::setProtocol(MqttProtocol protocol)
{
    setCurrentIndex(findData(QVariant::fromValue(int(protocol))));
}

} // namespace joyra
