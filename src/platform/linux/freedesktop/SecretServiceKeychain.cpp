#include "platform/linux/freedesktop/SecretServiceKeychain.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <variant>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

namespace {

// A secret as the Secret Service passes it: (session, parameters, value, content type).
struct SecretValue {
  QDBusObjectPath session;
  QByteArray parameters;
  QByteArray value;
  QString contentType;
};

QDBusArgument& operator<<(QDBusArgument& argument, const SecretValue& secret) {
  argument.beginStructure();
  argument << secret.session << secret.parameters << secret.value << secret.contentType;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SecretValue& secret) {
  argument.beginStructure();
  argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
  argument.endStructure();
  return argument;
}

}  // namespace

Q_DECLARE_METATYPE(SecretValue)

namespace {

// Every question to the keyring runs on one thread kept for the life of the
// process: the store is decided and kept there, and no caller's thread runs a
// loop while a call is answered.
struct KeychainThread {
  QThread* thread = nullptr;
  QObject* context = nullptr;  // lives in `thread`; what runs there is queued to it
};

KeychainThread& keychainThreadSlot() {
  static KeychainThread slot;
  return slot;
}

// Ends with the application: what is still queued is dropped.
void stopKeychainThread() {
  KeychainThread& slot = keychainThreadSlot();
  if (!slot.thread) return;
  slot.context->deleteLater();
  slot.thread->quit();
  // A call the keyring never answers keeps it; the process ends anyway.
  if (slot.thread->wait(QDeadlineTimer(3000))) delete slot.thread;
  slot = {};
}

QObject* keychainThread() {
  static std::once_flag started;
  std::call_once(started, [] {
    KeychainThread& slot = keychainThreadSlot();
    slot.thread = new QThread;
    slot.thread->setObjectName(QStringLiteral("Keychain"));
    slot.context = new QObject;
    slot.context->moveToThread(slot.thread);
    slot.thread->start();
    qAddPostRoutine(stopKeychainThread);
  });
  return keychainThreadSlot().context;
}

// The keyring is asked first, over the bus, whether a call can go ahead
// without unlocking anything: a locked item or collection of the Secret
// Service would have to be unlocked, and the keyring would ask the user; a
// closed wallet would have to be opened, and kwalletd would ask for its
// password. Where an unlock would be needed the call fails instead, and
// neither Unlock nor a closed wallet's open is ever called.
namespace gate {

struct Daemon {
  QString name;
  QString path;
};

// Where secrets are kept: a kwalletd's wallet, or else the Secret Service.
struct Store {
  std::optional<Daemon> wallet;
};

// Whether the call may go ahead, and whether a keyring runs at all (a failure
// then is that keyring's, not the lack of one); the store it was asked in,
// and for a wallet the name of the one found open.
struct Verdict {
  OSStatus status = KeychainStatus::success;
  bool keyringRuns = false;
  std::optional<Store> store;
  QString walletName;
};

bool isNoOwner(const QDBusMessage& reply) {
  const QString name = reply.errorName();
  return name == u"org.freedesktop.DBus.Error.ServiceUnknown" || name == u"org.freedesktop.DBus.Error.NameHasNoOwner";
}

bool isNoAnswer(const QDBusMessage& reply) {
  const QString name = reply.errorName();
  return name == u"org.freedesktop.DBus.Error.NoReply" || name == u"org.freedesktop.DBus.Error.Timeout" ||
         name == u"org.freedesktop.DBus.Error.TimedOut";
}

bool isNoBus(const QDBusMessage& reply) { return reply.errorName() == u"org.freedesktop.DBus.Error.Disconnected"; }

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

// Items carry the service as "server" and the account as "user" (as earlier
// versions, through QtKeychain, kept them), and are looked up by these two.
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

// A failed call: no bus means no keyring; no answer in time fails the call; no
// Secret Service on the bus lets the call go on, to fail as "not available".
Verdict fromError(const QDBusMessage& reply) {
  if (isNoBus(reply)) return {KeychainStatus::notAvailable, false};
  if (isNoAnswer(reply)) return {KeychainStatus::ioError, true};
  return {KeychainStatus::success, !isNoOwner(reply)};
}

QList<QDBusObjectPath> paths(const QVariant& value) {
  return qdbus_cast<QList<QDBusObjectPath>>(value);
}

// SearchItems answers (unlocked, locked).
Verdict fromSearch(const QDBusMessage& reply, Need need) {
  if (reply.type() != QDBusMessage::ReplyMessage) return fromError(reply);
  if (reply.arguments().size() != 2) return {KeychainStatus::ioError, true};
  const bool unlocked = !paths(reply.arguments().at(0)).isEmpty();
  const bool locked = !paths(reply.arguments().at(1)).isEmpty();
  if (locked && (need == Need::removeItem || !unlocked)) return {KeychainStatus::interactionNotAllowed, true};
  return {KeychainStatus::success, true};
}

// ReadAlias answers the default collection's path, "/" when there is none.
// Nothing when the collection then decides: whether it is locked.
std::optional<Verdict> fromAlias(const QDBusMessage& reply, QString* collection) {
  if (reply.type() != QDBusMessage::ReplyMessage) return fromError(reply);
  const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
  if (path.isEmpty()) return Verdict{KeychainStatus::ioError, true};
  if (path == u"/") return Verdict{KeychainStatus::interactionNotAllowed, true};
  *collection = path;
  return std::nullopt;
}

Verdict fromLocked(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ReplyMessage) return {KeychainStatus::ioError, true};
  const QVariant value = reply.arguments().value(0).value<QDBusVariant>().variant();
  if (value.typeId() != QMetaType::Bool) return {KeychainStatus::ioError, true};
  return {value.toBool() ? KeychainStatus::interactionNotAllowed : KeychainStatus::success, true};
}

int remaining(const QDeadlineTimer& deadline) { return int(std::max<qint64>(1, deadline.remainingTime())); }

// Asks without blocking; `then` gets the answer later on the keychain thread.
void askAsync(const QDBusMessage& message, const QDeadlineTimer& deadline,
              std::function<void(const QDBusMessage&)> then) {
  const QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(message, remaining(deadline));
  // No bus: answered at once, and a watcher would never signal it.
  if (call.isFinished()) return then(call.reply());
  auto* watcher = new QDBusPendingCallWatcher(call, keychainThread());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [then = std::move(then)](QDBusPendingCallWatcher* finished) {
                     finished->deleteLater();
                     then(finished->reply());
                   });
}

