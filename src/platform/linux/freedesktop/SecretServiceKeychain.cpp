#include "platform/linux/freedesktop/SecretServiceKeychain.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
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

// The Secret Service is asked first, over the bus, whether a call can go ahead
// without unlocking anything: QtKeychain (through libsecret) unlocks a locked
// item or collection itself, and the keyring then asks the user. Where an
// unlock would be needed the call fails instead, and Unlock is never called.
namespace gate {

const QString kName = QStringLiteral("org.freedesktop.secrets");
const QString kPath = QStringLiteral("/org/freedesktop/secrets");
const QString kService = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollection = QStringLiteral("org.freedesktop.Secret.Collection");

// What each call needs of the keyring.
enum class Need {
  readItem,     // the item, unless only a locked one matches
  removeItem,   // every matching item unlocked: a locked one would stay behind
  writeDefault  // the default collection, there and unlocked (creating one asks for a password)
};

// QtKeychain's items carry the service as "server" and the account as "user";
// it looks them up by these two.
QDBusMessage searchItems(const QString& service, const QString& account) {
  static const QMetaType registered = qDBusRegisterMetaType<QMap<QString, QString>>();
  Q_UNUSED(registered);
  QMap<QString, QString> attributes{{QStringLiteral("server"), service}, {QStringLiteral("user"), account}};
  auto message = QDBusMessage::createMethodCall(kName, kPath, kService, QStringLiteral("SearchItems"));
  message << QVariant::fromValue(attributes);
  return message;
}

QDBusMessage readDefaultAlias() {
  auto message = QDBusMessage::createMethodCall(kName, kPath, kService, QStringLiteral("ReadAlias"));
  message << QStringLiteral("default");
  return message;
}

QDBusMessage collectionLocked(const QString& collection) {
  auto message = QDBusMessage::createMethodCall(kName, collection, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                QStringLiteral("Get"));
  message << kCollection << QStringLiteral("Locked");
  return message;
}

// A failed call: no bus or no answer in time fails the call; no Secret Service
// on the bus leaves it to QtKeychain, which may use another wallet.
OSStatus fromError(const QDBusMessage& reply) {
  const QString name = reply.errorName();
  if (name == u"org.freedesktop.DBus.Error.Disconnected" || name == u"org.freedesktop.DBus.Error.NoReply" ||
      name == u"org.freedesktop.DBus.Error.Timeout" || name == u"org.freedesktop.DBus.Error.TimedOut")
    return KeychainStatus::notAvailable;
  return KeychainStatus::success;
}

QList<QDBusObjectPath> paths(const QVariant& value) {
  return qdbus_cast<QList<QDBusObjectPath>>(value);
}

// SearchItems answers (unlocked, locked).
OSStatus fromSearch(const QDBusMessage& reply, Need need) {
  if (reply.type() != QDBusMessage::ReplyMessage) return fromError(reply);
  if (reply.arguments().size() != 2) return KeychainStatus::notAvailable;
  const bool unlocked = !paths(reply.arguments().at(0)).isEmpty();
  const bool locked = !paths(reply.arguments().at(1)).isEmpty();
  if (locked && (need == Need::removeItem || !unlocked)) return KeychainStatus::interactionNotAllowed;
  return KeychainStatus::success;
}

// ReadAlias answers the default collection's path, "/" when there is none.
// Nothing when the collection then decides: whether it is locked.
std::optional<OSStatus> fromAlias(const QDBusMessage& reply, QString* collection) {
  if (reply.type() != QDBusMessage::ReplyMessage) return fromError(reply);
  const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
  if (path.isEmpty()) return KeychainStatus::notAvailable;
  if (path == u"/") return KeychainStatus::interactionNotAllowed;
  *collection = path;
  return std::nullopt;
}

OSStatus fromLocked(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ReplyMessage) return KeychainStatus::notAvailable;
  const QVariant value = reply.arguments().value(0).value<QDBusVariant>().variant();
  if (value.typeId() != QMetaType::Bool) return KeychainStatus::notAvailable;
  return value.toBool() ? KeychainStatus::interactionNotAllowed : KeychainStatus::success;
}

int remaining(const QDeadlineTimer& deadline) { return int(std::max<qint64>(1, deadline.remainingTime())); }

// Blocks this (worker) thread on the bus until the verdict, within the deadline.
OSStatus ask(Need need, const QString& service, const QString& account, const QDeadlineTimer& deadline) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (need != Need::writeDefault)
    return fromSearch(bus.call(searchItems(service, account), QDBus::Block, remaining(deadline)), need);
  QString collection;
  if (auto verdict = fromAlias(bus.call(readDefaultAlias(), QDBus::Block, remaining(deadline)), &collection))
    return *verdict;
  return fromLocked(bus.call(collectionLocked(collection), QDBus::Block, remaining(deadline)));
}

// The same without blocking: `then` gets the verdict later on this thread.
void askAsync(const QDBusMessage& message, const QDeadlineTimer& deadline,
              std::function<void(const QDBusMessage&)> then) {
  auto* watcher = new QDBusPendingCallWatcher(
      QDBusConnection::sessionBus().asyncCall(message, remaining(deadline)), QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [then = std::move(then)](QDBusPendingCallWatcher* finished) {
                     finished->deleteLater();
                     then(finished->reply());
                   });
}

