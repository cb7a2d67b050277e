#pragma once

// A real broker, a stand-in zone server on it, and the zone session whose serial a check asks about.
#include "core/Console.h"
#include "protocol/Topics.h"
#include "zone/ZoneSession.h"
#include "support/BrokerPeer.h"
#include "support/FakeBroker.h"
#include "support/Launch.h"
#include "support/MosquittoBroker.h"
#include "support/OpenSockets.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QtTest>

namespace joyra::test {

inline const QString uuid16 = QStringLiteral("0000000000000042");

struct ZoneCheckRun
{
    std::optional<bool> answer;
    ConnectionTrouble trouble = ConnectionTrouble::None;
    qint64 elapsedMs = 0;
};

class ZoneCheckFixture
{
public:
    MosquittoBroker broker;
    BrokerPeer server;
    QStringList console;
    std::unique_ptr<ZoneSession> session;
    // The reply limit of every session prepared from here on.
    std::chrono::milliseconds replyLimit = ZoneTimings{}.zoneCheckReplyLimit;

    // Starts the broker and the stand-in, listening to every installation's requests.
    bool start()
    {
        if (!broker.start())
            return false;
        return server.start(broker.endpoint(), QStringLiteral("toServer/#"));
    }

    // A new session on the fixture's broker, or on another endpoint.
    void prepare(const QString& serial, std::optional<BrokerEndpoint> endpoint = std::nullopt)
    {
        session = std::make_unique<ZoneSession>(endpoint.value_or(broker.endpoint()));
        session->setZoneSerial(serial);
        session->setAppUuid16(uuid16);
        ZoneTimings timings;
        timings.zoneCheckReplyLimit = replyLimit;
        session->setTimings(timings);
        console.clear();
        setConsoleTap([this](const QString& line) { console << line; });
    }

    void answerWith(const QString& serial, const QStringList& texts, int delayMs = 0)
    {
        server.answerWith(replyTopic(serial, uuid16), texts, delayMs);
    }

    // The check's own console lines, without the MQTT library's trace.
    QStringList traceLines() const
    {
        QStringList own;
        for (const QString& line : console) {
            if (line.startsWith(QStringLiteral("▶ ")))
                own << line;
        }
        return own;
    }

    QList<bool> flags() const
    {
        const ZoneFlags& f = session->zoneFlags();
        return {f.hasHopmatTindo, f.hasHopmatVexa, f.hasMunto};
    }

    // Runs one check to its end and measures how long it took.
    // Counting sockets only works when the broker is another process; an in-process one holds its own ends open.
    ZoneCheckRun run(ZoneSession::Trace trace, bool countSockets = true)
    {
        const int socketsBefore = openSocketCount();
        QElapsedTimer timer;
        timer.start();
        auto answer = launch(session->validateSerial(trace));
        ZoneCheckRun result;
        if (QTest::qWaitFor([&] { return answer->has_value(); }, 30'000)) {
            result.answer = (**answer).accepted;
            result.trouble = (**answer).trouble;
        }
        result.elapsedMs = timer.elapsed();
        // The check's connection is gone before its answer.
        if (countSockets)
            [&] { QCOMPARE(openSocketCount(), socketsBefore); }();
        setConsoleTap({});
        return result;
    }
};

} // namespace joyra::test