void askSecretService(Need need, const QString& service, const QString& account, const QDeadlineTimer& deadline,
                      std::function<void(Verdict)> then) {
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

// The store secrets are kept in, decided as the keyring library of earlier
// versions (QtKeychain 0.13) decided it, so that what they kept is found: on a
// KDE 4 session KWallet; on a Plasma 5 session KWallet whenever kwalletd
// answers (with anything but an error), else the Secret Service; elsewhere the
// Secret Service. The session is told by the variables below, read as it read
// them. The store is decided once: kept from the first call that goes ahead
// against it, and that call and every later one are made to that store alone,
// here, over the bus. A Secret Service that also runs beside an open wallet
// (GNOME Keyring, activatable on a KDE desktop) is never asked anything.
namespace wallet {

enum class Desktop { kde4, plasma5, other };

Desktop kdeVersion() {
  const QByteArray version = qgetenv("KDE_SESSION_VERSION");
  if (version == "5") return Desktop::plasma5;
  if (version == "4") return Desktop::kde4;
  return Desktop::other;
}

Desktop desktop() {
  const QByteArray current = qgetenv("XDG_CURRENT_DESKTOP");
  if (current == "GNOME" || current == "Unity" || current == "XFCE") return Desktop::other;
  if (current == "KDE") return kdeVersion();
  const QByteArray session = qgetenv("DESKTOP_SESSION");
  if (session == "gnome") return Desktop::other;
  if (session == "kde") return kdeVersion();
  if (session == "kde4") return Desktop::kde4;
  if (session.contains("xfce") || session == "xubuntu") return Desktop::other;
  if (!qgetenv("GNOME_DESKTOP_SESSION_ID").isEmpty()) return Desktop::other;
  if (!qgetenv("KDE_FULL_SESSION").isEmpty()) return kdeVersion();
  return Desktop::other;
}

const Daemon& kwalletd5() {
  static const Daemon daemon{QStringLiteral("org.kde.kwalletd5"), QStringLiteral("/modules/kwalletd5")};
  return daemon;
}

QDBusMessage call(const Daemon& daemon, const QString& method) {
  return QDBusMessage::createMethodCall(daemon.name, daemon.path, QStringLiteral("org.kde.KWallet"), method);
}

// A name whose owner is gone or could not be started.
bool isNoDaemon(const QDBusMessage& reply) {
  return isNoOwner(reply) || reply.errorName().startsWith(u"org.freedesktop.DBus.Error.Spawn.");
}

// The store, kept from the first call that went ahead on (on the keychain
// thread). Until one has, nothing is kept, and each call decides afresh: an
// error from a kwalletd that owns its name decides nothing and fails the call.
std::optional<Store>& decided() {
  static std::optional<Store> store;
  return store;
}

// A call goes ahead against `store`: it is the store from now on.
void keep(const Store& store) {
  if (!decided()) decided() = store;
}

// How long earlier versions waited for kwalletd's answer when they chose: the
// choice here waits no longer for a running kwalletd, whatever time the call
// itself has. One slower than this decides nothing: they could have found it
// quick or slow, and so kept secrets in either store.
constexpr int kWalletProbeMs = 500;

// Whether kwalletd has its name on the bus now.
QDBusMessage nameHasOwner(const Daemon& daemon) {
  QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("/org/freedesktop/DBus"),
                                                        QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("NameHasOwner"));
  message << daemon.name;
  return message;
}

void decide(const QDeadlineTimer& deadline, std::function<void(std::variant<Verdict, Store>)> then) {
  if (decided()) return then(*decided());
  const Desktop session = desktop();
  if (session == Desktop::kde4)
    return then(Store{Daemon{QStringLiteral("org.kde.kwalletd"), QStringLiteral("/modules/kwalletd")}});
  if (session == Desktop::other) return then(Store{});
  askAsync(nameHasOwner(kwalletd5()), deadline, [deadline, then](const QDBusMessage& owner) {
    if (isNoBus(owner)) return then(Verdict{KeychainStatus::notAvailable, false});
    if (owner.type() != QDBusMessage::ReplyMessage) return then(Verdict{KeychainStatus::ioError, true});
    // Without an owner the question is refused at once, or starts kwalletd
    // (Plasma 5 has the bus start it when first asked), which answers once it
    // has its name: it is waited for as long as the call may take, and
    // nothing is chosen while it starts.
    const bool starting = !owner.arguments().value(0).toBool();
    const QDeadlineTimer probe = starting ? deadline : std::min(deadline, QDeadlineTimer(kWalletProbeMs));
    // An answer of any kind is a kwalletd to use.
    askAsync(call(kwalletd5(), QStringLiteral("networkWallet")), probe, [then](const QDBusMessage& reply) {
      if (reply.type() == QDBusMessage::ReplyMessage) return then(Store{kwalletd5()});
      if (isNoBus(reply)) return then(Verdict{KeychainStatus::notAvailable, false});
      // No answer in time, from one still starting or one that runs: the
      // call fails, nothing is asked of either store and the next call asks again.
      if (!isNoDaemon(reply)) return then(Verdict{KeychainStatus::ioError, true});
      // No kwalletd: the Secret Service.
      then(Store{});
    });
  });
}

// kwalletd asks the user before it lets an application it has not seen into
// an open wallet when "Prompt on Open" is set in its settings ([Wallet] in
// kwalletrc), unless [Auto Allow] lists the application for that wallet.
// The item's service is named as the application (as earlier versions named it).
bool isTrue(const QString& value) {
  const QString lower = value.trimmed().toLower();
  return lower == u"true" || lower == u"on" || lower == u"yes" || lower == u"1";
}

QStringList list(const QString& value) {
  QStringList items;
  QString item;
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value.at(i) == u'\\' && i + 1 < value.size()) {
      item += value.at(++i);
    } else if (value.at(i) == u',') {
      items << item;
      item.clear();
    } else {
      item += value.at(i);
    }
  }
  if (!value.isEmpty()) items << item;
  return items;
}

