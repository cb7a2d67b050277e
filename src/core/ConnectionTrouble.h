#pragma once

namespace joyra {

// Why an operation got no answer from its peer, where the connection rather than what was asked is to blame.
enum class ConnectionTrouble
{
    // Nothing on the connection's side: it worked, or the failure lies with what was asked (a client identifier the
    // broker cannot take, a topic no broker accepts), or the connection was given up on purpose.
    None,
    // The broker could not be reached: its name does not resolve, the TCP connection is refused or cannot be opened,
    // or the broker refuses the connection.
    Unreachable,
    // Something accepts the connection but never answers: no CONNACK, or no reply within the reply limit.
    Silent,
};

} // namespace joyra
