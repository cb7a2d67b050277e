#pragma once

#include "zonesim/Simulator.h"
#include "zonesim/ZoneModel.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>

namespace joyra::test {

// The zone simulator serving `model` on the broker at `endpoint` as `clientId`, once it has said it is ready;
// nothing when it did not within `limit`. For tests that link joyra_zonesim_lib.
inline std::unique_ptr<zonesim::Simulator> startedSimulator(zonesim::ZoneModel model, const BrokerEndpoint& endpoint,
                                                            const QString& clientId,
                                                            std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    zonesim::SimulatorOptions options;
    options.broker = endpoint;
    options.clientId = clientId;
    auto simulator = std::make_unique<zonesim::Simulator>(std::move(model), options);
    QSignalSpy ready(simulator.get(), &zonesim::Simulator::ready);
    simulator->start();
    if (!QTest::qWaitFor([&] { return ready.size() == 1; }, int(limit.count())))
        return nullptr;
    return simulator;
}

} // namespace joyra::test
