#include "zone/InstallationId.h"

#include "JoyraConfig.h"

#include "core/SettingsStore.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QLockFile>
#include <QMessageAuthenticationCode>
#include <QtEndian>

#include <chrono>

namespace joyra {

namespace uuid {

std::int64_t systemClockMicros()
{
    // QDateTime has millisecond resolution; std::chrono's system clock gives the microseconds the derivation wants.
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QByteArray derivationMessage(std::int64_t micros, std::uint32_t salt, std::uint64_t attempt)
{
    QByteArray message(20, '\0');
    auto* bytes = reinterpret_cast<uchar*>(message.data());
    qToBigEndian(static_cast<std::uint64_t>(micros), bytes);
    qToBigEndian(salt, bytes + 8);
    qToBigEndian(attempt, bytes + 12);
    return message;
}

std::uint64_t candidate(const QByteArray& message)
{
    const QByteArray digest =
        QMessageAuthenticationCode::hash(message, config::uuidDerivationKey(), QCryptographicHash::Sha256);
    return qFromBigEndian<std::uint64_t>(reinterpret_cast<const uchar*>(digest.constData()));
}

std::optional<QString> reduce(std::uint64_t v)
{
    if (v >= limit)
        return std::nullopt;
    return QStringLiteral("%1").arg(v % space, 16, 10, QLatin1Char('0'));
}

bool isValid(const QString& id)
{
    if (id.size() != 16)
        return false;
    for (const QChar c : id) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString displayForm(const QString& id)
{
    QString out;
    out.reserve(id.size() + id.size() / 4);
    for (qsizetype i = 0; i < id.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            out += QLatin1Char('-');
        out += id.at(i);
    }
    return out;
}

} // namespace uuid

QString generateUuid16(std::uint32_t salt, const uuid::Clock& clock)
{
    for (std::uint64_t attempt = 1;; ++attempt) {
        if (auto id = uuid::reduce(uuid::candidate(uuid::derivationMessage(clock(), salt, attempt))))
            return *id;
    }
}

QCoro::Task<QString> ensureAppUuid16(std::shared_ptr<SettingsStore> store, uuid::Clock clock,
                                     std::chrono::milliseconds lockWait)
{
    const std::optional<QString> stored = store->read(SettingsStore::appUuid16Key);
    if (stored && uuid::isValid(*stored))
        co_return *stored;

    std::unique_ptr<QLockFile> lock;
    if (const QString lockPath = store->lockFilePath(); !lockPath.isEmpty()) {
        lock = std::make_unique<QLockFile>(lockPath);
        const QDeadlineTimer deadline(lockWait);
        while (!lock->tryLock(0)) {
            // A lock that cannot be made at all (a folder that takes no new files) shuts nobody out: such a store
            // cannot be written either.
            if (lock->error() != QLockFile::LockFailedError || deadline.hasExpired()) {
                lock.reset();
                break;
            }
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        }
    }
    // Another start may have written its ID while this one waited for the lock; that is the one to use.
    const std::optional<QString> current = lock ? store->read(SettingsStore::appUuid16Key) : stored;
    if (current && uuid::isValid(*current))
        co_return *current;
    const QString id = generateUuid16(uuid::appSalt, clock);
    // A store that does not keep the ID still leaves it to this run; the next start derives anew.
    store->write(SettingsStore::appUuid16Key, id);
    co_return id;
}

} // namespace joyra
