#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace joyra {

class SettingsStore;

namespace uuid {

inline constexpr std::uint32_t appSalt = 0x5E17C0D2u;
inline constexpr std::uint64_t space = 10'000'000'000'000'000ull;
// The largest multiple of 10^16 not above 2^64: 1844 × 10^16.
inline constexpr std::uint64_t limit = (UINT64_MAX / space) * space;
static_assert(limit == 18'440'000'000'000'000'000ull);

// How long a start waits for another process that holds the store's lock while it derives and writes the ID, which
// takes milliseconds. A lock left by a process that died is taken over at once; one held longer than this belongs to
// a process that is stuck, and the start goes on without the lock rather than stay on its progress screen.
inline constexpr std::chrono::milliseconds lockWait{10'000};

// Microseconds since 1970-01-01 UTC.
using Clock = std::function<std::int64_t()>;
std::int64_t systemClockMicros();

// The 20 bytes hashed on one attempt: clock, salt and attempt counter, all big-endian.
QByteArray derivationMessage(std::int64_t micros, std::uint32_t salt, std::uint64_t attempt);
// The first 8 digest bytes of the message, most significant first.
std::uint64_t candidate(const QByteArray& message);
// The ID for an accepted candidate, or nullopt when it falls in the biased top of the range.
std::optional<QString> reduce(std::uint64_t v);

bool isValid(const QString& id);
QString displayForm(const QString& id);

} // namespace uuid

// A fresh installation ID: a keyed hash of the clock, reduced to 16 digits without bias.
QString generateUuid16(std::uint32_t salt, const uuid::Clock& clock = uuid::systemClockMicros);

// Makes sure the store holds a valid ID and returns the one this run uses. A missing or invalid ID is derived and
// written while the store's lock is held, after reading the store again, so processes starting together on one store
// all use the ID it keeps. Throws SettingsStoreError when the store cannot be used.
QCoro::Task<QString> ensureAppUuid16(std::shared_ptr<SettingsStore> store, uuid::Clock clock = uuid::systemClockMicros,
                                     std::chrono::milliseconds lockWait = uuid::lockWait);

} // namespace joyra
