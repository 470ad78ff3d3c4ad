#pragma once
// The sealed crash-recovery snapshot of a running or paused session.
//
// The snapshot travels inside an authenticated envelope: HMAC-SHA256 over the
// exact payload bytes, with a version and a validity window, so a tampered,
// foreign or stale snapshot is rejected whole. This envelope alone writes dates
// as milliseconds since 1970 and sorts its keys.
#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <vector>
#include <optional>
#include <variant>

#include "platform/Keychain.h"
#include "platform/PlatformWording.h"
class Clock;

struct FocusSessionRecoveryOrigin {
  enum class Kind { schedule, manual };
  Kind kind = Kind::manual;
  QUuid ruleID;  // only for schedule

  static FocusSessionRecoveryOrigin manual() { return {Kind::manual, {}}; }
  static FocusSessionRecoveryOrigin schedule(const QUuid& ruleID) { return {Kind::schedule, ruleID}; }
  bool operator==(const FocusSessionRecoveryOrigin& o) const {
    return kind == o.kind && (kind == Kind::manual || ruleID == o.ruleID);
  }
};

struct FocusSessionRecoverySnapshot {
  QString state;  // "active" or "paused"
  std::optional<QStringList> excludedSystemAppBundleIDs;
  std::optional<QUuid> activeSessionPresetID;
  qint64 totalDurationSeconds = 0;
  qint64 remainingTimeSeconds = 0;
  qint64 elapsedTimeSeconds = 0;
  std::optional<QDateTime> sessionStartTime;
  qint64 pauseCountThisSession = 0;
  QStringList blockedDomains;
  std::optional<QStringList> blockedAppBundleIDs;
  QDateTime lastUpdatedAt;
  std::optional<FocusSessionRecoveryOrigin> origin;

  bool operator==(const FocusSessionRecoverySnapshot&) const = default;
};

enum class FocusSessionRecoveryEnvelopeError {
  invalidKey,
  unauthorized,
  expired,
  authenticationFailed,
  // The keychain could not be asked right now (locked collection, no Secret
  // Service, no answer in time). Unlike invalidKey, the stored snapshot is kept.
  keyUnavailable,
};

template <typename T>
struct RecoveryResult {
  std::optional<T> value;
  std::optional<FocusSessionRecoveryEnvelopeError> error;
  static RecoveryResult ok(T v) { return {std::move(v), std::nullopt}; }
  static RecoveryResult fail(FocusSessionRecoveryEnvelopeError e) { return {std::nullopt, e}; }
  explicit operator bool() const { return value.has_value(); }
};

namespace FocusSessionRecoveryEnvelopeCodec {

inline constexpr double kValiditySeconds = 86400;
inline constexpr double kClockSkewSeconds = 900;
inline constexpr int kMinimumKeyLength = 32;

// Dates at full precision: milliseconds since 1970, fraction allowed.
using Millis = double;

struct Payload {
  qint64 version = 1;
  FocusSessionRecoverySnapshot snapshot;
  Millis issuedAt = 0;
  Millis expiresAt = 0;
};

// The compact, key-sorted JSON text of a snapshot / payload (slashes escaped).
QByteArray encodeSnapshot(const FocusSessionRecoverySnapshot& snapshot);
QByteArray encodePayload(const Payload& payload);
std::optional<FocusSessionRecoverySnapshot> decodeSnapshot(const QByteArray& json);
std::optional<Payload> decodePayload(const QByteArray& json);
// The envelope text for given payload bytes and code.
QByteArray encodeEnvelope(const QByteArray& payloadBytes, const QByteArray& code);

std::optional<QByteArray> seal(const FocusSessionRecoverySnapshot& snapshot, Millis now, const QByteArray& key);
RecoveryResult<FocusSessionRecoverySnapshot> open(const QByteArray& data, Millis now, const QByteArray& key);

inline Millis millis(const QDateTime& t) { return Millis(t.toMSecsSinceEpoch()); }

}  // namespace FocusSessionRecoveryEnvelopeCodec

// The stored envelope exactly as read at start-up, held unopened until launch recovery.
struct FocusSessionPendingRecoveryEnvelope {
  std::optional<QByteArray> data;
  bool isEmpty() const { return !data.has_value(); }
};

namespace FocusSessionRecoveryKeychainPolicy {
inline const QString kService = QStringLiteral("com.kelvo.app.session-recovery");
inline const QString kAccount = QStringLiteral("snapshot-mac.v1");
inline const QString kLabel = QStringLiteral("Kelvo session recovery key");
inline const QString kDescription = QStringLiteral("Authenticates crash recovery state for this Mac");
// How a keyring manager shows the item.
inline KeychainItemText itemText() { return {kLabel, PlatformWording::adapt(kDescription)}; }
}  // namespace FocusSessionRecoveryKeychainPolicy

// Supplies the recovery key: read from the keychain, created once with 32 bytes
// from the system's secure random generator, then kept in memory. The key is
// never logged and never written anywhere but the keychain.
class FocusSessionRecoveryMACKeyStore {
 public:
  // After a temporary keychain failure the keychain is not asked again for this long.
  static constexpr double kRetryIntervalSeconds = 60;

  using KeyAnswer = std::function<void(const RecoveryResult<QByteArray>&)>;

  FocusSessionRecoveryMACKeyStore(Keychain& keychain, Clock& clock);
  ~FocusSessionRecoveryMACKeyStore();
  RecoveryResult<QByteArray> loadOrCreate();
  // The same without waiting: `answer` runs at once when the key is cached or
  // the keychain answers at once, else later on the main thread. Requests made
  // while one is out share its answer; the keychain is asked once.
  void requestKey(KeyAnswer answer);
  bool hasCachedKey() const { return cachedKey_.has_value(); }
  // Keys of at least the key's length kept beside the one loadOrCreate
  // answers (a file beside the keyring): a snapshot sealed under one opens.
  QList<QByteArray> otherKeys();
  // Drops them, once what one of them sealed is sealed again under the key.
  void forgetOtherKeys();
  bool isAwaitingKeychain() const { return !waiting_.empty(); }

 private:
  RecoveryResult<std::optional<QByteArray>> load();
  static RecoveryResult<std::optional<QByteArray>> interpret(const KeychainReadResult& read);
  void answerWaiting(const RecoveryResult<QByteArray>& result);

  Keychain& keychain_;
  Clock& clock_;
  std::optional<QByteArray> cachedKey_;
  std::optional<double> lastUnavailableAt_;
  std::vector<KeyAnswer> waiting_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