// kwalletrc as kwalletd reads it (KConfig's cascade): the system's files in
// $XDG_CONFIG_DIRS under the user's own, each file over those below it (the
// folder named first is the highest), except where a file below marked the
// whole file ("[$i]" before any group), a group ("[Group][$i]") or a key
// ("key[$i]=") immutable: no file above changes those.
class KWalletSettings {
 public:
  KWalletSettings() {
    const QString name = QStringLiteral("/kwalletrc");
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    folders.removeAll(user);
    std::reverse(folders.begin(), folders.end());
    folders << user;
    for (const QString& folder : folders)
      if (read(folder + name)) break;
  }

  QString value(const QString& group, const QString& key) const {
    return entries_.value(group).value(key).value;
  }

 private:
  struct Entry {
    QString value;
    bool immutable = false;
  };

  // Whether the file was immutable: then none above it is read.
  bool read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QString group;
    bool inGroup = false, fileImmutable = false, groupLocked = false;
    QSet<QString> lockedHere;
    while (!file.atEnd()) {
      const QString line = QString::fromUtf8(file.readLine()).trimmed();
      if (line.isEmpty() || line.startsWith(u'#')) continue;
      if (line.startsWith(u'[')) {
        if (!inGroup && line == u"[$i]") {
          fileImmutable = true;
          continue;
        }
        inGroup = true;
        QStringList names;
        bool immutable = false;
        for (qsizetype at = 0; at < line.size() && line.at(at) == u'[';) {
          const qsizetype end = line.indexOf(u']', at);
          if (end < 0) break;
          const QString part = line.mid(at + 1, end - at - 1);
          if (part.startsWith(u'$')) immutable = immutable || part.contains(u'i');
          else names << part;
          at = end + 1;
        }
        group = names.join(QChar(0x1d));  // KConfig's separator of nested groups
        groupLocked = lockedGroups_.contains(group);
        if (immutable) lockedHere.insert(group);
        continue;
      }
      if (groupLocked) continue;
      // A key marked deleted ("key[$d]") carries no value.
      const qsizetype equals = line.indexOf(u'=');
      if (equals < 0 && !line.endsWith(u']')) continue;
      QString key = equals < 0 ? line : line.left(equals).trimmed();
      bool keyImmutable = false, deleted = false, localized = false;
      while (key.endsWith(u']')) {
        const qsizetype open = key.lastIndexOf(u'[');
        if (open < 0) break;
        const QString option = key.mid(open + 1, key.size() - open - 2);
        if (option.startsWith(u'$')) {
          keyImmutable = keyImmutable || option.contains(u'i');
          deleted = deleted || option.contains(u'd');
        } else {
          localized = true;  // a translation, not the value itself
        }
        key = key.left(open).trimmed();
      }
      if (localized) continue;
      Entry& entry = entries_[group][key];
      if (entry.immutable) continue;
      entry.value = deleted || equals < 0 ? QString() : line.mid(equals + 1).trimmed();
      entry.immutable = keyImmutable;
    }
    lockedGroups_.unite(lockedHere);
    return fileImmutable;
  }

  QHash<QString, QHash<QString, Entry>> entries_;
  QSet<QString> lockedGroups_;
};

bool promptsOnOpen(const QString& wallet, const QString& application) {
  const KWalletSettings settings;
  if (!isTrue(settings.value(QStringLiteral("Wallet"), QStringLiteral("Prompt on Open")))) return false;
  return !list(settings.value(QStringLiteral("Auto Allow"), wallet)).contains(application);
}

// Where the store is kwalletd's, the call goes ahead only into a named,
// enabled wallet that is open and would let this application in without a
// word: anything else fails it, and open is not called here.
void ask(const Daemon& daemon, const QString& service, const QDeadlineTimer& deadline, std::function<void(Verdict)> then) {
  const auto failed = [](const QDBusMessage& reply) {
    if (isNoBus(reply)) return Verdict{KeychainStatus::notAvailable, false};
    if (isNoDaemon(reply)) return Verdict{KeychainStatus::notAvailable, false};
    return Verdict{KeychainStatus::ioError, true};
  };
  const auto answer = [](const QDBusMessage& reply, QMetaType::Type type) -> std::optional<QVariant> {
    const QVariant value = reply.arguments().value(0);
    if (reply.type() != QDBusMessage::ReplyMessage || value.typeId() != type) return std::nullopt;
    return value;
  };
  askAsync(call(daemon, QStringLiteral("networkWallet")), deadline, [=](const QDBusMessage& named) {
    const auto name = answer(named, QMetaType::QString);
    if (!name) return then(failed(named));
    const QString walletName = name->toString();
    if (walletName.isEmpty()) return then(Verdict{KeychainStatus::ioError, true});
    askAsync(call(daemon, QStringLiteral("isEnabled")), deadline, [=](const QDBusMessage& enabledReply) {
      const auto enabled = answer(enabledReply, QMetaType::Bool);
      if (!enabled) return then(failed(enabledReply));
      // Turned off in the wallet's settings: there is no wallet to keep anything in.
      if (!enabled->toBool()) return then(Verdict{KeychainStatus::notAvailable, false});
      QDBusMessage isOpen = call(daemon, QStringLiteral("isOpen"));
      isOpen << walletName;
      askAsync(isOpen, deadline, [=](const QDBusMessage& openReply) {
        const auto open = answer(openReply, QMetaType::Bool);
        if (!open) return then(failed(openReply));
        if (!open->toBool() || promptsOnOpen(walletName, service))
          return then(Verdict{KeychainStatus::interactionNotAllowed, true});
        Verdict allowed{KeychainStatus::success, true};
        allowed.walletName = walletName;
        then(allowed);
      });
    });
  });
}

}  // namespace wallet

