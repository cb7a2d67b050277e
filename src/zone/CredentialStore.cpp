/*
 * Serves password reads, writes and deletes from a hash in memory; while _unavailable holds a
 * text, each call returns it before touching the hash.
 */
#include "zone/CredentialStore.h"

namespace joyra {

QCoro::Task<CredentialRead> MemoryCredentials::readPassword(QString account)
{
    if (!_unavailable.isEmpty())
        co_return CredentialRead{std::nullopt, _unavailable};
    const auto found = _passwords.constFind(account);
    if (found == _passwords.constEnd())
        co_return CredentialRead{};
    // A stored empty password still comes back as present, unlike an account without an entry.
    co_return CredentialRead{*found, {}};
}

QCoro::Task<QString> MemoryCredentials::writePassword(QString account, QString password)
{
    if (!_unavailable.isEmpty())
        co_return _unavailable;
    _passwords.insert(account, password);
    co_return QString();
}

QCoro::Task<QString> MemoryCredentials::deletePassword(QString account)
{
    if (!_unavailable.isEmpty())
        co_return _unavailable;
    _passwords.remove(account);
    co_return QString();
}

} // namespace joyra
