#include "platform/linux/freedesktop/SecretServiceKeychain.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {

OSStatus statusOf(QKeychain::Error error) {
  switch (error) {
    case QKeychain::NoError: return KeychainStatus::success;
    case QKeychain::EntryNotFound: return KeychainStatus::itemNotFound;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied: return KeychainStatus::interactionNotAllowed;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented: return KeychainStatus::notAvailable;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::OtherError:
    default: return KeychainStatus::notAvailable;
  }
}

// Runs one job to its end or to the time bound. The job deletes itself.
template <typename Job>
OSStatus runBounded(Job* job, int timeoutMs) {
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  auto status = std::make_shared<std::optional<OSStatus>>();
  QEventLoop loop;
  QObject::connect(job, &QKeychain::Job::finished, &loop, [status, &loop](QKeychain::Job* j) {
    *status = statusOf(j->error());
    loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  job->start();
  if (!status->has_value()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!status->has_value()) {
    QObject::disconnect(job, nullptr, &loop, nullptr);
    return KeychainStatus::notAvailable;  // timed out: the service did not answer
  }
  return **status;
}

}  // namespace

OSStatus SecretServiceKeychain::add(const QString& service, const QString& account, const QByteArray& secret) {
  const auto existing = copyMatching(service, account);
  if (existing.status == KeychainStatus::success) return KeychainStatus::duplicateItem;
  if (existing.status != KeychainStatus::itemNotFound) return existing.status;
  auto* job = new QKeychain::WritePasswordJob(service);
  job->setKey(account);
  job->setBinaryData(secret);
  return runBounded(job, timeoutMs_);
}

KeychainReadResult SecretServiceKeychain::copyMatching(const QString& service, const QString& account) {
  auto* job = new QKeychain::ReadPasswordJob(service);
  job->setKey(account);
  auto data = std::make_shared<QByteArray>();
  QObject::connect(job, &QKeychain::Job::finished, job, [data](QKeychain::Job* j) {
    if (j->error() == QKeychain::NoError) *data = static_cast<QKeychain::ReadPasswordJob*>(j)->binaryData();
  });
  const OSStatus status = runBounded(job, timeoutMs_);
  return {status, status == KeychainStatus::success ? *data : QByteArray()};
}

OSStatus SecretServiceKeychain::remove(const QString& service, const QString& account) {
  auto* job = new QKeychain::DeletePasswordJob(service);
  job->setKey(account);
  return runBounded(job, timeoutMs_);
}
