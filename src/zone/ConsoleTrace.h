#pragma once

namespace joyra {

class BrokerConnection;

// The console trace of a zone check the operator started by typing a serial: "▶ MQTT 연결됨" when connected,
// "▶ MQTT 끊김" each time the connection is closed and "▶ Ping 응답 받음" at each ping response.
void traceConnectionOnConsole(BrokerConnection& connection);

} // namespace joyra