void askAsync(Need need, const QString& service, const QString& account, const QDeadlineTimer& deadline,
              std::function<void(OSStatus)> then) {
  if (need != Need::writeDefault)
    return askAsync(searchItems(service, account), deadline,
                    [need, then](const QDBusMessage& reply) { then(fromSearch(reply, need)); });
  askAsync(readDefaultAlias(), deadline, [deadline, then](const QDBusMessage& reply) {
    QString collection;
    if (auto verdict = fromAlias(reply, &collection)) return then(*verdict);
    askAsync(collectionLocked(collection), deadline,
             [then](const QDBusMessage& locked) { then(fromLocked(locked)); });
  });
}

}  // namespace gate

// Runs one job to its end or to the time bound on a worker thread, which waits
// in its own loop; the calling thread only blocks, so none of its timers or
// posted work can run inside the call. The keyring is asked first what the job
// needs (gate::Need); no job starts where it would prompt. The job deletes itself.
template <typename MakeJob>
OSStatus runOnWorker(gate::Need need, const QString& service, const QString& account, MakeJob makeJob,
                     int timeoutMs, QByteArray* data = nullptr) {
  struct Answer {
    std::mutex lock;
    std::optional<OSStatus> status;
    QByteArray data;
  };
  auto answer = std::make_shared<Answer>();
  QThread* thread = QThread::create([answer, need, service, account, makeJob, timeoutMs] {
    const QDeadlineTimer deadline(timeoutMs);
    if (const OSStatus allowed = gate::ask(need, service, account, deadline); allowed != KeychainStatus::success) {
      std::lock_guard<std::mutex> hold(answer->lock);
      answer->status = allowed;
      return;
    }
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
    QTimer::singleShot(gate::remaining(deadline), &loop, &QEventLoop::quit);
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

// Asks the keyring what the job needs, then makes and starts the job; `done`
// gets the status (and the data read) on this thread once the keyring refuses
// or the job finishes, or notAvailable at the time bound, whichever is first.
void startAsync(gate::Need need, const QString& service, const QString& account,
                std::function<QKeychain::Job*()> makeJob, int timeoutMs,
                std::function<void(OSStatus, const QByteArray&)> done) {
  auto answered = std::make_shared<bool>(false);
  const QDeadlineTimer deadline(timeoutMs);
  QTimer::singleShot(timeoutMs, QCoreApplication::instance(), [answered, done] {
    if (*answered) return;
    *answered = true;
    done(KeychainStatus::notAvailable, {});
  });
  gate::askAsync(need, service, account, deadline, [answered, makeJob, done](OSStatus allowed) {
    if (*answered) return;
    if (allowed != KeychainStatus::success) {
      *answered = true;
      return done(allowed, {});
    }
    QKeychain::Job* job = makeJob();
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [answered, done](QKeychain::Job* j) {
      if (*answered) return;
      *answered = true;
      QByteArray data;
      if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j); read && j->error() == QKeychain::NoError)
        data = read->binaryData();
      done(statusOf(j->error()), data);
    });
    job->start();
  });
}

QKeychain::Job* readJob(const QString& service, const QString& account) {
  auto* job = new QKeychain::ReadPasswordJob(service);
  job->setKey(account);
  return job;
}

// Writes the item over any with the same attributes (the replace flag).
QKeychain::Job* writeJob(const QString& service, const QString& account, const QByteArray& secret) {
  auto* job = new QKeychain::WritePasswordJob(service);
  job->setKey(account);
  job->setBinaryData(secret);
  return job;
}

QKeychain::Job* deleteJob(const QString& service, const QString& account) {
  auto* job = new QKeychain::DeletePasswordJob(service);
  job->setKey(account);
  return job;
}

void writeAsync(const QString& service, const QString& account, const QByteArray& secret, int timeoutMs,
                const Keychain::StatusAnswer& answer) {
  startAsync(
      gate::Need::writeDefault, service, account, [service, account, secret] { return writeJob(service, account, secret); },
      timeoutMs, [answer](OSStatus status, const QByteArray&) { answer(status); });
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
      gate::Need::writeDefault, service, account,
      [service, account, secret] { return writeJob(service, account, secret); }, timeoutMs_);
}

KeychainReadResult SecretServiceKeychain::copyMatching(const QString& service, const QString& account) {
  QByteArray data;
  const OSStatus status = runOnWorker(
      gate::Need::readItem, service, account, [service, account] { return readJob(service, account); }, timeoutMs_,
      &data);
  return {status, status == KeychainStatus::success ? data : QByteArray()};
}

OSStatus SecretServiceKeychain::remove(const QString& service, const QString& account) {
  return runOnWorker(
      gate::Need::removeItem, service, account, [service, account] { return deleteJob(service, account); },
      timeoutMs_);
}

void SecretServiceKeychain::copyMatchingAsync(const QString& service, const QString& account, ReadAnswer answer) {
  startAsync(
      gate::Need::readItem, service, account, [service, account] { return readJob(service, account); }, timeoutMs_,
      [answer](OSStatus status, const QByteArray& data) {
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
  startAsync(
      gate::Need::removeItem, service, account, [service, account] { return deleteJob(service, account); },
      timeoutMs_, [answer](OSStatus status, const QByteArray&) { answer(status); });
}

void SecretServiceKeychain::whenServiceAppears(QObject* context, std::function<void()> appeared) {
  auto* watcher = new QDBusServiceWatcher(QStringLiteral("org.freedesktop.secrets"), QDBusConnection::sessionBus(),
                                          QDBusServiceWatcher::WatchForRegistration, context);
  QObject::connect(watcher, &QDBusServiceWatcher::serviceRegistered, context,
                   [appeared = std::move(appeared)] { appeared(); });
}
