#include "platform/linux/freedesktop/SecretServiceKeychain.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <memory>
#include <mutex>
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

// Runs one job to its end or to the time bound on a worker thread, which waits
// in its own loop; the calling thread only blocks, so none of its timers or
// posted work can run inside the call. The job deletes itself.
template <typename MakeJob>
OSStatus runOnWorker(MakeJob makeJob, int timeoutMs, QByteArray* data = nullptr) {
  struct Answer {
    std::mutex lock;
    std::optional<OSStatus> status;
    QByteArray data;
  };
  auto answer = std::make_shared<Answer>();
  QThread* thread = QThread::create([answer, makeJob, timeoutMs] {
    QEventLoop loop;
    QKeychain::Job* job = makeJob();
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, &loop, [answer, &loop](QKeychain::Job* j) {
      std::lock_guard<std::mutex> hold(answer->lock);
      answer->status = statusOf(j->error());
      if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j); read && j->error() == QKeychain::NoError)
        answer->data = read->binaryData();
      loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    loop.exec();
    QObject::disconnect(job, nullptr, &loop, nullptr);
  });
  thread->start();
  if (thread->wait(QDeadlineTimer(timeoutMs + 1000))) {
    delete thread;
  } else {
    // Its own bound ends it soon; it cleans up after itself then.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  }
  std::lock_guard<std::mutex> hold(answer->lock);
  if (!answer->status) return KeychainStatus::notAvailable;  // timed out: the service did not answer
  if (data) *data = answer->data;
  return *answer->status;
}

// Starts one job; `done` gets its status (and the job, while it exists) on this
// thread once it finishes, or notAvailable at the time bound, whichever is first.
void startAsync(QKeychain::Job* job, int timeoutMs, std::function<void(OSStatus, const QByteArray&)> done) {
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  auto answered = std::make_shared<bool>(false);
  QObject::connect(job, &QKeychain::Job::finished, job, [answered, done](QKeychain::Job* j) {
    if (*answered) return;
    *answered = true;
    QByteArray data;
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j); read && j->error() == QKeychain::NoError)
      data = read->binaryData();
    done(statusOf(j->error()), data);
  });
  QTimer::singleShot(timeoutMs, QCoreApplication::instance(), [answered, done] {
    if (*answered) return;
    *answered = true;
    done(KeychainStatus::notAvailable, {});
  });
  job->start();
}

// Writes the item over any with the same attributes (the replace flag).
void writeAsync(const QString& service, const QString& account, const QByteArray& secret, int timeoutMs,
                const Keychain::StatusAnswer& answer) {
  auto* job = new QKeychain::WritePasswordJob(service);
  job->setKey(account);
  job->setBinaryData(secret);
  startAsync(job, timeoutMs, [answer](OSStatus status, const QByteArray&) { answer(status); });
}

}  // namespace

OSStatus SecretServiceKeychain::add(const QString& service, const QString& account, const QByteArray& secret) {
  const auto existing = copyMatching(service, account);
  if (existing.status == KeychainStatus::success) return KeychainStatus::duplicateItem;
  if (existing.status != KeychainStatus::itemNotFound) return existing.status;
  return write(service, account, secret);
}

OSStatus SecretServiceKeychain::replace(const QString& service, const QString& account, const QByteArray& secret) {
  const auto existing = copyMatching(service, account);
  if (existing.status != KeychainStatus::success) return existing.status;
  return write(service, account, secret);
}

OSStatus SecretServiceKeychain::write(const QString& service, const QString& account, const QByteArray& secret) {
  return runOnWorker(
      [service, account, secret]() -> QKeychain::Job* {
        auto* job = new QKeychain::WritePasswordJob(service);
        job->setKey(account);
        job->setBinaryData(secret);
        return job;
      },
      timeoutMs_);
}

KeychainReadResult SecretServiceKeychain::copyMatching(const QString& service, const QString& account) {
  QByteArray data;
  const OSStatus status = runOnWorker(
      [service, account]() -> QKeychain::Job* {
        auto* job = new QKeychain::ReadPasswordJob(service);
        job->setKey(account);
        return job;
      },
      timeoutMs_, &data);
  return {status, status == KeychainStatus::success ? data : QByteArray()};
}

OSStatus SecretServiceKeychain::remove(const QString& service, const QString& account) {
  return runOnWorker(
      [service, account]() -> QKeychain::Job* {
        auto* job = new QKeychain::DeletePasswordJob(service);
        job->setKey(account);
        return job;
      },
      timeoutMs_);
}

void SecretServiceKeychain::copyMatchingAsync(const QString& service, const QString& account, ReadAnswer answer) {
  auto* job = new QKeychain::ReadPasswordJob(service);
  job->setKey(account);
  startAsync(job, timeoutMs_, [answer](OSStatus status, const QByteArray& data) {
    answer({status, status == KeychainStatus::success ? data : QByteArray()});
  });
}

void SecretServiceKeychain::addAsync(const QString& service, const QString& account, const QByteArray& secret,
                                     StatusAnswer answer) {
  const int timeoutMs = timeoutMs_;
  copyMatchingAsync(service, account, [service, account, secret, answer, timeoutMs](KeychainReadResult existing) {
    if (existing.status == KeychainStatus::success) return answer(KeychainStatus::duplicateItem);
    if (existing.status != KeychainStatus::itemNotFound) return answer(existing.status);
    writeAsync(service, account, secret, timeoutMs, answer);
  });
}

void SecretServiceKeychain::replaceAsync(const QString& service, const QString& account, const QByteArray& secret,
                                         StatusAnswer answer) {
  const int timeoutMs = timeoutMs_;
  copyMatchingAsync(service, account, [service, account, secret, answer, timeoutMs](KeychainReadResult existing) {
    if (existing.status != KeychainStatus::success) return answer(existing.status);
    writeAsync(service, account, secret, timeoutMs, answer);
  });
}

void SecretServiceKeychain::removeAsync(const QString& service, const QString& account, StatusAnswer answer) {
  auto* job = new QKeychain::DeletePasswordJob(service);
  job->setKey(account);
  startAsync(job, timeoutMs_, [answer](OSStatus status, const QByteArray&) { answer(status); });
}

void SecretServiceKeychain::whenServiceAppears(QObject* context, std::function<void()> appeared) {
  auto* watcher = new QDBusServiceWatcher(QStringLiteral("org.freedesktop.secrets"), QDBusConnection::sessionBus(),
                                          QDBusServiceWatcher::WatchForRegistration, context);
  QObject::connect(watcher, &QDBusServiceWatcher::serviceRegistered, context,
                   [appeared = std::move(appeared)] { appeared(); });
}
