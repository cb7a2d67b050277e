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

} // namespace joyra::test
