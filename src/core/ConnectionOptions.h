#pragma once

#include "core/BrokerEndpoint.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>

#include <optional>

class QCommandLineParser;

namespace joyra {

// What the connection options of a command line say, each absent when not given. They override the stored
// connection settings for one run.
struct ConnectionOverrides
{
    // Host, port and whether TLS is on.
    std::optional<BrokerEndpoint> broker;
    std::optional<QString> caFile;
    // Both or neither.
    std::optional<QString> certFile;
    std::optional<QString> keyFile;
    std::optional<QString> user;
    // The first line of --password-file. Held in memory only.
    std::optional<QString> password;
    std::optional<MqttProtocol> protocol;

    // The settings for this run: the stored ones with the options laid over them. The stored TLS files and login
    // belong to the stored broker, so another broker named here starts from none; likewise a stored password is
    // dropped for another user.
    BrokerEndpoint applyTo(const BrokerEndpoint& stored) const;
    // Whether the stored password is still wanted once the options are applied: the stored user on the stored broker,
    // with no password given here.
    bool keepsStoredPassword(const BrokerEndpoint& stored) const;
    // Why the settings for this run cannot be used, or empty: a password given here would cross a plain connection
    // (nobody can agree to that on a command line), or TLS files were given for a plain connection.
    QString refusal(const BrokerEndpoint& effective) const;
};

// The options --broker, --ca-file, --cert, --key, --user, --password-file and --mqtt, shared by the application and
// the zone simulator.
class ConnectionOptions
{
public:
    explicit ConnectionOptions(const QString& brokerHelp);

    void addTo(QCommandLineParser& parser) const;
    // Reads the options that were given. Files must exist; the password file must be readable by its owner alone.
    // An empty text when all is well, otherwise what is wrong, for the operator (never anything of a password).
    QString read(const QCommandLineParser& parser, ConnectionOverrides& overrides) const;

    // The first line of a password file without its line end, or why it cannot be used. Refused unless only its
    // owner may read it.
    struct PasswordFile
    {
        QString password;
        QString problem;
    };
    static PasswordFile readPasswordFile(const QString& path);

private:
    QCommandLineOption _broker;
    QCommandLineOption _caFile;
    QCommandLineOption _cert;
    QCommandLineOption _key;
    QCommandLineOption _user;
    QCommandLineOption _passwordFile;
    QCommandLineOption _protocol;
};

} // namespace joyra
