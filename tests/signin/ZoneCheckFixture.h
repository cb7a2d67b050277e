#pragma once

// A real broker, a stand-in zone server on it, and the process-wide state a zone check reads.
#include "core/AppState.h"
#include "core/Console.h"
#include "messaging/Topics.h"
#include "signin/ZoneCheck.h"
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
    qint64 elapsedMs = 0;
};

class ZoneCheckFixture
{
public:
    MosquittoBroker broker;
    BrokerPeer server;
    QStringList console;

    // Starts the broker and the stand-in, listening to every installation's requests.
    bool start()
    {
        if (!broker.start())
            return false;
        return server.start(broker.endpoint(), QStringLiteral("toServer/#"));
    }

    void prepare(const QString& serial)
    {
        AppState::reset();
        appState().broker = broker.endpoint();
        appState().zoneSerial = serial;
        appState().appUuid16 = uuid16;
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

    // Runs one check to its end and measures how long it took.
    // Counting sockets only works when the broker is another process; an in-process one holds its own ends open.
    ZoneCheckRun run(ZoneCheckCaller caller, bool countSockets = true)
    {
        const int socketsBefore = openSocketCount();
        QElapsedTimer timer;
        timer.start();
        auto answer = launch(validateZoneSerial(caller));
        ZoneCheckRun result;
        if (QTest::qWaitFor([&] { return answer->has_value(); }, 30'000))
            result.answer = **answer;
        result.elapsedMs = timer.elapsed();
        // The check's connection is gone before its answer.
        if (countSockets)
            [&] { QCOMPARE(openSocketCount(), socketsBefore); }();
        setConsoleTap({});
        return result;
    }
};

} // namespace joyra::test