// Only the decided store is asked: a call goes ahead only where it would ask
// for nothing.
void askAsync(Need need, const QString& service, const QString& account, const QDeadlineTimer& deadline,
              std::function<void(Verdict)> then) {
  wallet::decide(deadline, [=](std::variant<Verdict, Store> decided) {
    if (const auto* failed = std::get_if<Verdict>(&decided)) return then(*failed);
    const Store store = std::get<Store>(decided);
    const auto answer = [store, then](Verdict verdict) {
      verdict.store = store;
      then(verdict);
    };
    if (store.wallet) return wallet::ask(*store.wallet, service, deadline, answer);
    askSecretService(need, service, account, deadline, answer);
  });
}

// How a keyring manager shows the item just written: its Label, and a
// "description" beside the attributes it is found by. Nothing waits for this,
// and a failure leaves the item as it was written.
void describe(const QString& service, const QString& account, const KeychainItemText& text) {
  const QString item = QStringLiteral("org.freedesktop.Secret.Item");
  const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
  const QDeadlineTimer deadline(3000);
  askAsync(searchItems(service, account), deadline, [=](const QDBusMessage& found) {
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().size() != 2) return;
    for (const QDBusObjectPath& path : paths(found.arguments().at(0))) {
      if (!text.label.isEmpty()) {
        auto setLabel = QDBusMessage::createMethodCall(kName, path.path(), properties, QStringLiteral("Set"));
        setLabel << item << QStringLiteral("Label") << QVariant::fromValue(QDBusVariant(text.label));
        askAsync(setLabel, deadline, [](const QDBusMessage&) {});
      }
      if (text.description.isEmpty()) continue;
      auto get = QDBusMessage::createMethodCall(kName, path.path(), properties, QStringLiteral("Get"));
      get << item << QStringLiteral("Attributes");
      askAsync(get, deadline, [=](const QDBusMessage& got) {
        if (got.type() != QDBusMessage::ReplyMessage) return;
        auto attributes = qdbus_cast<QMap<QString, QString>>(got.arguments().value(0).value<QDBusVariant>().variant());
        attributes.insert(QStringLiteral("description"), text.description);
        auto set = QDBusMessage::createMethodCall(kName, path.path(), properties, QStringLiteral("Set"));
        set << item << QStringLiteral("Attributes") << QVariant::fromValue(QDBusVariant(QVariant::fromValue(attributes)));
        askAsync(set, deadline, [](const QDBusMessage&) {});
      });
    }
  });
}

// The calls themselves, made to the decided store alone once the gate let
// them go ahead. Items are kept as earlier versions kept them through
// QtKeychain, so that what those wrote is read: in the Secret Service with
// the "org.qt.keychain" schema, the secret base64 text of type "base64"; in a
// wallet as a stream entry named by the account, in a folder named by the service.
namespace store {

using Finish = std::function<void(OSStatus, const QByteArray&)>;

enum class Op { read, write, remove };

struct Request {
  Op op = Op::read;
  QString service;
  QString account;
  QByteArray secret;
};

// A call that fails after the gate let it go ahead: a keyring that vanished
// or failed, unless there was none to begin with.
OSStatus failureOf(const QDBusMessage& reply, bool keyringRuns) {
  if (isNoBus(reply)) return KeychainStatus::notAvailable;
  if (isNoOwner(reply) && !keyringRuns) return KeychainStatus::notAvailable;
  return KeychainStatus::ioError;
}

bool isRoot(const QVariant& path) { return path.value<QDBusObjectPath>().path() == u"/"; }

namespace secrets {

const QString kItem = QStringLiteral("org.freedesktop.Secret.Item");

QDBusMessage searchTyped(const QString& service, const QString& account, const QString& type) {
  QMap<QString, QString> attributes{{QStringLiteral("server"), service},
                                    {QStringLiteral("user"), account},
                                    {QStringLiteral("type"), type}};
  auto message = QDBusMessage::createMethodCall(kName, kPath, kService, QStringLiteral("SearchItems"));
  message << QVariant::fromValue(attributes);
  return message;
}

// OpenSSL keeps state for each thread that uses it (a random generator, an
// error queue), freed only as the thread ends; the keychain's threads live as
// long as the program, and its use of OpenSSL is rare: each use lets its
// thread's state go again when done.
struct ThreadStateReleased {
  ThreadStateReleased() = default;
  ThreadStateReleased(const ThreadStateReleased&) = delete;
  ThreadStateReleased& operator=(const ThreadStateReleased&) = delete;
  ~ThreadStateReleased() { OPENSSL_thread_stop(); }
};

// What a session needs to pass secrets: its path, and for an encrypted one
// the AES key both ends derived.
struct Session {
  QDBusObjectPath path;
  std::shared_ptr<QByteArray> key;  // none: the keyring only offers plain sessions

  SecretValue seal(const QByteArray& plain) const {
    if (!key) return {path, {}, plain, QStringLiteral("text/plain")};
    QByteArray iv(16, Qt::Uninitialized);
    const ThreadStateReleased released;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), int(iv.size())) != 1) return {};
    const std::optional<QByteArray> sealed = crypt(true, plain, iv);
    if (!sealed) return {};
    return {path, iv, *sealed, QStringLiteral("text/plain")};
  }
  std::optional<QByteArray> open(const SecretValue& secret) const {
    if (!key) return secret.value;
    const ThreadStateReleased released;
    if (secret.parameters.size() != 16) return std::nullopt;
    return crypt(false, secret.value, secret.parameters);
  }

 private:
  // AES-128-CBC with PKCS#7 padding.
  std::optional<QByteArray> crypt(bool encrypt, const QByteArray& in, const QByteArray& iv) const {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!context || key->size() != 16 ||
        EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key->constData()),
                          reinterpret_cast<const unsigned char*>(iv.constData()), encrypt ? 1 : 0) != 1)
      return std::nullopt;
    QByteArray out(in.size() + 16, Qt::Uninitialized);
    int written = 0, last = 0;
    auto* to = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(context.get(), to, &written, reinterpret_cast<const unsigned char*>(in.constData()),
                         int(in.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), to + written, &last) != 1) {
      OPENSSL_cleanse(out.data(), size_t(out.size()));
      return std::nullopt;
    }
    out.truncate(written + last);
    return out;
  }
};

