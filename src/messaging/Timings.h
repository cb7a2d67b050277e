#pragma once

#include "JoyraConfig.h"

#include <chrono>
#include <optional>

namespace joyra {

// Every wait of the broker exchanges, as values rather than constants: the product runs with the defaults, and
// behaviour tests run the same code with short ones.
struct ExchangeTimings
{
    // How long each of the connect's attempts waits for the CONNACK, counted from the start of its TCP connect.
    std::chrono::milliseconds connackWait{5000};
    // How long a closed connection may still take to hand over what it had queued ahead of its DISCONNECT.
    std::chrono::milliseconds disconnectLinger{5000};
    // The zone check's wait for its reply, counted from the subscribe.
    std::chrono::milliseconds zoneCheckReplyLimit{5000};
    // The list load's wait for its reply; none waits until the load is cancelled or its connection is lost.
    std::optional<std::chrono::milliseconds> listReplyLimit = std::chrono::milliseconds(15'000);
    // The pause after each message of a settings save. The devices need it; it is a minimum, not a time limit.
    std::chrono::milliseconds settingsPause{25};
    // A send-only exchange's wait for the PUBACKs still outstanding once its last message and that message's pause
    // are out: one limit for the whole batch, not for each message. A broker that holds them longer leaves the
    // exchange NotAcknowledged.
    std::chrono::milliseconds ackLimit{5000};
    // Not a wait, but a limit of the same kind: the largest message a connection takes, in bytes. A larger one is
    // refused before anything reads it.
    qsizetype maxMessageBytes = config::maxMessageBytes;
};

} // namespace joyra
