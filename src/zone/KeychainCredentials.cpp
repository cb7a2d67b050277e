#include "zone/KeychainCredentials.h"

#include <QCoroSignal>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <memory>

namespace joyra {

namespace {

struct JobEnd
{
    // Empty when the job succeeded, or found nothing where `notFoundIsSuccess` allows that.
    QString problem;
    bool notFound = false;
    QString text;
};

// Runs the job and waits for its end without blocking the loop. The job is started from the loop, after the wait
// has begun, so an answer given at once is not missed.
QCoro::Task<JobEnd> run(std::unique_ptr<QKeychain::Job> job, std::chrono::milliseconds limit, bool notFoundIsSuccess)
{
    job->setAutoDelete(false);
    // The fallback writes the secret into a plain file; a store that cannot be reached is reported instead.
    job->setInsecureFallback(false);
    QTimer::singleShot(0, job.get(), &QKeychain::Job::start);
    const auto finished = co_await qCoro(job.get(), &QKeychain::Job::finished, limit);
    if (!finished) {
        // The store may still answer, into the job: it goes away by itself once it has.
        job->setAutoDelete(true);
        job.release();
        JobEnd silent;
        silent.problem = QStringLiteral("the credential store did not answer within %1 s").arg(limit.count() / 1000.0);
        co_return silent;
    }
    JobEnd end;
    end.notFound = job->error() == QKeychain::EntryNotFound;
    if (job->error() != QKeychain::NoError && !(notFoundIsSuccess && end.notFound))
        end.problem = QStringLiteral("the credential store cannot be used (%1)").arg(job->errorString());
    if (const auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job.get()); read && end.problem.isEmpty())
        end.text = read->textData();
    co_return end;
}

} // namespace

KeychainCredentials::KeychainCredentials(std::chrono::milliseconds limit) : _limit(limit)
{}

QCoro::Task<CredentialRead> KeychainCredentials::readPassword(QString account)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(serviceName);
    job->setKey(account);
    const JobEnd end = co_await run(std::move(job), _limit, true);
    if (!end.problem.isEmpty())
        co_return CredentialRead{std::nullopt, end.problem};
    if (end.notFound)
        co_return CredentialRead{};
    co_return CredentialRead{end.text, {}};
}

QCoro::Task<QString> KeychainCredentials::writePassword(QString account, QString password)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(serviceName);
    job->setKey(account);
    job->setTextData(password);
    co_return (co_await run(std::move(job), _limit, false)).problem;
}

QCoro::Task<QString> KeychainCredentials::deletePassword(QString account)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(serviceName);
    job->setKey(account);
    co_return (co_await run(std::move(job), _limit, true)).problem;
}

} // namespace joyra
