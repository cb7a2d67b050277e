#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

namespace joyra {

// What a read of the credential store found.
struct CredentialRead
{
    // Absent when nothing is kept for the account, or when the store could not be asked.
    std::optional<QString> password;
    // Why the store could not be asked, for the console; empty when it answered (with or without a password). Never
    // holds anything of a password.
    QString problem;
};

// Where broker passwords are kept between runs: the platform's credential store, never a file of ours. One password
// per account; an account names the user and the broker it logs in to.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;
    virtual QCoro::Task<CredentialRead> readPassword(QString account) = 0;
    // An empty text on success, otherwise why not (no secret in it).
    virtual QCoro::Task<QString> writePassword(QString account, QString password) = 0;
    // Removing a password that is not there succeeds.
    virtual QCoro::Task<QString> deletePassword(QString account) = 0;
};

// Keeps the passwords in memory for one run: for tests and for runs that must not reach the platform's store.
class MemoryCredentials : public CredentialStore
{
public:
    QCoro::Task<CredentialRead> readPassword(QString account) override;
    QCoro::Task<QString> writePassword(QString account, QString password) override;
    QCoro::Task<QString> deletePassword(QString account) override;

    const QHash<QString, QString>& passwords() const { return _passwords; }
    // Makes every later call fail with this reason, as a store that cannot be reached does; empty answers again.
    void setUnavailable(const QString& reason) { _unavailable = reason; }

private:
    QHash<QString, QString> _passwords;
    QString _unavailable;
};

} // namespace joyra
