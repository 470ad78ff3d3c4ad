#pragma once
// A Plasma 5 session's keyrings on a session bus of the test's own: a
// stand-in kwalletd, and beside it a Secret Service with no default
// collection (GNOME Keyring as it starts on a KDE desktop). Both note what
// they are asked and answer on a thread of their own, so that they answer
// while a synchronous keychain call blocks the test's thread.
#include "support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// kwalletd's calls as the keychain (and QtKeychain before it) makes them; what it
// is asked is noted by name.
class StandInKWallet : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.KWallet")

 public:
  static inline const QString kWallet = QStringLiteral("kdewallet");
  enum class Name { wallet, empty, error };
  std::atomic<bool> walletOpen{false};
  std::atomic<bool> enabled{true};
  std::atomic<Name> name{Name::wallet};
  // How long networkWallet takes to answer (a kwalletd still starting, or a loaded machine).
  std::atomic<int> networkWalletDelayMs{0};
  // How long it takes once the wallet has been asked isOpen: a kwalletd that
  // answered the first questions at once and is busy by the time of a later one.
  std::atomic<int> laterNetworkWalletDelayMs{0};

  QStringList calls() const {
    QMutexLocker hold(&lock_);
    return calls_;
  }
  void forgetCalls() {
    QMutexLocker hold(&lock_);
    calls_.clear();
  }
  bool holds(const QString& folder, const QString& key) const {
    QMutexLocker hold(&lock_);
    return entries_.contains(folder + u'/' + key);
  }

 public slots:
  QString networkWallet() {
    note(QStringLiteral("networkWallet"));
    if (name == Name::error) sendErrorReply(QStringLiteral("org.kde.KWallet.Error.Failed"), QStringLiteral("failed"));
    const QString answer = name == Name::wallet ? kWallet : QString();
    const int delay = askedIsOpen_ && laterNetworkWalletDelayMs > 0 ? int(laterNetworkWalletDelayMs)
                                                                    : int(networkWalletDelayMs);
    if (delay > 0 && name != Name::error) {
      setDelayedReply(true);
      QTimer::singleShot(delay, this, [connection = connection(), reply = message().createReply(answer)] {
        connection.send(reply);
      });
    }
    return answer;
  }
  bool isEnabled() {
    note(QStringLiteral("isEnabled"));
    return enabled;
  }
  bool isOpen(const QString& wallet) {
    note(QStringLiteral("isOpen"));
    askedIsOpen_ = true;
    return walletOpen && wallet == kWallet;
  }
  // The call on which the real kwalletd asks for the password of a closed wallet.
  int open(const QString& wallet, qlonglong, const QString&) {
    note(QStringLiteral("open"));
    return walletOpen && wallet == kWallet ? 7 : -1;
  }
  int entryType(int, const QString& folder, const QString& key, const QString&) {
    note(QStringLiteral("entryType"));
    QMutexLocker hold(&lock_);
    return entries_.contains(folder + u'/' + key) ? 2 : 0;  // a stream, or unknown
  }
  QByteArray readEntry(int, const QString& folder, const QString& key, const QString&) {
    note(QStringLiteral("readEntry"));
    QMutexLocker hold(&lock_);
    return entries_.value(folder + u'/' + key);
  }
  int writeEntry(int, const QString& folder, const QString& key, const QByteArray& value, const QString&) {
    note(QStringLiteral("writeEntry"));
    QMutexLocker hold(&lock_);
    entries_.insert(folder + u'/' + key, value);
    return 0;
  }
  int removeEntry(int, const QString& folder, const QString& key, const QString&) {
    note(QStringLiteral("removeEntry"));
    QMutexLocker hold(&lock_);
    return entries_.remove(folder + u'/' + key) ? 0 : -1;
  }

 private:
  void note(const QString& call) {
    QMutexLocker hold(&lock_);
    calls_ << call;
  }
  mutable QMutex lock_;
  QStringList calls_;
  QHash<QString, QByteArray> entries_;
  std::atomic<bool> askedIsOpen_{false};
};

