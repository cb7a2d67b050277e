#pragma once

#include "core/BrokerEndpoint.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace joyra::test {

// A real mosquitto broker on a free loopback port, for the lifetime of the object. The broker's log is captured
// (verbose by default, so every packet it handles shows up) and can be searched by the test. It goes to a file in the
// broker's temporary folder, not into this process: a long soak would otherwise count the log as its own memory.
class MosquittoBroker
{
public:
    // The listener speaks TLS with these PEM files (CertificateKit makes them) instead of plain MQTT.
    struct TlsListener
    {
        QString caFile;
        QString certFile;
        QString keyFile;
        // Clients must present a certificate signed by caFile.
        bool requireCertificate = false;
    };
    struct Login
    {
        QString user;
        QString password;
    };
    struct Options
    {
        bool verbose = true;
        // Further lines for the broker's configuration file.
        QStringList extraConfig;
        std::optional<TlsListener> tls;
        // When given, the broker takes only these logins (a password file made with mosquitto_passwd) and no
        // anonymous client.
        QList<Login> logins;
    };

    // The largest packet the broker takes, as scripts/demo sets it too: a few MiB above the largest reply a test
    // sends (1 MiB), far below what would hurt the application, which holds each message whole in memory.
    static constexpr int maxPacketBytes = 4 * 1024 * 1024;

    MosquittoBroker();
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    // Starts the broker and waits until it listens. False with errorString() when it cannot be started.
    bool start();
    bool start(const Options& options);
    void stop();
    bool isRunning() const;
    QString errorString() const { return _error; }

    quint16 port() const { return _port; }
    // 127.0.0.1 on the port; with a TLS listener, TLS on and its CA file to check the server by. No login.
    BrokerEndpoint endpoint() const;

    // Everything the broker has logged so far, one entry per line.
    QStringList logLines();
    bool logContains(const QString& text);
    // The client identifiers of "New client connected ... as <id> (p<protocol>, c<clean>, k<keepalive>)." lines,
    // in order, and the parenthesised part for one identifier (e.g. "p1, c1, k20"), empty when it never connected.
    QStringList connectedClientIds();
    QString connectionDetails(const QString& clientId);

    // Publishes with the mosquitto_pub client over MQTT 3.1 and waits for it to finish. The payload goes through
    // standard input, so any bytes travel unchanged; an empty retained one clears the topic's retained message. Over
    // the TLS listener with its CA file, and with the first login when there are logins.
    bool publish(const QString& topic, const QByteArray& payload, bool retain = false);

    // The broker and client programs: JOYRA_MOSQUITTO / JOYRA_MOSQUITTO_PUB, else the PATH and the sbin folders.
    static QString brokerProgram();
    static QString publishProgram();
    static QString passwordProgram();

private:
    bool startOnce(const Options& options);
    bool writePasswordFile(const QList<Login>& logins);
    QByteArray log() const;

    QTemporaryDir _dir;
    QString _logPath;
    QProcess _process;
    quint16 _port = 0;
    QString _error;
    Options _options;
};

} // namespace joyra::test