// Diffie-Hellman over the 1024-bit group of RFC 2409, the AES key drawn from
// the shared secret with HKDF-SHA-256: the Secret Service's
// "dh-ietf1024-sha256-aes128-cbc-pkcs7", what libsecret asks for first.
class KeyExchange {
 public:
  static inline const QString kAlgorithm = QStringLiteral("dh-ietf1024-sha256-aes128-cbc-pkcs7");

  KeyExchange() : prime_(BN_get_rfc2409_prime_1024(nullptr)), private_(BN_secure_new()), public_(BN_new()) {
    const ThreadStateReleased released;
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> context(BN_CTX_secure_new(), BN_CTX_free);
    BIGNUM* two = BN_new();
    ok_ = prime_ && private_ && public_ && two && context && BN_set_word(two, 2) == 1 &&
          BN_priv_rand(private_, 1023, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 && !BN_is_zero(private_) &&
          BN_mod_exp(public_, two, private_, prime_, context.get()) == 1;
    BN_free(two);
  }
  ~KeyExchange() {
    BN_free(prime_);
    BN_clear_free(private_);
    BN_free(public_);
  }
  KeyExchange(const KeyExchange&) = delete;
  KeyExchange& operator=(const KeyExchange&) = delete;

  bool isReady() const { return ok_; }
  QByteArray publicKey() const {
    QByteArray bytes(BN_num_bytes(public_), Qt::Uninitialized);
    BN_bn2bin(public_, reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
  }
  // The AES key from the keyring's public key; nothing for one out of range.
  std::shared_ptr<QByteArray> key(const QByteArray& theirs) const {
    const ThreadStateReleased released;
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> context(BN_CTX_secure_new(), BN_CTX_free);
    BIGNUM* other = BN_bin2bn(reinterpret_cast<const unsigned char*>(theirs.constData()), int(theirs.size()), nullptr);
    BIGNUM* shared = BN_secure_new();
    BIGNUM* top = BN_dup(prime_);
    std::shared_ptr<QByteArray> derived;
    // 1 < theirs < p - 1: anything else gives a secret an onlooker knows.
    if (context && other && shared && top && BN_sub_word(top, 1) == 1 && BN_cmp(other, BN_value_one()) > 0 &&
        BN_cmp(other, top) < 0 && BN_mod_exp(shared, other, private_, prime_, context.get()) == 1) {
      QByteArray secret(BN_num_bytes(prime_), Qt::Uninitialized);
      if (BN_bn2binpad(shared, reinterpret_cast<unsigned char*>(secret.data()), int(secret.size())) == secret.size())
        derived = hkdf(secret);
      OPENSSL_cleanse(secret.data(), size_t(secret.size()));
    }
    BN_free(other);
    BN_clear_free(shared);
    BN_free(top);
    return derived;
  }

 private:
  // HKDF-SHA-256 with no salt and no info, 16 bytes.
  static std::shared_ptr<QByteArray> hkdf(const QByteArray& secret) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr),
                                                                         EVP_PKEY_CTX_free);
    auto key = std::shared_ptr<QByteArray>(new QByteArray(16, Qt::Uninitialized), [](QByteArray* bytes) {
      OPENSSL_cleanse(bytes->data(), size_t(bytes->size()));
      delete bytes;
    });
    size_t length = size_t(key->size());
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_hkdf_md(context.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_CTX_set1_hkdf_key(context.get(), reinterpret_cast<const unsigned char*>(secret.constData()),
                                   int(secret.size())) != 1 ||
        EVP_PKEY_derive(context.get(), reinterpret_cast<unsigned char*>(key->data()), &length) != 1 ||
        length != size_t(key->size()))
      return nullptr;
    return key;
  }

  BIGNUM* prime_;
  BIGNUM* private_;
  BIGNUM* public_;
  bool ok_ = false;
};

QDBusMessage openSessionCall(const QString& algorithm, const QVariant& input) {
  auto message = QDBusMessage::createMethodCall(kName, kPath, kService, QStringLiteral("OpenSession"));
  message << algorithm << QVariant::fromValue(QDBusVariant(input));
  return message;
}

// An encrypted session, as libsecret opens one; a plain one only where the
// keyring offers no other (as libsecret falls back).
void openSession(const QDeadlineTimer& deadline, bool keyringRuns, const Finish& finish,
                 std::function<void(Session)> then) {
  static const QMetaType registered = qDBusRegisterMetaType<SecretValue>();
  Q_UNUSED(registered);
  auto exchange = std::make_shared<KeyExchange>();
  if (!exchange->isReady()) return finish(KeychainStatus::ioError, {});
  askAsync(openSessionCall(KeyExchange::kAlgorithm, exchange->publicKey()), deadline, [=](const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ReplyMessage) {
      const QDBusObjectPath path = reply.arguments().value(1).value<QDBusObjectPath>();
      const QVariant theirs = reply.arguments().value(0).value<QDBusVariant>().variant();
      if (path.path().isEmpty() || theirs.typeId() != QMetaType::QByteArray) return finish(KeychainStatus::ioError, {});
      const auto key = exchange->key(theirs.toByteArray());
      if (!key) return finish(KeychainStatus::ioError, {});
      return then(Session{path, key});
    }
    if (reply.errorName() != u"org.freedesktop.DBus.Error.NotSupported")
      return finish(failureOf(reply, keyringRuns), {});
    askAsync(openSessionCall(QStringLiteral("plain"), QString()), deadline, [=](const QDBusMessage& plain) {
      if (plain.type() != QDBusMessage::ReplyMessage) return finish(failureOf(plain, keyringRuns), {});
      const QDBusObjectPath path = plain.arguments().value(1).value<QDBusObjectPath>();
      if (path.path().isEmpty()) return finish(KeychainStatus::ioError, {});
      then(Session{path, nullptr});
    });
  });
}

