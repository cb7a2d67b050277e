#pragma once

// A zone reached only over TLS with a login: certificates made for the run, a mosquitto broker that speaks nothing
// but TLS and takes one user, and the zone simulator in this process, connected to it the same way the application
// connects. The simulator serves the sample zones.
#include "support/BuildPaths.h"
#include "support/CertificateKit.h"
#include "support/MosquittoBroker.h"
#include "zone/ZoneSession.h"
#include "zonesim/Simulator.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace joyra::test {

inline const QString tlsUser = QStringLiteral("operator");
// Distinctive enough that finding it anywhere cannot be a coincidence.
inline const QString tlsPassword = QStringLiteral("Kx7-pw-e2e-3v9Qr");
inline const QString uuid16 = QStringLiteral("0000000000000042");
// A zone of the sample fixture, with every family.
inline const QString demoSerial = QStringLiteral("JOYRA-DEMO-0001");

class TlsZoneFixture
{
public:
    CertificateKit kit;
    MosquittoBroker broker;
    std::unique_ptr<zonesim::Simulator> simulator;

    // Makes the certificates, starts the broker and the simulator and waits until the simulator serves. False with
    // the reason in error().
    bool start(const QString& simulatorId)
    {
        if (!kit.make())
            return fail(kit.errorString());
        MosquittoBroker::Options options;
        options.tls = MosquittoBroker::TlsListener{kit.caFile(), kit.server().certFile, kit.server().keyFile, false};
        options.logins = {{tlsUser, tlsPassword}};
        if (!broker.start(options))
            return fail(broker.errorString());
        auto model = zonesim::ZoneModel::load(joyra::test::sampleFixturePath());
        if (!std::holds_alternative<zonesim::ZoneModel>(model))
            return fail(std::get<QString>(model));
        zonesim::SimulatorOptions simulatorOptions;
        simulatorOptions.broker = endpoint();
        simulatorOptions.clientId = simulatorId;
        simulator =
            std::make_unique<zonesim::Simulator>(std::get<zonesim::ZoneModel>(std::move(model)), simulatorOptions);
        QSignalSpy ready(simulator.get(), &zonesim::Simulator::ready);
        QSignalSpy failed(simulator.get(), &zonesim::Simulator::failed);
        simulator->start();
        if (!QTest::qWaitFor([&] { return !ready.isEmpty() || !failed.isEmpty(); }, 15'000))
            return fail(QStringLiteral("the simulator neither served nor failed"));
        if (!failed.isEmpty())
            return fail(failed.first().first().toString());
        return true;
    }
    QString error() const { return _error; }

    // The broker as the operator would set it up: TLS with the run's CA, checking the server's name, and the login.
    BrokerEndpoint endpoint() const
    {
        BrokerEndpoint endpoint = broker.endpoint();
        endpoint.user = tlsUser;
        endpoint.password = tlsPassword;
        return endpoint;
    }

    // A session of this installation for a zone, with short waits for what fails.
    static std::unique_ptr<ZoneSession> session(const QString& serial, const BrokerEndpoint& endpoint)
    {
        auto zone = std::make_unique<ZoneSession>(endpoint);
        zone->setZoneSerial(serial);
        zone->setAppUuid16(uuid16);
        ZoneTimings timings;
        timings.connackWait = std::chrono::milliseconds(1000);
        timings.disconnectLinger = std::chrono::milliseconds(500);
        timings.zoneCheckReplyLimit = std::chrono::milliseconds(3000);
        timings.listReplyLimit = std::chrono::milliseconds(3000);
        zone->setTimings(timings);
        return zone;
    }

    const zonesim::SimZone& zone(const QString& serial) const { return *simulator->model().zone(serial); }

private:
    bool fail(const QString& why)
    {
        _error = why;
        return false;
    }

    QString _error;
};

} // namespace joyra::test
