#pragma once

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <optional>
#include <utility>

namespace joyra {

// A result that one coroutine can co_await, settled at most once: the first settle() wins and later ones change
// nothing. It can be tied to an object's signal, and then it also settles when that object is destroyed first, so a
// wait on a page or a dialog ends whatever becomes of it.
//
// The waiting coroutine resumes on a later turn of the event loop, never inside the code that settles it, so
// whatever else that code delivers in the same turn is seen before the coroutine goes on.
//
// It must outlive the co_await: keep it in the waiting coroutine's frame, or behind a shared pointer held there.
template <typename T> class PendingResult
{
public:
    PendingResult() = default;
    PendingResult(const PendingResult&) = delete;
    PendingResult& operator=(const PendingResult&) = delete;
    ~PendingResult()
    {
        for (const QMetaObject::Connection& connection : std::as_const(_connections))
            QObject::disconnect(connection);
    }

    bool isSettled() const { return _value.has_value(); }

    void settle(T value)
    {
        if (_value)
            return;
        _value = std::move(value);
        if (auto waiter = std::exchange(_waiter, {}))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    // Settles with what the signal carries when the sender emits it, or with `whenDestroyed` when the sender is
    // destroyed before it did.
    template <typename Sender, typename... Args>
    void settleOn(Sender* sender, void (Sender::*signal)(Args...), T whenDestroyed)
    {
        _connections << QObject::connect(sender, signal, [this](Args... args) { settle(T(args...)); });
        _connections << QObject::connect(sender, &QObject::destroyed,
                                         [this, value = std::move(whenDestroyed)] { settle(value); });
    }

    // The awaiter only points at the result: compilers may copy what co_await is handed, and a copy must not take the
    // waiting coroutine's handle away from it.
    struct Awaiter
    {
        PendingResult* result;
        bool await_ready() const noexcept { return result->_value.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { result->_waiter = waiter; }
        T await_resume() { return *result->_value; }
    };
    Awaiter operator co_await() noexcept { return Awaiter{this}; }

private:
    std::optional<T> _value;
    std::coroutine_handle<> _waiter;
    QList<QMetaObject::Connection> _connections;
};

} // namespace joyra
