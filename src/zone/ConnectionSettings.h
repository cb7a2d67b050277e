#pragma once

#include "core/BrokerEndpoint.h"

#include <QCoroTask>
#include <QString>

namespace joyra {

// What load() found: the settings, and what could not be read (the password when the credential store could not be
// asked, say), for the console. The settings are usable either way.
struct StoredConnection
{
    BrokerEndpoint endpoint;
    QString problem;
};

// Where the broker settings are kept between runs: host, port, TLS and user name in the settings store beside the
// serial and the installation ID (whose keys stay as they are), the password in the platform's credential store.
class ConnectionSettingsStore
{
public:
    virtual ~ConnectionSettingsStore() = default;
    // The stored settings with the password; the compiled-in broker over plain TCP where nothing was ever stored.
    virtual QCoro::Task<StoredConnection> load() = 0;
    // Keeps the settings and the password (an empty password removes the one kept). An empty text on success,
    // otherwise why not, for the console; nothing of the password is in it.
    virtual QCoro::Task<QString> save(BrokerEndpoint settings) = 0;
};

} // namespace joyra
