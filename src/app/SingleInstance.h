#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLockFile;

namespace joyra {

// One running copy per settings store. Two copies on one store would each derive an installation ID and present the
// same client identifier to the broker, knocking each other off; so the first copy holds a lock beside the store for
// its whole run and listens on a local socket named after the store, and a later start asks it to come to the front
// instead of running.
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

    // storeFile: the settings file, or empty for a platform store that is no file.
    explicit SingleInstance(const QString& storeFile, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the store's lock without waiting. A lock left by a process that has ended is taken over. Needs no
    // application object, so it can run before the window system is started.
    Claim claim();
    bool isHeld() const { return _lock != nullptr; }
    // First copy, once the application object exists: answers later starts from now on. False, with failure() set,
    // when the local server cannot listen.
    bool listen();
    QString failure() const { return _failure; }
    QString serverName() const { return _serverName; }
    QString lockPath() const { return _lockPath; }

    // First copy: runs for every later start that asks; returns the line to answer it with.
    void setRaiseHandler(std::function<QString()> handler) { _raise = std::move(handler); }

    // A later copy: asks the running one to come to the front and returns its answer, or nullopt when none came
    // within the wait (the running copy may still be starting, so connecting is tried again meanwhile).
    QCoro::Task<std::optional<QString>> askRunningCopy(std::chrono::milliseconds wait);

    // The name of the local server for a store, from its canonical path.
    static QString serverNameFor(const QString& storeFile);

private:
    QString _serverName;
    QString _lockPath;
    QString _failure;
    std::unique_ptr<QLockFile> _lock;
    QLocalServer* _server = nullptr;
    std::function<QString()> _raise;
};

} // namespace joyra