// Runs `body` in a session of its own, closed once it has answered.
void inSession(const QDeadlineTimer& deadline, bool keyringRuns, const Finish& finish,
               std::function<void(Session, Finish)> body) {
  openSession(deadline, keyringRuns, finish, [=](const Session& session) {
    body(session, [=](OSStatus status, const QByteArray& data) {
      auto close = QDBusMessage::createMethodCall(kName, session.path.path(), QStringLiteral("org.freedesktop.Secret.Session"),
                                                  QStringLiteral("Close"));
      askAsync(close, QDeadlineTimer(3000), [](const QDBusMessage&) {});
      finish(status, data);
    });
  });
}

void readItem(const QDBusObjectPath& item, const Session& session, bool base64, const QDeadlineTimer& deadline,
              const Finish& finish) {
  auto message = QDBusMessage::createMethodCall(kName, item.path(), kItem, QStringLiteral("GetSecret"));
  message << QVariant::fromValue(session.path);
  askAsync(message, deadline, [=](const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
      return finish(failureOf(reply, true), {});
    const std::optional<QByteArray> opened = session.open(qdbus_cast<SecretValue>(reply.arguments().at(0)));
    if (!opened) return finish(KeychainStatus::ioError, {});
    finish(KeychainStatus::success, base64 ? QByteArray::fromBase64(*opened) : *opened);
  });
}

// As earlier versions read: an item of type "plaintext" first, else one of
// type "base64". Only an unlocked one is read.
void read(const Request& request, bool keyringRuns, const QDeadlineTimer& deadline, const Finish& finish) {
  inSession(deadline, keyringRuns, finish, [=](const Session& session, const Finish& done) {
    askAsync(searchTyped(request.service, request.account, QStringLiteral("plaintext")), deadline,
             [=](const QDBusMessage& plain) {
               if (plain.type() != QDBusMessage::ReplyMessage || plain.arguments().size() != 2)
                 return done(failureOf(plain, keyringRuns), {});
               if (const auto found = paths(plain.arguments().at(0)); !found.isEmpty())
                 return readItem(found.first(), session, false, deadline, done);
               const bool lockedPlain = !paths(plain.arguments().at(1)).isEmpty();
               askAsync(searchTyped(request.service, request.account, QStringLiteral("base64")), deadline,
                        [=](const QDBusMessage& encoded) {
                          if (encoded.type() != QDBusMessage::ReplyMessage || encoded.arguments().size() != 2)
                            return done(failureOf(encoded, keyringRuns), {});
                          if (const auto found = paths(encoded.arguments().at(0)); !found.isEmpty())
                            return readItem(found.first(), session, true, deadline, done);
                          const bool locked = lockedPlain || !paths(encoded.arguments().at(1)).isEmpty();
                          done(locked ? KeychainStatus::interactionNotAllowed : KeychainStatus::itemNotFound, {});
                        });
             });
  });
}

// Into the default collection, over an item with the same attributes (the
// replace flag). A collection that is missing or would need a prompt fails
// the call: none is made and no prompt is shown.
void write(const Request& request, bool keyringRuns, const QDeadlineTimer& deadline, const Finish& finish) {
  askAsync(readDefaultAlias(), deadline, [=](const QDBusMessage& alias) {
    if (alias.type() != QDBusMessage::ReplyMessage) return finish(failureOf(alias, keyringRuns), {});
    const QString collection = alias.arguments().value(0).value<QDBusObjectPath>().path();
    if (collection.isEmpty()) return finish(KeychainStatus::ioError, {});
    if (collection == u"/") return finish(KeychainStatus::interactionNotAllowed, {});
    inSession(deadline, keyringRuns, finish, [=](const Session& session, const Finish& done) {
      const QMap<QString, QString> attributes{{QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain")},
                                              {QStringLiteral("server"), request.service},
                                              {QStringLiteral("user"), request.account},
                                              {QStringLiteral("type"), QStringLiteral("base64")}};
      const QVariantMap properties{
          {kItem + QStringLiteral(".Label"), request.account + u'@' + request.service},
          {kItem + QStringLiteral(".Attributes"), QVariant::fromValue(attributes)}};
      const SecretValue secret = session.seal(request.secret.toBase64());
      if (secret.session.path().isEmpty()) return done(KeychainStatus::ioError, {});
      auto message = QDBusMessage::createMethodCall(kName, collection, kCollection, QStringLiteral("CreateItem"));
      message << properties << QVariant::fromValue(secret) << true;
      askAsync(message, deadline, [=](const QDBusMessage& created) {
        if (created.type() != QDBusMessage::ReplyMessage || created.arguments().size() != 2)
          return done(failureOf(created, true), {});
        // A prompt is never shown: the item is not written.
        if (!isRoot(created.arguments().at(1))) return done(KeychainStatus::interactionNotAllowed, {});
        done(KeychainStatus::success, {});
      });
    });
  });
}

void deleteEach(QList<QDBusObjectPath> items, const QDeadlineTimer& deadline, const Finish& finish) {
  if (items.isEmpty()) return finish(KeychainStatus::success, {});
  const QDBusObjectPath item = items.takeFirst();
  askAsync(QDBusMessage::createMethodCall(kName, item.path(), kItem, QStringLiteral("Delete")), deadline,
           [=](const QDBusMessage& reply) {
             if (reply.type() != QDBusMessage::ReplyMessage) return finish(failureOf(reply, true), {});
             if (!isRoot(reply.arguments().value(0))) return finish(KeychainStatus::interactionNotAllowed, {});
             deleteEach(items, deadline, finish);
           });
}

// Every item with the service and account; none is no failure.
void remove(const Request& request, bool keyringRuns, const QDeadlineTimer& deadline, const Finish& finish) {
  askAsync(searchItems(request.service, request.account), deadline, [=](const QDBusMessage& found) {
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().size() != 2)
      return finish(failureOf(found, keyringRuns), {});
    if (!paths(found.arguments().at(1)).isEmpty()) return finish(KeychainStatus::interactionNotAllowed, {});
    deleteEach(paths(found.arguments().at(0)), deadline, finish);
  });
}

