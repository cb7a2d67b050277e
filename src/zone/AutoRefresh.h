#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace joyra {

// When the device list loads again by itself: every interval, counted from the end of the last load, give or take a
// random spread (±20 %), so that the consoles of one zone do not all ask at the same moment. A refresh that comes due
// while its owner says it must wait (blocked) runs as soon as it may (unblocked()); one that comes due while a load
// runs is that load.
class AutoRefresh : public QObject
{
    Q_OBJECT
public:
    static constexpr int minMinutes = 1;
    static constexpr int maxMinutes = 60;
    static constexpr int defaultMinutes = 5;

    // `random` gives a number in [0, 1); the system's generator when empty.
    explicit AutoRefresh(std::function<double()> random = {}, QObject* parent = nullptr);

    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled);
    std::chrono::milliseconds interval() const { return _interval; }
    // Counts from now when enabled.
    void setInterval(std::chrono::milliseconds interval);
    double spread() const { return _spread; }
    void setSpread(double spread) { _spread = spread; }
    // Whether a refresh must wait now (asked when one comes due).
    void setBlocked(std::function<bool()> blocked) { _blocked = std::move(blocked); }

    // A load has ended: the next refresh is an interval from now.
    void restart();
    // Whatever made a refresh wait may have ended.
    void unblocked();
    // The wait the timer runs, or ran last.
    std::chrono::milliseconds nextDelay() const { return _nextDelay; }
    bool isWaitingToRun() const { return _pending; }

signals:
    void due();

private:
    void fire();

    std::function<double()> _random;
    std::function<bool()> _blocked;
    QTimer _timer;
    std::chrono::milliseconds _interval{std::chrono::minutes(defaultMinutes)};
    std::chrono::milliseconds _nextDelay{0};
    double _spread = 0.2;
    bool _enabled = false;
    bool _pending = false;
};

} // namespace joyra
