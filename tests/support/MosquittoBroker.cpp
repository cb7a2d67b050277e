/*
 * Runs a mosquitto process for tests: it writes a configuration into a temporary folder, starts
 * the broker on a free loopback port and learns what happened from its log file. start() ends an
 * earlier broker, stores the options, makes the password file when there are logins, then repeats
 * startOnce() until the log shows the broker running. endpoint() and publish() work from the port
 * and options stored that way, so start() has to come first. The log queries read the file afresh
 * on each call, and it stays readable after stop() until the next start truncates it.
 */
#include "support/MosquittoBroker.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

namespace joyra::test {

namespace {

// The environment variable wins and is returned as given, without a check that the program exists.
// The sbin folders are searched separately because an ordinary user's PATH often leaves them out.
// An empty result means not found, which start() tests for the broker.
QString findProgram(const char* envName, const QString& name)
{
    const QString fromEnv = qEnvironmentVariable(envName);
    if (!fromEnv.isEmpty())
        return fromEnv;
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    return found;
}

// A port nobody listens on right now. Another process may take it before the broker does; start() then retries.
quint16 freeLoopbackPort()
{
    // Listening on port 0 lets the system choose. The number has to be read before close(), after
    // which serverPort() gives 0, and the probe has to be closed before the broker can bind the
    // port.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

const QRegularExpression& newClientLine()
{
    static const QRegularExpression re(QStringLiteral("New client connected from \\S+ as (.+) \\(([^)]*)\\)\\.$"));
    return re;
}

} // namespace

// The log path is built from _dir, so _dir must stay declared before _logPath in the class.
MosquittoBroker::MosquittoBroker() : _logPath(_dir.filePath(QStringLiteral("mosquitto.log")))
{
    // Both channels into the log file; a new start truncates it.
    _process.setProcessChannelMode(QProcess::MergedChannels);
    _process.setStandardOutputFile(_logPath);
}

// Ends the broker while its temporary folder still exists, as the members are destroyed only after
// this body.
MosquittoBroker::~MosquittoBroker()
{
    stop();
}

QString MosquittoBroker::brokerProgram()
{
    return findProgram("JOYRA_MOSQUITTO", QStringLiteral("mosquitto"));
}

QString MosquittoBroker::publishProgram()
{
    return findProgram("JOYRA_MOSQUITTO_PUB", QStringLiteral("mosquitto_pub"));
}

QString MosquittoBroker::passwordProgram()
{
    return findProgram("JOYRA_MOSQUITTO_PASSWD", QStringLiteral("mosquitto_passwd"));
}

BrokerEndpoint MosquittoBroker::endpoint() const
{
    BrokerEndpoint endpoint(QStringLiteral("127.0.0.1"), _port);
    if (_options.tls) {
        endpoint.tls.enabled = true;
        endpoint.tls.caFile = _options.tls->caFile;
    }
    return endpoint;
}

bool MosquittoBroker::writePasswordFile(const QList<Login>& logins)
{
    const QString path = _dir.filePath(QStringLiteral("passwords"));
    // A file left by an earlier start would keep its old logins, and would also stop the first
    // login here from getting -c. With two logins the calls are "-c -b path user password", then
    // "-b path user password"; a second -c would overwrite the first entry.
    QFile::remove(path);
    for (const Login& login : logins) {
        QProcess passwd;
        passwd.setProcessChannelMode(QProcess::MergedChannels);
        // -c makes the file, which the first login does.
        QStringList args{QStringLiteral("-b")};
        if (!QFile::exists(path))
            args.prepend(QStringLiteral("-c"));
        args << path << login.user << login.password;
        passwd.start(passwordProgram(), args);
        if (!passwd.waitForFinished(10000) || passwd.exitStatus() != QProcess::NormalExit || passwd.exitCode() != 0) {
            _error = QStringLiteral("mosquitto_passwd failed: %1 %2")
                         .arg(passwd.errorString(), QString::fromUtf8(passwd.readAll()));
            return false;
        }
    }
    return true;
}

bool MosquittoBroker::start()
{
    return start(Options{});
}

bool MosquittoBroker::start(const Options& options)
{
    // The old broker has to be gone before its configuration, password file and log are replaced.
    stop();
    if (!_dir.isValid()) {
        _error = QStringLiteral("no temporary folder for the broker configuration");
        return false;
    }
    if (brokerProgram().isEmpty()) {
        _error = QStringLiteral("mosquitto not found");
        return false;
    }
    // Kept for endpoint() and publish(), which need the CA file and the first login of the running
    // broker.
    _options = options;
    if (!options.logins.isEmpty() && !writePasswordFile(options.logins))
        return false;
    // Each try picks a new port, which gets past one that was taken between the probe and the
    // broker's bind. After five failures _error describes the last try. A missing program or a
    // failed password file returns earlier, since another port would not help.
    for (int tries = 0; tries < 5; ++tries) {
        if (startOnce(options))
            return true;
    }
    return false;
}

bool MosquittoBroker::startOnce(const Options& options)
{
    _port = freeLoopbackPort();
    if (_port == 0) {
        _error = QStringLiteral("no free loopback port");
        return false;
    }
    QStringList config{
        // Started as root (a CI container), the broker would drop to a "mosquitto" user that cannot read the key and
        // password files in this process's private folders; the line means nothing to a broker started by anyone else.
        QStringLiteral("user root"),           QStringLiteral("listener %1 127.0.0.1").arg(_port),
        QStringLiteral("persistence false"),   QStringLiteral("log_dest stderr"),
        QStringLiteral("log_timestamp false"), QStringLiteral("max_packet_size %1").arg(maxPacketBytes),
    };
    if (options.tls) {
        // mosquitto applies these settings to the listener named before them, so they have to
        // follow the listener line.
        config << QStringLiteral("cafile ") + options.tls->caFile << QStringLiteral("certfile ") + options.tls->certFile
               << QStringLiteral("keyfile ") + options.tls->keyFile
               << QStringLiteral("require_certificate %1")
                      .arg(options.tls->requireCertificate ? QStringLiteral("true") : QStringLiteral("false"));
    }
    if (options.logins.isEmpty()) {
        config << QStringLiteral("allow_anonymous true");
    } else {
        config << QStringLiteral("allow_anonymous false")
               << QStringLiteral("password_file ") + _dir.filePath(QStringLiteral("passwords"));
    }
    // Added last, so further lines for the listener, too, still apply to the one above unless they
    // open another.
    config += options.extraConfig;
    const QString configPath = _dir.filePath(QStringLiteral("mosquitto.conf"));
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        _error = file.errorString();
        return false;
    }
    file.write(config.join(QLatin1Char('\n')).toUtf8() + '\n');
    file.close();

