#pragma once
// Generic-password items by service and account, answered with the platform's
// status codes. Live in the Secret Service or KWallet, one store decided once
// (a secret is never written in the clear); every call is bounded in time
// (platform/linux/freedesktop/SecretServiceKeychain.h).
// InMemoryKeychain (platform/fake/InMemoryKeychain.h) is the fake, with
// scriptable failures.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

using OSStatus = int;

namespace KeychainStatus {
inline constexpr OSStatus success = 0;
inline constexpr OSStatus param = -50;
inline constexpr OSStatus allocate = -108;
inline constexpr OSStatus ioError = -36;           // a keyring runs but failed, or did not answer in time
inline constexpr OSStatus notAvailable = -25291;   // no keychain service runs at all
inline constexpr OSStatus authFailed = -25293;
inline constexpr OSStatus duplicateItem = -25299;
inline constexpr OSStatus itemNotFound = -25300;
inline constexpr OSStatus interactionNotAllowed = -25308;  // locked, and prompting is forbidden
inline constexpr OSStatus decode = -26275;
}  // namespace KeychainStatus

// How a keyring manager shows an item that `add` makes; nothing set leaves the keyring's own.
struct KeychainItemText {
  QString label;
  QString description;
};

struct KeychainReadResult {
  OSStatus status = KeychainStatus::itemNotFound;
  QByteArray data;
};

class Keychain {
 public:
  using ReadAnswer = std::function<void(KeychainReadResult)>;
  using StatusAnswer = std::function<void(OSStatus)>;

  virtual ~Keychain() = default;
  // Adds an item; duplicateItem when one exists for the service and account.
  virtual OSStatus add(const QString& service, const QString& account, const QByteArray& secret,
                       const KeychainItemText& text = {}) = 0;
  virtual KeychainReadResult copyMatching(const QString& service, const QString& account) = 0;
  // Writes over an existing item in one step: itemNotFound when there is none,
  // and on any failure the item keeps its old secret (never removed first).
  virtual OSStatus replace(const QString& service, const QString& account, const QByteArray& secret) = 0;
  virtual OSStatus remove(const QString& service, const QString& account) = 0;

  // The same calls for the main thread's own work: the answer comes later
  // through `answer`, on the main thread, and nothing waits for it meanwhile.
  // A keychain that answers at once (the fakes, a file) calls `answer` before returning.
  virtual void copyMatchingAsync(const QString& service, const QString& account, ReadAnswer answer) {
    answer(copyMatching(service, account));
  }
  virtual void addAsync(const QString& service, const QString& account, const QByteArray& secret, StatusAnswer answer,
                        const KeychainItemText& text = {}) {
    answer(add(service, account, secret, text));
  }
  virtual void replaceAsync(const QString& service, const QString& account, const QByteArray& secret,
                            StatusAnswer answer) {
    answer(replace(service, account, secret));
  }
  virtual void removeAsync(const QString& service, const QString& account, StatusAnswer answer) {
    answer(remove(service, account));
  }

  // Secrets of the item kept in places other than the one copyMatching answers
  // from (a file beside a keyring), so that what was sealed under any of them opens.
  virtual QList<QByteArray> copiesElsewhere(const QString& service, const QString& account) {
    Q_UNUSED(service);
    Q_UNUSED(account);
    return {};
  }
  // Drops those copies, once what they sealed is sealed again under the item's own secret.
  virtual void removeCopiesElsewhere(const QString& service, const QString& account) {
    Q_UNUSED(service);
    Q_UNUSED(account);
  }

  static Keychain& shared();
  static void setShared(std::shared_ptr<Keychain> keychain);
};
