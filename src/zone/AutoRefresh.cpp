#include "zone/AutoRefresh.h"

#include <QRandomGenerator>

#include <cmath>

namespace joyra {

AutoRefresh::AutoRefresh(std::function<double()> random, QObject* parent) : QObject(parent), _random(std::move(random))
{
    if (!_random)
        _random = [] { return QRandomGenerator::global()->generateDouble(); };
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &AutoRefresh::fire);
}

void AutoRefresh::setEnabled(bool enabled)
{
    if (_enabled == enabled)
        return;
    _enabled = enabled;
    restart();
}

void AutoRefresh::setInterval(std::chrono::milliseconds interval)
{
    if (_interval == interval)
        return;
    _interval = interval;
    restart();
}

void AutoRefresh::restart()
{
    _pending = false;
    _timer.stop();
    if (!_enabled)
        return;
    const double factor = 1.0 + _spread * (2.0 * _random() - 1.0);
    _nextDelay = std::chrono::milliseconds(std::llround(double(_interval.count()) * factor));
    _timer.start(_nextDelay);
}

void AutoRefresh::fire()
{
    if (!_enabled)
        return;
    if (_blocked && _blocked()) {
        _pending = true;
        return;
    }
    emit due();
}

void AutoRefresh::unblocked()
{
    if (!_enabled || !_pending || (_blocked && _blocked()))
        return;
    _pending = false;
    emit due();
}

} // namespace joyra
