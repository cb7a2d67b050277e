#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace joyra {

class SettingsStore;

namespace uuid {

inline constexpr std::uint32_t appSalt = 0x5E17C0D2u;
inline constexpr std::uint64_t space = 10'000'000'000'000'000ull;
// The largest multiple of 10^16 not above 2^64: 1844 × 10^16.
inline constexpr std::uint64_t limit = (UINT64_MAX / space) * space;
static_assert(limit == 18'440'000'000'000'000'000ull);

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

// Makes sure the store holds a valid ID and returns it. Throws SettingsStoreError when the store cannot be used.
QString ensureAppUuid16(SettingsStore& store, const uuid::Clock& clock = uuid::systemClockMicros);

} // namespace joyra
