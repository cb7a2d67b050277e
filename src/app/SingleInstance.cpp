#include "app/SingleInstance.h"

#include <QCoroLocalSocket>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace joyra {

namespace {

const QByteArray raiseRequest = "raise\n";
// A request is one short line; anything longer is not one of ours.
constexpr qint64 maxRequest = 64;

// The same store reached through a link or a relative path is still the same store.
QString storeKey(const QString& storeFile)
{
    if (storeFile.isEmpty())
        return QStringLiteral("platform settings store");
    const QFileInfo info(storeFile);
    QString key = info.canonicalFilePath();
    if (key.isEmpty()) {
        // Not there yet: its folder may be.
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        key = folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + QLatin1Char('/') + info.fileName();
    }
#ifdef Q_OS_WIN
    key = key.toLower();
#endif
    return key;
}

} // namespace

SingleInstance::SingleInstance(const QString& storeFile, QObject* parent)
    : QObject(parent), _serverName(serverNameFor(storeFile))
{
    _lockPath = storeFile.isEmpty() ? QDir::temp().filePath(_serverName + QStringLiteral(".lock"))
                                    : QFileInfo(storeFile).absoluteFilePath() + QStringLiteral(".instance-lock");
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverNameFor(const QString& storeFile)
{
    const QByteArray hash = QCryptographicHash::hash(storeKey(storeFile).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("joyra-manager-") + QString::fromLatin1(hash.toHex().left(32));
}

SingleInstance::Claim SingleInstance::claim()
{
    // Beside the store first; a store whose folder takes no new files (a read-only installation) is locked in the
    // temporary folder under the store's name instead, which every copy finds the same way.
    const QStringList candidates{_lockPath, QDir::temp().filePath(_serverName + QStringLiteral(".lock"))};
    QStringList reasons;
    for (const QString& path : candidates) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        auto lock = std::make_unique<QLockFile>(path);
        // Only a lock whose process has ended is stale: a copy may run for days.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            _lock = std::move(lock);
            _lockPath = path;
            return Claim::First;
        }
        if (lock->error() == QLockFile::LockFailedError) {
            _lockPath = path;
            return Claim::Taken;
        }
        reasons << QStringLiteral("%1 cannot be made").arg(path);
    }
    _failure = reasons.join(QStringLiteral("; "));
    return Claim::Unavailable;
}

bool SingleInstance::listen()
{
    _server = new QLocalServer(this);
    // Only the same user may ask this copy for anything.
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours, so a server under this name belongs to a copy that has ended without closing it.
    QLocalServer::removeServer(_serverName);
    if (!_server->listen(_serverName)) {
        _failure = QStringLiteral("the local server %1 cannot listen: %2").arg(_serverName, _server->errorString());
        return false;
    }
    connect(_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = _server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > maxRequest)
                        socket->abort();
                    return;
                }
                const QByteArray line = socket->readLine(maxRequest);
                if (line == raiseRequest) {
                    const QString answer = _raise ? _raise() : QString();
                    socket->write(answer.toUtf8().replace('\n', ' ') + '\n');
                }
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

QCoro::Task<std::optional<QString>> SingleInstance::askRunningCopy(std::chrono::milliseconds wait)
{
    QElapsedTimer clock;
    clock.start();
    const auto left = [&] {
        return std::max(wait - std::chrono::milliseconds(clock.elapsed()), std::chrono::milliseconds(0));
    };
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(_serverName);
        if (socket.state() == QLocalSocket::ConnectingState)
            co_await qCoro(socket).waitForConnected(left());
        if (socket.state() == QLocalSocket::ConnectedState) {
            socket.write(raiseRequest);
            QByteArray answer;
            while (!answer.contains('\n') && socket.state() == QLocalSocket::ConnectedState && left().count() > 0) {
                if (socket.bytesAvailable() == 0)
                    co_await qCoro(socket).waitForReadyRead(left());
                answer += socket.read(maxRequest * 4);
            }
            answer += socket.readAll();
            if (const qsizetype end = answer.indexOf('\n'); end >= 0)
                co_return QString::fromUtf8(answer.left(end));
        }
        if (left().count() == 0)
            co_return std::nullopt;
        // The running copy takes its lock a moment before it listens.
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    }
}

} // namespace joyra