    QStringList args{QStringLiteral("-c"), configPath};
    if (options.verbose)
        args << QStringLiteral("-v");
    _process.start(brokerProgram(), args);
    if (!_process.waitForStarted(5000)) {
        _error = _process.errorString();
        return false;
    }
    // The "running" line comes after every listener is open; a port taken meanwhile ends the process before it.
    static const QRegularExpression running(QStringLiteral("mosquitto version \\S+ running"));
    // The wait also ends when the process exits, so a broker that fails at once does not cost the
    // full 10 seconds. The log was truncated by this start, so a "running" line from an earlier
    // broker cannot match.
    const bool ready = QTest::qWaitFor(
        [&] { return running.match(QString::fromUtf8(log())).hasMatch() || _process.state() == QProcess::NotRunning; },
        10000);
    // Either condition may have ended the wait, so the process state decides whether it was a
    // success.
    if (ready && _process.state() == QProcess::Running) {
        _error.clear();
        return true;
    }
    // Ends a broker that is alive but did not report in time, so that the next try finds _process
    // free; for one that has already exited this does nothing.
    stop();
    _error = QStringLiteral("mosquitto did not start: ") + QString::fromUtf8(log());
    return false;
}

// Asks the broker to end and kills it if it has not done so within 5 seconds. Does nothing when no
// process is running, so repeated calls are harmless. Port, options and log file are left as they
// are.
void MosquittoBroker::stop()
{
    if (_process.state() != QProcess::NotRunning) {
        _process.terminate();
        if (!_process.waitForFinished(5000)) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }
}

bool MosquittoBroker::isRunning() const
{
    return _process.state() == QProcess::Running;
}

QByteArray MosquittoBroker::log() const
{
    QFile file(_logPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList MosquittoBroker::logLines()
{
    return QString::fromUtf8(log()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool MosquittoBroker::logContains(const QString& text)
{
    return QString::fromUtf8(log()).contains(text);
}

QStringList MosquittoBroker::connectedClientIds()
{
    QStringList ids;
    for (const QString& line : logLines()) {
        const auto match = newClientLine().match(line);
        if (match.hasMatch())
            ids << match.captured(1);
    }
    return ids;
}

// The first matching line wins: a client that connected twice is reported with the details of its
// first connection, while connectedClientIds() lists it twice.
QString MosquittoBroker::connectionDetails(const QString& clientId)
{
    for (const QString& line : logLines()) {
        const auto match = newClientLine().match(line);
        if (match.hasMatch() && match.captured(1) == clientId)
            return match.captured(2);
    }
    return {};
}

bool MosquittoBroker::publish(const QString& topic, const QByteArray& payload, bool retain)
{
    QProcess pub;
    // At QoS 1 the client waits for the broker's acknowledgement before it exits, so a true result
    // means the broker has taken the message and a test may rely on that order.
    QStringList args{QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                     QStringLiteral("-p"), QString::number(_port),
                     QStringLiteral("-V"), QStringLiteral("mqttv31"),
                     QStringLiteral("-q"), QStringLiteral("1"),
                     QStringLiteral("-t"), topic};
    if (_options.tls)
        args << QStringLiteral("--cafile") << _options.tls->caFile;
    if (!_options.logins.isEmpty())
        args << QStringLiteral("-u") << _options.logins.first().user << QStringLiteral("-P")
             << _options.logins.first().password;
    // An empty payload cannot come through standard input; it is what clears a retained message.
    args << (payload.isEmpty() ? QStringLiteral("-n") : QStringLiteral("-s"));
    if (retain)
        args << QStringLiteral("-r");
    pub.start(publishProgram(), args);
    if (!pub.waitForStarted(5000))
        return false;
    pub.write(payload);
    // With -s the client reads a single message up to the end of its input, so it would wait
    // without this.
    pub.closeWriteChannel();
    return pub.waitForFinished(10000) && pub.exitStatus() == QProcess::NormalExit && pub.exitCode() == 0;
}

} // namespace joyra::test