void perform(const Request& request, bool keyringRuns, const QDeadlineTimer& deadline, const Finish& finish) {
  switch (request.op) {
    case Op::read: return read(request, keyringRuns, deadline, finish);
    case Op::write: return write(request, keyringRuns, deadline, finish);
    case Op::remove: return remove(request, keyringRuns, deadline, finish);
  }
}

}  // namespace secrets

namespace kwallet {

// kwalletd's entry types.
enum EntryType { unknown = 0, password = 1, stream = 2 };

QDBusMessage walletCall(const Daemon& daemon, const QString& method, int handle, const Request& request) {
  QDBusMessage message = wallet::call(daemon, method);
  message << handle << request.service << request.account;
  return message;
}

// `then` gets a reply of the type asked for; anything else fails the call.
void ask(const QDBusMessage& message, QMetaType::Type type, const QDeadlineTimer& deadline, const Finish& finish,
         std::function<void(QVariant)> then) {
  askAsync(message, deadline, [=](const QDBusMessage& reply) {
    const QVariant value = reply.arguments().value(0);
    if (reply.type() != QDBusMessage::ReplyMessage) return finish(failureOf(reply, true), {});
    if (value.typeId() != type) return finish(KeychainStatus::ioError, {});
    then(value);
  });
}

void read(const Daemon& daemon, int handle, const Request& request, const QDeadlineTimer& deadline,
          const Finish& finish) {
  QDBusMessage entryType = walletCall(daemon, QStringLiteral("entryType"), handle, request);
  entryType << request.service;
  ask(entryType, QMetaType::Int, deadline, finish, [=](const QVariant& type) {
    if (type.toInt() == unknown) return finish(KeychainStatus::itemNotFound, {});
    if (type.toInt() != password && type.toInt() != stream) return finish(KeychainStatus::ioError, {});
    const bool text = type.toInt() == password;
    QDBusMessage get = walletCall(daemon, text ? QStringLiteral("readPassword") : QStringLiteral("readEntry"), handle,
                                  request);
    get << request.service;
    ask(get, text ? QMetaType::QString : QMetaType::QByteArray, deadline, finish, [=](const QVariant& value) {
      finish(KeychainStatus::success, text ? value.toString().toUtf8() : value.toByteArray());
    });
  });
}

void write(const Daemon& daemon, int handle, const Request& request, const QDeadlineTimer& deadline,
           const Finish& finish) {
  QDBusMessage put = walletCall(daemon, QStringLiteral("writeEntry"), handle, request);
  put << request.secret << request.service;
  ask(put, QMetaType::Int, deadline, finish, [=](const QVariant& result) {
    finish(result.toInt() == 0 ? KeychainStatus::success : KeychainStatus::ioError, {});
  });
}

// An entry that is not there is no failure.
void remove(const Daemon& daemon, int handle, const Request& request, const QDeadlineTimer& deadline,
            const Finish& finish) {
  QDBusMessage entryType = walletCall(daemon, QStringLiteral("entryType"), handle, request);
  entryType << request.service;
  ask(entryType, QMetaType::Int, deadline, finish, [=](const QVariant& type) {
    if (type.toInt() == unknown) return finish(KeychainStatus::success, {});
    QDBusMessage drop = walletCall(daemon, QStringLiteral("removeEntry"), handle, request);
    drop << request.service;
    ask(drop, QMetaType::Int, deadline, finish, [=](const QVariant& result) {
      finish(result.toInt() == 0 ? KeychainStatus::success : KeychainStatus::ioError, {});
    });
  });
}

// The wallet the gate found open and letting this application in: open
// gives a handle to it without asking anything.
void perform(const Daemon& daemon, const QString& walletName, const Request& request, const QDeadlineTimer& deadline,
             const Finish& finish) {
  QDBusMessage open = wallet::call(daemon, QStringLiteral("open"));
  open << walletName << qlonglong(0) << request.service;
  ask(open, QMetaType::Int, deadline, finish, [=](const QVariant& opened) {
    const int handle = opened.toInt();
    if (handle < 0) return finish(KeychainStatus::interactionNotAllowed, {});
    switch (request.op) {
      case Op::read: return read(daemon, handle, request, deadline, finish);
      case Op::write: return write(daemon, handle, request, deadline, finish);
      case Op::remove: return remove(daemon, handle, request, deadline, finish);
    }
  });
}

}  // namespace kwallet

}  // namespace store

}  // namespace gate

using Done = std::function<void(OSStatus, const QByteArray&)>;
using gate::store::Op;
using gate::store::Request;

// On the keychain thread: asks the keyring what the call needs, keeps the
// store it was asked in and makes the call there. `done` runs once, there:
// with the keyring's refusal, the call's status (and the data read), or
// ioError at the time bound.
void runJob(gate::Need need, const Request& request, int timeoutMs, const Done& done, const KeychainItemText& text = {}) {
  auto answered = std::make_shared<bool>(false);
  const auto finish = [answered, done](OSStatus status, const QByteArray& data) {
    if (*answered) return;
    *answered = true;
    done(status, data);
  };
  const QDeadlineTimer deadline(timeoutMs);
  QTimer::singleShot(timeoutMs, keychainThread(), [finish] { finish(KeychainStatus::ioError, {}); });
  gate::askAsync(need, request.service, request.account, deadline, [=](gate::Verdict allowed) {
    if (*answered) return;
    if (allowed.status != KeychainStatus::success) return finish(allowed.status, {});
    if (!allowed.store) return finish(KeychainStatus::ioError, {});
    const gate::Store store = *allowed.store;
    gate::wallet::keep(store);
    const auto answer = [=](OSStatus status, const QByteArray& data) {
      finish(status, data);
      // Labels are the Secret Service's: a wallet has none.
      if (status == KeychainStatus::success && request.op == Op::write && !store.wallet &&
          (!text.label.isEmpty() || !text.description.isEmpty()))
        gate::describe(request.service, request.account, text);
    };
    if (store.wallet)
      return gate::store::kwallet::perform(*store.wallet, allowed.walletName, request, deadline, answer);
    gate::store::secrets::perform(request, allowed.keyringRuns, deadline, answer);
  });
}

