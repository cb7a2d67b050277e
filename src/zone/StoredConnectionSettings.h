#pragma once

#include "zone/ConnectionSettings.h"
#include "zone/CredentialStore.h"

#include <memory>

namespace joyra {

class SettingsStore;

// The connection settings in the settings store under "connection/", the password in the credential store under an
// account named after the user and the broker, so a password never goes to a broker it was not kept for.
class StoredConnectionSettings : public ConnectionSettingsStore
{
public:
    static inline const QString hostKey = QStringLiteral("connection/host");
    static inline const QString portKey = QStringLiteral("connection/port");
    static inline const QString tlsKey = QStringLiteral("connection/tls");
    static inline const QString caFileKey = QStringLiteral("connection/ca_file");
    static inline const QString certFileKey = QStringLiteral("connection/cert_file");
    static inline const QString keyFileKey = QStringLiteral("connection/key_file");
    static inline const QString verifyServerNameKey = QStringLiteral("connection/verify_server_name");
    static inline const QString userKey = QStringLiteral("connection/user");
    static inline const QString allowPlainPasswordKey = QStringLiteral("connection/allow_plain_password");
    // "3.1" or "3.1.1"; absent means 3.1.
    static inline const QString protocolKey = QStringLiteral("connection/mqtt");

    StoredConnectionSettings(std::shared_ptr<SettingsStore> settings, std::shared_ptr<CredentialStore> credentials);

    // Everything but the password, read at once. A stored value that cannot be meant is left out with a console
    // line. Throws SettingsStoreError when the store cannot be read.
    BrokerEndpoint readSettings();
    // The password kept for the endpoint's user on its broker; nothing without a user.
    QCoro::Task<CredentialRead> readPassword(const BrokerEndpoint& endpoint);
    // "user@host:port": a password is found again only for the same user on the same broker.
    static QString account(const BrokerEndpoint& endpoint);

    QCoro::Task<StoredConnection> load() override;
    QCoro::Task<QString> save(BrokerEndpoint settings) override;

private:
    std::shared_ptr<SettingsStore> _settings;
    std::shared_ptr<CredentialStore> _credentials;
};

} // namespace joyra
