#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLocalSocket;
class QLockFile;

namespace joyra {

// One running copy per settings store. Two copies on one store would each derive an installation ID and present the
// same client identifier to the broker, knocking each other off; so the first copy holds a lock for each of the
// store's identities for its whole run and listens on a local socket under each, and a later start that finds one of
// them taken asks that copy to come to the front instead of running.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Claim
    {
        // This process holds the store: it runs, and answers later starts.
        First,
        // Another process holds the store.
        Taken,
        // No lock could be made anywhere; this process runs without the protection. failure() says why.
        Unavailable,
    };
    Q_ENUM(Claim)

    // storeIdentities: the store's storeIdentities(), however its file was named.
    explicit SingleInstance(const QStringList& storeIdentities, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the store's locks without waiting. A lock left by a process that has ended is taken over. Needs no
    // application object, so it can run before the window system is started.
    Claim claim();
    bool isHeld() const { return !_locks.empty(); }
    // First copy, once the application object exists: answers later starts from now on. False, with failure() set,
    // when the local server cannot listen, or when another copy already answers under the store's name (its socket
    // is left alone).
    bool listen();
    QString failure() const { return _failure; }
    // The name the running copy is asked under: the one whose lock was found taken.
    QString serverName() const { return _serverName; }
    // The lock that was found taken, or the first of this copy's own.
    QString lockPath() const { return _lockPath; }

    // First copy: runs for every later start that asks; returns the line to answer it with.
    void setRaiseHandler(std::function<QString()> handler) { _raise = std::move(handler); }

    // A later copy: asks the running one to come to the front and returns its answer, or nullopt when none came
    // within the wait (the running copy may still be starting, so connecting is tried again meanwhile).
    QCoro::Task<std::optional<QString>> askRunningCopy(std::chrono::milliseconds wait);

private:
    void answer(QLocalSocket* socket);

    QStringList _identities;
    QString _serverName;
    QString _lockPath;
    QString _failure;
    std::vector<std::unique_ptr<QLockFile>> _locks;
    std::function<QString()> _raise;
};

} // namespace joyra
