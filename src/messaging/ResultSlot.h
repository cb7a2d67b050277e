#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <optional>
#include <utility>

namespace joyra {

// A value that is settled at most once, and that one coroutine can co_await. The first settle() wins; later ones
// change nothing. The waiting coroutine resumes on a later turn of the event loop, never inside the code that settles
// the slot, so whatever else that code delivers in the same turn is seen before the coroutine goes on.
//
// The slot must outlive the co_await: keep it in the waiting coroutine's frame or behind a shared pointer held there.
template <typename T> class ResultSlot
{
public:
    ResultSlot() = default;
    ResultSlot(const ResultSlot&) = delete;
    ResultSlot& operator=(const ResultSlot&) = delete;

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

    // The awaiter only points at the slot: compilers may copy what co_await is handed, and a copy must not take the
    // waiting coroutine's handle away from the slot.
    struct Awaiter
    {
        ResultSlot* slot;
        bool await_ready() const noexcept { return slot->_value.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { slot->_waiter = waiter; }
        T await_resume() { return *slot->_value; }
    };
    Awaiter operator co_await() noexcept { return Awaiter{this}; }

private:
    std::optional<T> _value;
    std::coroutine_handle<> _waiter;
};

} // namespace joyra
