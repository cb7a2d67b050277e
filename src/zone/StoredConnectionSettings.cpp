#include "zone/StoredConnectionSettings.h"

#include "core/Console.h"
#include "core/SettingsStore.h"

#include <QHostAddress>

namespace joyra {

namespace {

// Writes exactly the spellings readFlag() accepts; the two must change together, or saved switches
// would read back as their defaults.
QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

void ignored(const QString& key, const QString& value, const QString& why)
{
    consoleLine(QStringLiteral("the stored %1 value \"%2\" is ignored: %3").arg(key, value, why));
}

// A stored switch; the default when it is absent or is neither "true" nor "false".
bool readFlag(SettingsStore& store, const QString& key, bool fallback)
{
    const auto value = store.read(key);
    if (!value)
        return fallback;
    // The match is exact: "True" or "1" is reported on the console and gives the fallback.
    if (*value == u"true")
        return true;
    if (*value == u"false")
        return false;
    ignored(key, *value, QStringLiteral("expected true or false"));
    return fallback;
}

// Absent and empty read the same, so save() can clear a text by writing an empty one.
QString readText(SettingsStore& store, const QString& key)
{
    return store.read(key).value_or(QString());
}

} // namespace

StoredConnectionSettings::StoredConnectionSettings(std::shared_ptr<SettingsStore> settings,
                                                   std::shared_ptr<CredentialStore> credentials)
    : _settings(std::move(settings)), _credentials(std::move(credentials))
{}

// Passwords are looked up by this exact text; with another format, those already kept would no
// longer be found.
QString StoredConnectionSettings::account(const BrokerEndpoint& endpoint)
{
    return endpoint.user + QLatin1Char('@') + endpoint.toString();
}

BrokerEndpoint StoredConnectionSettings::readSettings()
{
    SettingsStore& store = *_settings;
    BrokerEndpoint endpoint = BrokerEndpoint::defaultEndpoint();
    endpoint.tls.enabled = readFlag(store, tlsKey, false);
    endpoint.port = endpoint.tls.enabled ? BrokerEndpoint::tlsPort : BrokerEndpoint::plainPort;
    if (const auto host = store.read(hostKey)) {
        // A name or an address, without a port: a colon belongs only in an IPv6 address.
        const bool v6 = host->contains(QLatin1Char(':'));
        const auto parsed = BrokerEndpoint::parse(v6 ? QLatin1Char('[') + *host + QLatin1Char(']') : *host);
        if (parsed && parsed->host == *host && (!v6 || QHostAddress(*host).protocol() == QAbstractSocket::IPv6Protocol))
            endpoint.host = *host;
        else
            ignored(hostKey, *host, QStringLiteral("not a host name or address"));
    }
    if (const auto port = store.read(portKey)) {
        const auto parsed = BrokerEndpoint::parse(QStringLiteral("h:") + *port);
        if (parsed)
            endpoint.port = parsed->port;
        else
            ignored(portKey, *port, QStringLiteral("expected a port from 1 to 65535"));
    }
    endpoint.tls.caFile = readText(store, caFileKey);
    const QString cert = readText(store, certFileKey);
    const QString key = readText(store, keyFileKey);
    if (cert.isEmpty() != key.isEmpty()) {
        // One without the other cannot be offered to the server: neither is.
        ignored(cert.isEmpty() ? keyFileKey : certFileKey, cert.isEmpty() ? key : cert,
                QStringLiteral("a client certificate needs both a certificate and a key file"));
    } else {
        endpoint.tls.certFile = cert;
        endpoint.tls.keyFile = key;
    }
    endpoint.tls.verifyServerName = readFlag(store, verifyServerNameKey, true);
    endpoint.user = readText(store, userKey);
    endpoint.allowPlainPassword = readFlag(store, allowPlainPasswordKey, false);
    if (const auto protocol = store.read(protocolKey)) {
        if (const auto parsed = parseProtocolName(*protocol))
            endpoint.protocol = *parsed;
        else
            ignored(protocolKey, *protocol, QStringLiteral("expected 3.1 or 3.1.1"));
    }
    return endpoint;
}

QCoro::Task<CredentialRead> StoredConnectionSettings::readPassword(const BrokerEndpoint& endpoint)
{
    if (!endpoint.hasLogin())
        co_return CredentialRead{};
    co_return co_await _credentials->readPassword(account(endpoint));
}

QCoro::Task<StoredConnection> StoredConnectionSettings::load()
{
    StoredConnection stored;
    try {
        stored.endpoint = readSettings();
    } catch (const SettingsStoreError& error) {
        stored.endpoint = BrokerEndpoint::defaultEndpoint();
        stored.problem = QString::fromStdString(error.what());
        co_return stored;
    }
    const CredentialRead read = co_await readPassword(stored.endpoint);
    // No password and a failed read both leave it empty; only the failure sets a problem.
    stored.endpoint.password = read.password.value_or(QString());
    if (!read.problem.isEmpty())
        stored.problem = QStringLiteral("the password of %1 could not be read: %2; going on without it")
                             .arg(account(stored.endpoint), read.problem);
    co_return stored;
}

QCoro::Task<QString> StoredConnectionSettings::save(BrokerEndpoint settings)
{
    std::optional<BrokerEndpoint> before;
    try {
        // The account a password was kept under before, so one left behind by a change of user or broker goes too.
        before = readSettings();
        const QList<std::pair<QString, QString>> values{
            {hostKey, settings.host},
            {portKey, QString::number(settings.port)},
            {tlsKey, flag(settings.tls.enabled)},
            {caFileKey, settings.tls.caFile},
            {certFileKey, settings.tls.certFile},
            {keyFileKey, settings.tls.keyFile},
            {verifyServerNameKey, flag(settings.tls.verifyServerName)},
            {userKey, settings.user},
            {allowPlainPasswordKey, flag(settings.allowPlainPassword)},
            {protocolKey, protocolName(settings.protocol)},
        };
        for (const auto& [key, value] : values) {
            if (!_settings->write(key, value))
                co_return QStringLiteral("the settings store did not keep the connection settings");
        }
    } catch (const SettingsStoreError& error) {
        co_return QString::fromStdString(error.what());
    }

    QStringList problems;
    if (before && before->hasLogin() && account(*before) != account(settings)) {
        if (const QString problem = co_await _credentials->deletePassword(account(*before)); !problem.isEmpty())
            problems << QStringLiteral("the password of %1 was not removed: %2").arg(account(*before), problem);
    }
    if (settings.hasLogin()) {
        QString problem;
        if (settings.password.isEmpty())
            problem = co_await _credentials->deletePassword(account(settings));
        else
            problem = co_await _credentials->writePassword(account(settings), settings.password);
        if (!problem.isEmpty())
            problems << QStringLiteral("the password of %1 was not kept: %2").arg(account(settings), problem);
    }
    co_return problems.join(QStringLiteral("; "));
}

} // namespace joyra
