#include "core/ConnectionOptions.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_WIN
// Qt's switch for reading a file's NTFS access list into its permission bits.
extern Q_CORE_EXPORT int qt_ntfs_permission_lookup;
#endif

namespace joyra {

namespace {

// Why the file named by an option cannot be used at start, or empty.
QString unusableFile(const QString& option, const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("%1 needs a file name.").arg(option);
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("%1: the file %2 does not exist.").arg(option, path);
    // A directory or a FIFO stops here; opening a FIFO to read it would wait for a writer.
    if (!info.isFile())
        return QStringLiteral("%1: %2 is not a regular file.").arg(option, path);
    if (!info.isReadable())
        return QStringLiteral("%1: the file %2 cannot be read.").arg(option, path);
    return {};
}

// An IPv6 address needs brackets in HOST:PORT, or its last group cannot be told from a port: "::1:1883" is an
// address of its own. Rather than guess, the refusal shows the forms the operator may have meant; empty when the value
// holds no unbracketed IPv6 address.
QString unbracketedIpv6(const QString& value)
{
    QString scheme;
    QString host = value;
    if (const qsizetype at = value.indexOf(QLatin1String("://")); at >= 0) {
        scheme = value.left(at + 3);
        host = value.mid(at + 3);
    }
    if (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    if (host.startsWith(QLatin1Char('[')) || host.count(QLatin1Char(':')) < 2)
        return {};
    QStringList forms;
    const qsizetype last = host.lastIndexOf(QLatin1Char(':'));
    const QString address = host.left(last);
    const QString port = host.mid(last + 1);
    const bool portLike = !port.isEmpty() && std::all_of(port.begin(), port.end(), [](QChar c) { return c.isDigit(); });
    if (portLike && address.count(QLatin1Char(':')) >= 2)
        forms << QStringLiteral("--broker %1[%2]:%3 for port %3 of %2").arg(scheme, address, port);
    forms << QStringLiteral("--broker %1[%2] for the address %2 itself").arg(scheme, host);
    return QStringLiteral("--broker \"%1\": an IPv6 address needs brackets; use %2.")
        .arg(value, forms.join(QStringLiteral(", or ")));
}

} // namespace

ConnectionOptions::ConnectionOptions(const QString& brokerHelp)
    : _broker(QStringLiteral("broker"), brokerHelp, QStringLiteral("[mqtts://]HOST[:PORT]")),
      _caFile(QStringLiteral("ca-file"),
              QStringLiteral("CA certificates (PEM) the broker's certificate must chain to, instead of the system's."),
              QStringLiteral("FILE")),
      _cert(QStringLiteral("cert"), QStringLiteral("Client certificate (PEM) for the broker; needs --key."),
            QStringLiteral("FILE")),
      _key(QStringLiteral("key"), QStringLiteral("Key (PEM) of the client certificate; needs --cert."),
           QStringLiteral("FILE")),
      _user(QStringLiteral("user"), QStringLiteral("User name to log in to the broker with."), QStringLiteral("NAME")),
      _passwordFile(QStringLiteral("password-file"),
                    QStringLiteral("Read the broker password from the first line of this file, which only its owner "
                                   "may read. Needs a TLS broker."),
                    QStringLiteral("FILE")),
      _protocol(QStringLiteral("mqtt"),
                QStringLiteral("MQTT protocol to speak: 3.1 (the default) or 3.1.1, for brokers that do not take 3.1."),
                QStringLiteral("3.1|3.1.1"))
{}

void ConnectionOptions::addTo(QCommandLineParser& parser) const
{
    parser.addOptions({_broker, _caFile, _cert, _key, _user, _passwordFile, _protocol});
}

QString ConnectionOptions::read(const QCommandLineParser& parser, ConnectionOverrides& overrides) const
{
    if (parser.isSet(_broker)) {
        const QString value = parser.value(_broker);
        if (const QString bare = unbracketedIpv6(value); !bare.isEmpty())
            return bare;
        const auto endpoint = BrokerEndpoint::parseUrl(value);
        if (!endpoint)
            return QStringLiteral("malformed --broker value \"%1\": expected HOST, HOST:PORT, mqtt://HOST[:PORT] or "
                                  "mqtts://HOST[:PORT] with a port from 1 to 65535.")
                .arg(value);
        overrides.broker = *endpoint;
    }
    if (parser.isSet(_caFile)) {
        const QString path = parser.value(_caFile);
        if (const QString problem = unusableFile(QStringLiteral("--ca-file"), path); !problem.isEmpty())
            return problem;
        overrides.caFile = path;
    }
    if (parser.isSet(_cert) != parser.isSet(_key))
        return QStringLiteral("--cert and --key go together: give both or neither.");
    if (parser.isSet(_cert)) {
        for (const auto& [option, name] :
             {std::pair{&_cert, QStringLiteral("--cert")}, {&_key, QStringLiteral("--key")}}) {
            if (const QString problem = unusableFile(name, parser.value(*option)); !problem.isEmpty())
                return problem;
        }
        overrides.certFile = parser.value(_cert);
        overrides.keyFile = parser.value(_key);
    }
    if (parser.isSet(_user)) {
        overrides.user = parser.value(_user);
        if (overrides.user->isEmpty())
            return QStringLiteral("--user needs a name.");
    }
    if (parser.isSet(_passwordFile)) {
        if (!parser.isSet(_user))
            return QStringLiteral("--password-file needs --user.");
        const PasswordFile file = readPasswordFile(parser.value(_passwordFile));
        if (!file.problem.isEmpty())
            return file.problem;
        overrides.password = file.password;
    }
    if (parser.isSet(_protocol)) {
        const QString value = parser.value(_protocol);
        overrides.protocol = parseProtocolName(value);
        if (!overrides.protocol)
            return QStringLiteral("--mqtt: \"%1\" is not a protocol version this program speaks; use 3.1 or 3.1.1.")
                .arg(value);
    }
    if (overrides.broker) {
        if (const QString problem = overrides.refusal(overrides.applyTo(BrokerEndpoint::defaultEndpoint()));
            !problem.isEmpty())
            return problem;
    }
    return {};
}

ConnectionOptions::PasswordFile ConnectionOptions::readPasswordFile(const QString& path)
{
    const QString option = QStringLiteral("--password-file");
    if (const QString problem = unusableFile(option, path); !problem.isEmpty())
        return {{}, problem};
#ifdef Q_OS_WIN
    // On Windows the permission bits Qt reports come from the read-only attribute alone unless it is asked to read
    // the file's access list; with it, a file that the Users or Everyone group may read shows group or other bits.
    ++qt_ntfs_permission_lookup;
#endif
    const QFileDevice::Permissions permissions = QFileInfo(path).permissions();
#ifdef Q_OS_WIN
    // Put back at once: the switch holds for the whole process, and other permission queries would
    // read access lists too.
    --qt_ntfs_permission_lookup;
#endif
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
    // One group or other bit is enough: 0640 is refused for its group read bit, while 0600 and
    // 0400 pass.
    if (permissions & others)
        return {{},
                QStringLiteral("%1: %2 may be read or changed by others than its owner; allow its owner alone (chmod "
                               "600 %2).")
                    .arg(option, path)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("%1: the file %2 cannot be read (%3).").arg(option, path, file.errorString())};
    QByteArray line = file.readLine(64 * 1024);
    if (line.endsWith('\n'))
        line.chop(1);
    // Comes after the "\n" is gone, so that "secret\r\n" loses both. Blanks are kept, as they may
    // belong to the password.
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return {{}, QStringLiteral("%1: the first line of %2 is empty.").arg(option, path)};
    return {QString::fromUtf8(line), {}};
}

BrokerEndpoint ConnectionOverrides::applyTo(const BrokerEndpoint& stored) const
{
    BrokerEndpoint endpoint = stored;
    if (broker && !broker->sameBroker(stored)) {
        endpoint = BrokerEndpoint{broker->host, broker->port};
        endpoint.tls.enabled = broker->tls.enabled;
    }
    if (user && *user != endpoint.user) {
        endpoint.user = *user;
        endpoint.password.clear();
    }
    if (password)
        endpoint.password = *password;
    if (caFile)
        endpoint.tls.caFile = *caFile;
    if (certFile)
        endpoint.tls.certFile = *certFile;
    if (keyFile)
        endpoint.tls.keyFile = *keyFile;
    // The operator's agreement to a plain password was given in the dialog, for the password kept there.
    if (password)
        endpoint.allowPlainPassword = false;
    if (protocol)
        endpoint.protocol = *protocol;
    return endpoint;
}

// Runs the options through applyTo() and compares, so both follow the same rules: --user with the
// stored name still gives true, another broker or user gives false. Whether stored.password is
// filled plays no part.
bool ConnectionOverrides::keepsStoredPassword(const BrokerEndpoint& stored) const
{
    if (password || !stored.hasLogin())
        return false;
    const BrokerEndpoint effective = applyTo(stored);
    return effective.sameBroker(stored) && effective.user == stored.user;
}

QString ConnectionOverrides::refusal(const BrokerEndpoint& effective) const
{
    if (effective.tls.enabled)
        return {};
    // Concerns the password from the command line; a stored one is judged by
    // passwordWouldGoInClear(), which takes the operator's agreement into account.
    if (password)
        return QStringLiteral("--password-file: the password would cross the plain connection to %1 readable; use "
                              "--broker mqtts://HOST[:PORT].")
            .arg(effective.toString());
    // certFile stands for the key as well, since read() sets the two together.
    if (caFile || certFile)
        return QStringLiteral("--ca-file, --cert and --key are for a TLS connection, and the one to %1 is plain; use "
                              "--broker mqtts://HOST[:PORT].")
            .arg(effective.toString());
    return {};
}

} // namespace joyra