// A Secret Service as GNOME Keyring starts where it has never been used: no
// default collection, no items, sessions without encryption. Notes every call made to it but "Flush",
// which answers once all that was sent to it before has been noted.
class StandInSecretService : public QDBusVirtualObject {
 public:
  QStringList calls() const {
    QMutexLocker hold(&lock_);
    return calls_;
  }
  void forgetCalls() {
    QMutexLocker hold(&lock_);
    calls_.clear();
  }
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() == u"Flush") {
      connection.send(message.createReply());
      return true;
    }
    {
      QMutexLocker hold(&lock_);
      calls_ << message.member();
    }
    if (message.member() == u"ReadAlias")
      connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))));
    else if (message.member() == u"OpenSession" && message.arguments().value(0).toString() != u"plain")
      connection.send(message.createErrorReply(QDBusError::NotSupported, message.member()));
    else if (message.member() == u"OpenSession")
      connection.send(message.createReply(
          {QVariant::fromValue(QDBusVariant(QString())),
           QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/session/1")))}));
    else if (message.member() == u"SearchItems")
      connection.send(message.createReply(
          {QVariant::fromValue(QList<QDBusObjectPath>()), QVariant::fromValue(QList<QDBusObjectPath>())}));
    else
      connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
    return true;
  }

  // What this process sent it so far has been noted once this returns.
  static bool flush() {
    const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.kelvo.Test"), QStringLiteral("Flush")));
    return reply.type() == QDBusMessage::ReplyMessage;
  }

 private:
  mutable QMutex lock_;
  QStringList calls_;
};

// Both on a bus of their own, named as on a Plasma 5 session; the process's
// session bus and desktop are set to it before anything in it opens the bus.
// Started late, kwalletd is as Plasma 5 has it: the bus starts it when it is
// first asked for, and it takes its name only when the test says so
// (claimWalletName); what the bus starts for it is a stand-in program that
// notes its start and waits, ended by stop().
class StandInKWalletSession {
 public:
  enum class Start { withName, late };
  StandInKWallet* wallet = nullptr;
  StandInSecretService* secretService = nullptr;

  explicit StandInKWalletSession(Start mode = Start::withName)
      : mode_(mode), bus_(mode == Start::late ? QStringList{services_.path()} : QStringList{}) {}

  // What the Secret Service was asked, once it has answered all before.
  QStringList secretServiceCalls() {
    if (!StandInSecretService::flush()) return {QStringLiteral("(no answer to Flush)")};
    return secretService->calls();
  }
  // Whether the bus has started kwalletd's program (late start only).
  bool kwalletdStarted() const { return QFile::exists(services_.filePath(QStringLiteral("started"))); }
  // kwalletd takes its name: what the bus held for it is delivered.
  bool claimWalletName() {
    return QDBusConnection(QStringLiteral("kwalletd")).registerService(QStringLiteral("org.kde.kwalletd5"));
  }

  bool start() {
    if (mode_ == Start::late && !writeActivation()) return false;
    if (!bus_.start()) return false;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toUtf8());
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    qputenv("KDE_SESSION_VERSION", "5");
    wallet = new StandInKWallet;
    wallet->moveToThread(&thread_);
    thread_.start();
    QDBusConnection connection = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("kwalletd"));
    if (!connection.registerObject(QStringLiteral("/modules/kwalletd5"), wallet, QDBusConnection::ExportAllSlots) ||
        (mode_ == Start::withName && !claimWalletName()))
      return false;
    secretService = new StandInSecretService;
    QDBusConnection secrets = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("secrets"));
    if (!secrets.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), secretService,
                                       QDBusConnection::SubPath))
      return false;
    // Moved once registered (with what the bus made for it): it answers on the wallet's thread.
    secretService->moveToThread(&thread_);
    return secrets.registerService(QStringLiteral("org.freedesktop.secrets"));
  }
  void stop() {
    QDBusConnection::disconnectFromBus(QStringLiteral("kwalletd"));
    QDBusConnection::disconnectFromBus(QStringLiteral("secrets"));
    thread_.quit();
    thread_.wait();
    delete wallet;
    delete secretService;
    wallet = nullptr;
    secretService = nullptr;
    bus_.stop();
    // The program the bus started waits on the pipe until it has a writer that closes it.
    if (mode_ == Start::late) {
      const int release = ::open(QFile::encodeName(services_.filePath(QStringLiteral("release"))).constData(),
                                 O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (release >= 0) ::close(release);
    }
  }

 private:
  bool writeActivation() {
    if (!services_.isValid()) return false;
    const QString release = services_.filePath(QStringLiteral("release"));
    if (::mkfifo(QFile::encodeName(release).constData(), 0600) != 0) return false;
    const QString program = services_.filePath(QStringLiteral("kwalletd5"));
    QFile script(program);
    if (!script.open(QIODevice::WriteOnly) ||
        script.write(QStringLiteral("#!/bin/sh\n: > '%1'\nexec cat '%2' > /dev/null\n")
                         .arg(services_.filePath(QStringLiteral("started")), release)
                         .toUtf8()) < 0 ||
        !script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
      return false;
    script.close();
    QFile service(services_.filePath(QStringLiteral("org.kde.kwalletd5.service")));
    return service.open(QIODevice::WriteOnly) &&
           service.write(QStringLiteral("[D-BUS Service]\nName=org.kde.kwalletd5\nExec=%1\n").arg(program).toUtf8()) > 0;
  }

  Start mode_;
  QTemporaryDir services_;
  PrivateSessionBus bus_;
  QThread thread_;
};
