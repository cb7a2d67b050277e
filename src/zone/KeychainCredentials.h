#pragma once

#include "zone/CredentialStore.h"

#include <chrono>

namespace joyra {

// The platform's credential store through QtKeychain: the Secret Service on Linux, the Credential Manager on
// Windows. Never QtKeychain's fallback to a plain settings file.
class KeychainCredentials : public CredentialStore
{
public:
    static inline const QString serviceName = QStringLiteral("joyra-manager");

    // A store that has not answered within `limit` counts as one that cannot be asked; the run goes on without it.
    explicit KeychainCredentials(std::chrono::milliseconds limit = std::chrono::seconds(30));

    QCoro::Task<CredentialRead> readPassword(QString account) override;
    QCoro::Task<QString> writePassword(QString account, QString password) override;
    QCoro::Task<QString> deletePassword(QString account) override;

private:
    std::chrono::milliseconds _limit;
};

} // namespace joyra
