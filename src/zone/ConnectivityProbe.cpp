/*
 * Tests whether a Wi-Fi link reaches the internet by racing TCP connections: the first success
 * answers true, while failure of all of them or the time limit answers false. run() keeps the
 * race, the attempts and the timer in its coroutine frame, the attempts report to the race, and
 * its decided() signal resumes run(). Links of another kind answer true without opening a
 * connection.
 */
#include "zone/ConnectivityProbe.h"

#include "JoyraConfig.h"

#include <QCoroSignal>
#include <QNetworkInformation>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <vector>

namespace joyra {

namespace {

// Collects the attempts' outcomes and announces the first that decides the probe.
class Race : public QObject
{
    Q_OBJECT
public:
    explicit Race(int attempts) : _pending(attempts) {}

    // With three attempts, two failures bring the count from 3 to 1 and decide nothing; a third
    // failure answers false, a success at that point true.
    void report(bool success)
    {
        if (_decided)
            return;
        if (success)
            decide(true);
        else if (--_pending <= 0)
            decide(false);
    }

    void decide(bool answer)
    {
        // Checked here as well as in report(), because the timer calls decide() directly and may
        // fire after an attempt has already settled the answer.
        if (_decided)
            return;
        _decided = true;
        // Deferred, so an attempt that reports while it is being started cannot announce before anyone listens.
        QTimer::singleShot(0, this, [this, answer] { emit decided(answer); });
    }

signals:
    void decided(bool answer);

private:
    int _pending;
    bool _decided = false;
};

} // namespace

LinkKind platformLinkKind()
{
    // Qt has no instance until a backend is loaded, so the first call loads one and later calls
    // reuse it.
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::TransportMedium))
        return LinkKind::Other;
    switch (QNetworkInformation::instance()->transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi:
        return LinkKind::WiFi;
    case QNetworkInformation::TransportMedium::Ethernet:
        return LinkKind::Ethernet;
    case QNetworkInformation::TransportMedium::Cellular:
        return LinkKind::Mobile;
    case QNetworkInformation::TransportMedium::Bluetooth:
        return LinkKind::Bluetooth;
    case QNetworkInformation::TransportMedium::Unknown:
        break;
    }
    return LinkKind::Other;
}

QList<QHostAddress> ConnectivityProbe::compiledInTargets()
{
    QList<QHostAddress> targets;
    for (const QString& text : config::reachabilityTargets())
        targets.append(QHostAddress(text));
    return targets;
}

std::unique_ptr<QObject> ConnectivityProbe::tcpConnector(const QHostAddress& address, quint16 port,
                                                         std::function<void(bool)> done)
{
    auto socket = std::make_unique<QTcpSocket>();
    // The socket is also the context object, so destroying it drops both connections and `done` is
    // not called afterwards. They are made before connectToHost(), so that an early failure is not
    // missed.
    QObject::connect(socket.get(), &QTcpSocket::connected, socket.get(), [done] { done(true); });
    QObject::connect(socket.get(), &QTcpSocket::errorOccurred, socket.get(), [done] { done(false); });
    socket->connectToHost(address, port);
    return socket;
}

QCoro::Task<bool> ConnectivityProbe::run(Options options)
{
    if (options.linkKind() != LinkKind::WiFi)
        co_return true;
    // Without attempts nothing would ever report, and the race would only end when the timer ran
    // out.
    if (options.targets.isEmpty())
        co_return false;

    // Declared before the attempts and the timer, so it is destroyed after them.
    Race race(static_cast<int>(options.targets.size()));
    QPointer<Race> guard(&race);
    std::vector<std::unique_ptr<QObject>> attempts;
    for (const QHostAddress& target : options.targets) {
        // The connector keeps a copy of this callback, which may outlive run(); the guard turns a
        // late report into nothing.
        attempts.push_back(options.connector(target, options.port, [guard](bool success) {
            if (guard)
                guard->report(success);
        }));
    }
    // All attempts started together, so one timer bounds each of them.
    QTimer bound;
    bound.setSingleShot(true);
    bound.setTimerType(Qt::PreciseTimer);
    // Attempts still pending count as failed: with two refused and one silent, the answer is false
    // once the bound has passed.
    QObject::connect(&bound, &QTimer::timeout, &race, [&race] { race.decide(false); });
    bound.start(options.bound);

    const bool answer = co_await qCoro(&race, &Race::decided);
    // Leaving the scope abandons the attempts still running; their sockets close without waiting.
    co_return answer;
}

} // namespace joyra

#include "ConnectivityProbe.moc"
