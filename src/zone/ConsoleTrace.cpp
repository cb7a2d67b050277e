/*
 * Prints a console line when a broker connection connects, disconnects or gets a ping response.
 * The connection is its own context object, so the hooks last as long as it does; a second call
 * would print each line twice.
 */
#include "zone/ConsoleTrace.h"

#include "core/Console.h"
#include "messaging/BrokerConnection.h"

namespace joyra {

void traceConnectionOnConsole(BrokerConnection& connection)
{
    QObject::connect(&connection, &BrokerConnection::connected, &connection,
                     [] { consoleLine(QStringLiteral("▶ MQTT 연결됨")); });
    QObject::connect(&connection, &BrokerConnection::disconnected, &connection,
                     [] { consoleLine(QStringLiteral("▶ MQTT 끊김")); });
    QObject::connect(&connection, &BrokerConnection::pingResponse, &connection,
                     [] { consoleLine(QStringLiteral("▶ Ping 응답 받음")); });
}

} // namespace joyra