// Runs the call on the keychain thread and blocks the calling thread until it
// answers; the caller runs no loop meanwhile, so none of its timers or posted
// work can run inside the call.
OSStatus runAndWait(gate::Need need, const Request& request, int timeoutMs, QByteArray* data = nullptr,
                    const KeychainItemText& text = {}) {
  struct Answer {
    std::mutex lock;
    std::condition_variable answered;
    std::optional<OSStatus> status;
    QByteArray data;
  };
  auto answer = std::make_shared<Answer>();
  QMetaObject::invokeMethod(
      keychainThread(),
      [=] {
        runJob(
            need, request, timeoutMs,
            [answer](OSStatus status, const QByteArray& read) {
              std::lock_guard<std::mutex> hold(answer->lock);
              answer->status = status;
              answer->data = read;
              answer->answered.notify_all();
            },
            text);
      },
      Qt::QueuedConnection);
  std::unique_lock<std::mutex> hold(answer->lock);
  // The call has its own bound; this one only guards against a keychain thread that never comes to it.
  answer->answered.wait_for(hold, std::chrono::milliseconds(timeoutMs + 1000),
                            [&answer] { return answer->status.has_value(); });
  if (!answer->status) return KeychainStatus::ioError;
  if (data) *data = answer->data;
  return *answer->status;
}

// Starts the call on the keychain thread and returns; `done` gets its answer on
// the calling (main) thread, or ioError at the time bound, whichever is first.
void startAsync(gate::Need need, const Request& request, int timeoutMs, Done done, KeychainItemText text = {}) {
  QObject* caller = QCoreApplication::instance();
  auto answered = std::make_shared<bool>(false);  // read and written on the calling thread only
  QTimer::singleShot(timeoutMs, caller, [answered, done] {
    if (*answered) return;
    *answered = true;
    done(KeychainStatus::ioError, {});
  });
  QMetaObject::invokeMethod(
      keychainThread(),
      [=] {
        runJob(
            need, request, timeoutMs,
            [caller, answered, done](OSStatus status, const QByteArray& data) {
              QMetaObject::invokeMethod(
                  caller, [answered, done, status, data] {
                    if (*answered) return;
                    *answered = true;
                    done(status, data);
                  },
                  Qt::QueuedConnection);
            },
            text);
      },
      Qt::QueuedConnection);
}

Request readRequest(const QString& service, const QString& account) { return {Op::read, service, account, {}}; }

// Writes the item over any with the same attributes (the replace flag).
Request writeRequest(const QString& service, const QString& account, const QByteArray& secret) {
  return {Op::write, service, account, secret};
}

Request removeRequest(const QString& service, const QString& account) { return {Op::remove, service, account, {}}; }

void writeAsync(const QString& service, const QString& account, const QByteArray& secret, int timeoutMs,
                const Keychain::StatusAnswer& answer, const KeychainItemText& text = {}) {
  startAsync(
      gate::Need::writeDefault, writeRequest(service, account, secret), timeoutMs,
      [answer](OSStatus status, const QByteArray&) { answer(status); }, text);
}

}  // namespace

OSStatus SecretServiceKeychain::add(const QString& service, const QString& account, const QByteArray& secret,
                                    const KeychainItemText& text) {
  const auto existing = copyMatching(service, account);
  if (existing.status == KeychainStatus::success) return KeychainStatus::duplicateItem;
  if (existing.status != KeychainStatus::itemNotFound) return existing.status;
  return write(service, account, secret, text);
}

OSStatus SecretServiceKeychain::replace(const QString& service, const QString& account, const QByteArray& secret) {
  const auto existing = copyMatching(service, account);
  if (existing.status != KeychainStatus::success) return existing.status;
  return write(service, account, secret);
}

OSStatus SecretServiceKeychain::write(const QString& service, const QString& account, const QByteArray& secret,
                                      const KeychainItemText& text) {
  return runAndWait(gate::Need::writeDefault, writeRequest(service, account, secret), timeoutMs_, nullptr, text);
}

KeychainReadResult SecretServiceKeychain::copyMatching(const QString& service, const QString& account) {
  QByteArray data;
  const OSStatus status = runAndWait(gate::Need::readItem, readRequest(service, account), timeoutMs_, &data);
  return {status, status == KeychainStatus::success ? data : QByteArray()};
}

OSStatus SecretServiceKeychain::remove(const QString& service, const QString& account) {
  return runAndWait(gate::Need::removeItem, removeRequest(service, account), timeoutMs_);
}

void SecretServiceKeychain::copyMatchingAsync(const QString& service, const QString& account, ReadAnswer answer) {
  startAsync(gate::Need::readItem, readRequest(service, account), timeoutMs_,
             [answer](OSStatus status, const QByteArray& data) {
               answer({status, status == KeychainStatus::success ? data : QByteArray()});
             });
}

void SecretServiceKeychain::addAsync(const QString& service, const QString& account, const QByteArray& secret,
                                     StatusAnswer answer, const KeychainItemText& text) {
  const int timeoutMs = timeoutMs_;
  copyMatchingAsync(service, account, [service, account, secret, answer, timeoutMs, text](KeychainReadResult existing) {
    if (existing.status == KeychainStatus::success) return answer(KeychainStatus::duplicateItem);
    if (existing.status != KeychainStatus::itemNotFound) return answer(existing.status);
    writeAsync(service, account, secret, timeoutMs, answer, text);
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
  startAsync(gate::Need::removeItem, removeRequest(service, account), timeoutMs_,
             [answer](OSStatus status, const QByteArray&) { answer(status); });
}

void SecretServiceKeychain::whenServiceAppears(QObject* context, std::function<void()> appeared) {
  auto* watcher = new QDBusServiceWatcher(QStringLiteral("org.freedesktop.secrets"), QDBusConnection::sessionBus(),
                                          QDBusServiceWatcher::WatchForRegistration, context);
  QObject::connect(watcher, &QDBusServiceWatcher::serviceRegistered, context,
                   [appeared = std::move(appeared)] { appeared(); });
}
