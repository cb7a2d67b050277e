#include "messaging/ConnectionKinds.h"

#include <QDateTime>

namespace joyra {

ConnectionKindTraits traitsOf(ConnectionKind kind, const ExchangeTimings& timings)
{
    ConnectionKindTraits traits;
    switch (kind) {
    case ConnectionKind::ZoneCheck:
        traits.diagnosticLog = true;
        traits.requestAfterSuback = true;
        traits.replyTimeLimit = timings.zoneCheckReplyLimit;
        break;
    case ConnectionKind::List:
        traits.examineStateAfterConnect = false;
        traits.endsWhenConnectionLost = true;
        traits.replyTimeLimit = timings.listReplyLimit;
        break;
    case ConnectionKind::Memo:
        break;
    case ConnectionKind::Settings:
        traits.diagnosticLog = true;
        traits.presentsZoneSerial = false;
        traits.pauseAfterPublish = timings.settingsPause;
        break;
    }
    return traits;
}

QString createdUnderName(ConnectionKind kind, const QString& zoneSerial, const QString& appUuid16, qint64 epochMs)
{
    switch (kind) {
    case ConnectionKind::ZoneCheck:
        return appUuid16;
    case ConnectionKind::List:
        return zoneSerial;
    case ConnectionKind::Memo:
        return QStringLiteral("remark_client_") + QString::number(epochMs);
    case ConnectionKind::Settings:
        return QStringLiteral("edit_client_") + QString::number(epochMs);
    }
    // Reached only by a value outside the four enumerators.
    return {};
}

QString preparedClientId(ConnectionKind kind, const QString& zoneSerial)
{
    // Empty keeps the created-under name, so settings at epochMs 1700000000000 connect as
    // "edit_client_1700000000000", while a memo connects under the zone serial.
    return kind == ConnectionKind::Settings ? QString() : zoneSerial;
}

std::unique_ptr<BrokerConnection> createConnection(ConnectionKind kind, const BrokerEndpoint& endpoint,
                                                   const QString& zoneSerial, const QString& appUuid16,
                                                   const ExchangeTimings& timings)
{
    const QString name = createdUnderName(kind, zoneSerial, appUuid16, QDateTime::currentMSecsSinceEpoch());
    auto connection = std::make_unique<BrokerConnection>(endpoint, name);
    connection->setKeepAlive(BrokerConnection::defaultKeepAliveSeconds);
    connection->setConnackWait(timings.connackWait);
    connection->setDisconnectLinger(timings.disconnectLinger);
    connection->setMaxMessageBytes(timings.maxMessageBytes);
    connection->setPreparedClientId(preparedClientId(kind, zoneSerial));
    // Default timings suffice here, as diagnosticLog depends on the kind alone.
    BrokerConnection::setDiagnosticLog(traitsOf(kind).diagnosticLog);
    return connection;
}

} // namespace joyra
