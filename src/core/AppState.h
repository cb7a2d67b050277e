#pragma once

#include "core/BrokerEndpoint.h"

#include <QString>

#include <optional>

namespace joyra {

// What the whole process shares for one run: the signed-in zone, this installation's identity, the zone's
// device families and the broker to talk to. Each value has one owner that writes it; everyone else reads.
struct AppState
{
    std::optional<QString> zoneSerial;
    QString appUuid16;
    QString appUuidDisplay;
    bool hasHopmatTindo = false;
    bool hasHopmatVexa = false;
    bool hasMunto = false;
    BrokerEndpoint broker;

    static AppState& instance();
    // Back to a fresh start, for tests that run several flows in one process.
    static void reset();
};

inline AppState& appState()
{
    return AppState::instance();
}

} // namespace joyra
