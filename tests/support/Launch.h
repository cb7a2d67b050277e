#pragma once

#include <QCoroTask>

#include <memory>
#include <optional>

namespace joyra::test {

// Starts a task without waiting for it; the returned slot holds its result once it has finished, so a test can
// QTRY_VERIFY on it while the event loop runs.
template <typename T> std::shared_ptr<std::optional<T>> launch(QCoro::Task<T>&& task)
{
    auto result = std::make_shared<std::optional<T>>();
    [](QCoro::Task<T> running, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<> {
        *out = co_await running;
    }(std::move(task), result);
    return result;
}

// The same for a task without a result: the slot holds true once it has finished.
inline std::shared_ptr<std::optional<bool>> launch(QCoro::Task<>&& task)
{
    auto done = std::make_shared<std::optional<bool>>();
    [](QCoro::Task<> running, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
        co_await running;
        *out = true;
    }(std::move(task), done);
    return done;
}

} // namespace joyra::test
