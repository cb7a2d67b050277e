#include "app/SingleInstance.h"

#include "core/StoreIdentity.h"

#include <QCoroLocalSocket>
#include <QCoroTimer>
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

} // namespace

namespace {

QString instanceLockPath(const QString& identity)
{
    return storeLockPath(identity, QStringLiteral(".instance-lock"));
}

} // namespace

SingleInstance::SingleInstance(const QStringList& storeIdentities, QObject* parent)
    : QObject(parent), _identities(storeIdentities), _serverName(storeServerName(storeIdentities.value(0))),
      _lockPath(instanceLockPath(storeIdentities.value(0)))
{}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim()
{
    // In the temporary folder under each of the store's identities, never beside the store: a link to the store, or
    // a store in a folder that takes no new files, must find the same lock.
    for (const QString& identity : std::as_const(_identities)) {
        const QString path = instanceLockPath(identity);
        QDir().mkpath(QFileInfo(path).absolutePath());
        auto lock = std::make_unique<QLockFile>(path);
        // Only a lock whose process has ended is stale: a copy may run for days.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            _locks.push_back(std::move(lock));
            continue;
        }
        _locks.clear();
        _lockPath = path;
        if (lock->error() == QLockFile::LockFailedError) {
            _serverName = storeServerName(identity);
            return Claim::Taken;
        }
        _failure = QStringLiteral("%1 cannot be made").arg(path);
        return Claim::Unavailable;
    }
    return Claim::First;
}

bool SingleInstance::listen()
{
    for (const QString& identity : std::as_const(_identities)) {
        const QString name = storeServerName(identity);
        // The lock is ours, so a server under this name should belong to a copy that has ended without closing it.
        // One that still answers is another copy that got past the lock (a temporary folder it does not share): its
        // socket is its only way to hear later starts, so it stays.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.state() != QLocalSocket::UnconnectedState) {
            probe.abort();
            _failure = QStringLiteral("another copy already answers as %1").arg(name);
            return false;
        }
        QLocalServer::removeServer(name);
        auto* server = new QLocalServer(this);
        // Only the same user may ask this copy for anything.
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server->listen(name)) {
            _failure = QStringLiteral("the local server %1 cannot listen: %2").arg(name, server->errorString());
            return false;
        }
        connect(server, &QLocalServer::newConnection, this, [this, server] {
            while (QLocalSocket* socket = server->nextPendingConnection())
                answer(socket);
        });
    }
    return true;
}

void SingleInstance::answer(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > maxRequest)
                socket->abort();
            return;
        }
        const QByteArray line = socket->readLine(maxRequest);
        if (line == raiseRequest) {
            const QString text = _raise ? _raise() : QString();
            socket->write(text.toUtf8().replace('\n', ' ') + '\n');
        }
        socket->disconnectFromServer();
    });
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
