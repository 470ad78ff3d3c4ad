/*
 * Turns a session snapshot into an authenticated JSON envelope and back, and manages the key that
 * both directions need. Sealing serialises the snapshot with its validity times, computes a code
 * over those bytes and wraps both as Base64. Opening runs the other way and checks the code before
 * it reads the payload, then the version and times. The codec functions hold no state, so the
 * caller passes in a key obtained from the store. The store's blocking and asynchronous paths
 * share one cached key and one retry pause, and asynchronous callers wait in a queue that a single
 * keychain request answers.
 */
#include "session/FocusSessionRecovery.h"

#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "session/JsonCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <utility>
#include <algorithm>

namespace FocusSessionRecoveryEnvelopeCodec {

namespace {

// Sorts its own copy, so the caller's list keeps its order. QJsonObject already orders keys, and
// sorting the arrays too means lists that differ only in order give the same bytes. Duplicates
// stay.
QJsonArray sortedArray(QStringList list) {
  std::sort(list.begin(), list.end());
  return QJsonArray::fromStringList(list);
}

QByteArray compact(const QJsonObject& object) {
  QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
  // In compact JSON a slash can only stand inside a string; escape it as the
  // stored format does. Readers accept both forms.
  bytes.replace("/", "\\/");
  return bytes;
}

// A top-level array is refused just like bad syntax, so callers can go straight to looking up
// members.
std::optional<QJsonObject> parseObject(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

// A missing member reads as undefined, which is not a number, so absence fails here without a
// separate check. The fraction is kept.
std::optional<Millis> readMillis(const QJsonValue& v) {
  if (!v.isDouble() || !std::isfinite(v.toDouble())) return std::nullopt;
  return v.toDouble();
}

// Rounds to the nearest whole millisecond, since QDateTime holds no finer step: 1500.6 becomes
// 1501.
std::optional<QDateTime> readDate(const QJsonValue& v) {
  const auto ms = readMillis(v);
  if (!ms) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*ms)), Qt::UTC);
}

std::optional<QStringList> readStrings(const QJsonValue& v) { return JsonCoding<QStringList>::decode(v); }

// Strict standard Base64: a bad character or padding rejects the whole value.
std::optional<QByteArray> readBytes(const QJsonValue& v) {
  if (!v.isString()) return std::nullopt;
  const auto result = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok) return std::nullopt;
  // fromLatin1 folds non-Latin-1 characters; make sure nothing was folded.
  if (v.toString().toLatin1().size() != v.toString().size()) return std::nullopt;
  return result.decoded;
}

// Reads an object whose single case key names the kind, such as {"manual":{}} or
// {"schedule":{"ruleID":"..."}}. Other keys are ignored, but a schedule without a readable rule ID
// fails as a whole.
std::optional<FocusSessionRecoveryOrigin> readOrigin(const QJsonValue& v) {
  if (!v.isObject()) return std::nullopt;
  const QJsonObject o = v.toObject();
  const bool hasManual = o.contains(QStringLiteral("manual"));
  const bool hasSchedule = o.contains(QStringLiteral("schedule"));
  if (hasManual == hasSchedule) return std::nullopt;  // exactly one case key
  if (hasManual) {
    if (!o.value(QStringLiteral("manual")).isObject()) return std::nullopt;
    return FocusSessionRecoveryOrigin::manual();
  }
  const QJsonValue inner = o.value(QStringLiteral("schedule"));
  if (!inner.isObject()) return std::nullopt;
  const auto id = JsonCoding<QUuid>::decode(inner.toObject().value(QStringLiteral("ruleID")));
  if (!id) return std::nullopt;
  return FocusSessionRecoveryOrigin::schedule(*id);
}

// Absent optionals are left out instead of written as null. A list that is present but empty is
// still written as [], so the two cases stay distinct after a round trip.
QJsonObject snapshotObject(const FocusSessionRecoverySnapshot& s) {
  QJsonObject o;
  o.insert("state", s.state);
  if (s.excludedSystemAppBundleIDs) o.insert("excludedSystemAppBundleIDs", sortedArray(*s.excludedSystemAppBundleIDs));
  if (s.activeSessionPresetID) o.insert("activeSessionPresetID", JsonCoding<QUuid>::encode(*s.activeSessionPresetID));
  o.insert("totalDurationSeconds", s.totalDurationSeconds);
  o.insert("remainingTimeSeconds", s.remainingTimeSeconds);
  o.insert("elapsedTimeSeconds", s.elapsedTimeSeconds);
  if (s.sessionStartTime) o.insert("sessionStartTime", millis(*s.sessionStartTime));
  o.insert("pauseCountThisSession", s.pauseCountThisSession);
  o.insert("blockedDomains", sortedArray(s.blockedDomains));
  if (s.blockedAppBundleIDs) o.insert("blockedAppBundleIDs", sortedArray(*s.blockedAppBundleIDs));
  o.insert("lastUpdatedAt", millis(s.lastUpdatedAt));
  if (s.origin) {
    QJsonObject origin;
    if (s.origin->kind == FocusSessionRecoveryOrigin::Kind::manual) {
      origin.insert("manual", QJsonObject());
    } else {
      origin.insert("schedule", QJsonObject{{"ruleID", JsonCoding<QUuid>::encode(s.origin->ruleID)}});
    }
    o.insert("origin", origin);
  }
  return o;
}

// Rebuilds a snapshot or gives nothing, never a partly filled one. Only the kinds of the members
// are checked here: negative durations and unknown state names pass, and
// FocusSessionRecoveryPolicy::configuration deals with them.
std::optional<FocusSessionRecoverySnapshot> snapshotFrom(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  FocusSessionRecoverySnapshot s;
  const auto state = JsonCoding<QString>::decode(o.value("state"));
  const auto total = JsonCoding<qint64>::decode(o.value("totalDurationSeconds"));
  const auto remaining = JsonCoding<qint64>::decode(o.value("remainingTimeSeconds"));
  const auto elapsed = JsonCoding<qint64>::decode(o.value("elapsedTimeSeconds"));
  const auto pauses = JsonCoding<qint64>::decode(o.value("pauseCountThisSession"));
  const auto domains = readStrings(o.value("blockedDomains"));
  const auto updated = readDate(o.value("lastUpdatedAt"));
  if (!state || !total || !remaining || !elapsed || !pauses || !domains || !updated) return std::nullopt;
  s.state = *state;
  s.totalDurationSeconds = *total;
  s.remainingTimeSeconds = *remaining;
  s.elapsedTimeSeconds = *elapsed;
  s.pauseCountThisSession = *pauses;
  s.blockedDomains = *domains;
  s.lastUpdatedAt = *updated;

  // Separates "not there" from "there but wrong". Absent or null leaves the field empty, while in
  // the blocks below a value that is present but fails to decode rejects the whole snapshot.
  auto optional = [&o](const char* name) -> std::optional<QJsonValue> {
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return v;
  };
  if (auto v = optional("excludedSystemAppBundleIDs")) {
    if (!(s.excludedSystemAppBundleIDs = readStrings(*v))) return std::nullopt;
  }
  if (auto v = optional("activeSessionPresetID")) {
    if (!(s.activeSessionPresetID = JsonCoding<QUuid>::decode(*v))) return std::nullopt;
  }
  if (auto v = optional("sessionStartTime")) {
    if (!(s.sessionStartTime = readDate(*v))) return std::nullopt;
  }
  if (auto v = optional("blockedAppBundleIDs")) {
    if (!(s.blockedAppBundleIDs = readStrings(*v))) return std::nullopt;
  }
  if (auto v = optional("origin")) {
    if (!(s.origin = readOrigin(*v))) return std::nullopt;
  }
  return s;
}

// The message comes first and the key second. Swapping them would still compile, as both are byte
// arrays, but would yield different codes and make stored envelopes unreadable.
QByteArray hmac(const QByteArray& payload, const QByteArray& key) {
  return QMessageAuthenticationCode::hash(payload, key, QCryptographicHash::Sha256);
}

// Compares in time independent of where the first difference is.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered with OR, so a later equal byte cannot clear an earlier mismatch: 0x41
  // against 0x43 leaves 0x02 in diff to the end. Returning early from this loop would make the
  // time depend on the data.
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

QByteArray encodeSnapshot(const FocusSessionRecoverySnapshot& snapshot) { return compact(snapshotObject(snapshot)); }

QByteArray encodePayload(const Payload& p) {
  QJsonObject o;
  o.insert("version", p.version);
  o.insert("snapshot", snapshotObject(p.snapshot));
  o.insert("issuedAt", p.issuedAt);
  o.insert("expiresAt", p.expiresAt);
  return compact(o);
}

std::optional<FocusSessionRecoverySnapshot> decodeSnapshot(const QByteArray& json) {
  const auto o = parseObject(json);
  if (!o) return std::nullopt;
  return snapshotFrom(*o);
}

// Checks structure only. Whether the version and the times are acceptable is decided in open.
std::optional<Payload> decodePayload(const QByteArray& json) {
  const auto o = parseObject(json);
  if (!o) return std::nullopt;
  Payload p;
  const auto version = JsonCoding<qint64>::decode(o->value("version"));
  const auto snapshot = snapshotFrom(o->value("snapshot"));
  const auto issued = readMillis(o->value("issuedAt"));
  const auto expires = readMillis(o->value("expiresAt"));
  if (!version || !snapshot || !issued || !expires) return std::nullopt;
  p.version = *version;
  p.snapshot = *snapshot;
  p.issuedAt = *issued;
  p.expiresAt = *expires;
  return p;
}

// The payload travels as Base64 text, not as nested JSON, so the reader gets back the exact bytes
// the code was computed over and does not depend on re-encoding them identically.
QByteArray encodeEnvelope(const QByteArray& payloadBytes, const QByteArray& code) {
  QJsonObject o;
  o.insert("payload", QString::fromLatin1(payloadBytes.toBase64()));
  o.insert("authenticationCode", QString::fromLatin1(code.toBase64()));
  return compact(o);
}

// Gives nothing if the key is under 32 bytes. The version keeps its default of 1, the one value
// open accepts.
std::optional<QByteArray> seal(const FocusSessionRecoverySnapshot& snapshot, Millis now, const QByteArray& key) {
  if (key.size() < kMinimumKeyLength) return std::nullopt;
  Payload payload;
  payload.snapshot = snapshot;
  payload.issuedAt = now;
  // Times are in milliseconds, so the 86400 seconds become 86,400,000. This is also the longest
  // window open allows; raising it here alone would produce envelopes that open refuses.
  payload.expiresAt = now + kValiditySeconds * 1000.0;
  const QByteArray payloadBytes = encodePayload(payload);
  return encodeEnvelope(payloadBytes, hmac(payloadBytes, key));
}

// The error tells how far the data got: authenticationFailed covers unreadable text, a wrong code
// and an undecodable payload, unauthorized a bad version or window, and expired a time outside the
// window.
RecoveryResult<FocusSessionRecoverySnapshot> open(const QByteArray& data, Millis now, const QByteArray& key) {
  using E = FocusSessionRecoveryEnvelopeError;
  using R = RecoveryResult<FocusSessionRecoverySnapshot>;
  if (key.size() < kMinimumKeyLength) return R::fail(E::invalidKey);
  const auto envelope = parseObject(data);
  if (!envelope) return R::fail(E::authenticationFailed);
  const auto payloadBytes = readBytes(envelope->value("payload"));
  const auto code = readBytes(envelope->value("authenticationCode"));
  if (!payloadBytes || !code) return R::fail(E::authenticationFailed);
  // Must stay ahead of decodePayload, so that payload content is interpreted only after its code
  // has matched.
  if (!constantTimeEquals(hmac(*payloadBytes, key), *code)) return R::fail(E::authenticationFailed);
  const auto payload = decodePayload(*payloadBytes);
  if (!payload) return R::fail(E::authenticationFailed);
  // Even an authenticated payload may not claim a longer life than seal grants. A window of
  // exactly 86,400,000 ms passes; zero, negative or longer ones do not.
  const double window = payload->expiresAt - payload->issuedAt;
  if (payload->version != 1 || !(window > 0) || window > kValiditySeconds * 1000.0) return R::fail(E::unauthorized);
  // The clock may lag the issue time by up to 900,000 ms, but expiry has no such allowance. With
  // issuedAt 1,000,000 and expiresAt 87,400,000, any now from 100,000 to 87,400,000 opens, both
  // ends included.
  if (now < payload->issuedAt - kClockSkewSeconds * 1000.0 || now > payload->expiresAt) return R::fail(E::expired);
  return R::ok(payload->snapshot);
}

}  // namespace FocusSessionRecoveryEnvelopeCodec

// ---------------------------------------------------------------- key store

FocusSessionRecoveryMACKeyStore::FocusSessionRecoveryMACKeyStore(Keychain& keychain, Clock& clock)
    : keychain_(keychain), clock_(clock) {}

namespace {
// Statuses worth another try later. They become keyUnavailable and start the retry pause; other
// failures become invalidKey.
bool isTemporary(OSStatus status) {
  return status == KeychainStatus::interactionNotAllowed || status == KeychainStatus::notAvailable ||
         status == KeychainStatus::ioError;
}
}  // namespace

FocusSessionRecoveryMACKeyStore::~FocusSessionRecoveryMACKeyStore() { *alive_ = false; }

RecoveryResult<std::optional<QByteArray>> FocusSessionRecoveryMACKeyStore::load() {
  return interpret(keychain_.copyMatching(FocusSessionRecoveryKeychainPolicy::kService,
                                          FocusSessionRecoveryKeychainPolicy::kAccount));
}

// Has three outcomes: a usable key, success with an empty value when no item exists, or an error.
// Only the empty success lets callers create a key, so an unreadable or too short item is reported
// and not replaced.
RecoveryResult<std::optional<QByteArray>> FocusSessionRecoveryMACKeyStore::interpret(const KeychainReadResult& read) {
  using E = FocusSessionRecoveryEnvelopeError;
  using R = RecoveryResult<std::optional<QByteArray>>;
  if (read.status == KeychainStatus::itemNotFound) return R::ok(std::nullopt);
  if (isTemporary(read.status)) return R::fail(E::keyUnavailable);
  if (read.status != KeychainStatus::success) return R::fail(E::invalidKey);
  if (read.data.size() < FocusSessionRecoveryEnvelopeCodec::kMinimumKeyLength) return R::fail(E::invalidKey);
  return R::ok(read.data);
}

// Blocking path: memory first, then the keychain, then a new key. An error leaves cachedKey_
// empty, so a later call can try again.
RecoveryResult<QByteArray> FocusSessionRecoveryMACKeyStore::loadOrCreate() {
  using E = FocusSessionRecoveryEnvelopeError;
  using R = RecoveryResult<QByteArray>;
  if (cachedKey_) return R::ok(*cachedKey_);
  // A keychain that was unavailable a moment ago is not asked again on every tick.
  if (lastUnavailableAt_ && clock_.uptime() - *lastUnavailableAt_ < kRetryIntervalSeconds)
    return R::fail(E::keyUnavailable);
  lastUnavailableAt_.reset();

  // Only keyUnavailable starts the pause. After invalidKey the next call goes to the keychain
  // again.
  auto fail = [this](E error) {
    if (error == E::keyUnavailable) lastUnavailableAt_ = clock_.uptime();
    return R::fail(error);
  };

  auto found = load();
  if (found.error) return fail(*found.error);
  // The outer optional is set because there was no error; the inner one tells whether an item
  // exists.
  if (*found.value) {
    cachedKey_ = **found.value;
    return R::ok(*cachedKey_);
  }

  // The buffer can start uninitialized because fillRange overwrites it entirely: 32 bytes as eight
  // 4-byte words. A length that is not a multiple of 4 would leave its last bytes unset.
  QByteArray fresh(FocusSessionRecoveryEnvelopeCodec::kMinimumKeyLength, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(fresh.data()), fresh.size() / 4);
  const OSStatus added = keychain_.add(FocusSessionRecoveryKeychainPolicy::kService,
                                       FocusSessionRecoveryKeychainPolicy::kAccount, fresh,
                                       FocusSessionRecoveryKeychainPolicy::itemText());
  // The key is cached only once the keychain has accepted it. Otherwise a snapshot could be sealed
  // under a key that is lost when the process ends.
  if (added == KeychainStatus::success) {
    cachedKey_ = fresh;
    return R::ok(fresh);
  }
  // An item appeared between the load and the add. The stored key wins and the fresh one is
  // dropped; if the item has vanished again, this gives up instead of looping.
  if (added == KeychainStatus::duplicateItem) {
    auto again = load();
    if (again.error) return fail(*again.error);
    if (!*again.value) return fail(E::invalidKey);
    cachedKey_ = **again.value;
    return R::ok(*cachedKey_);
  }
  return fail(isTemporary(added) ? E::keyUnavailable : E::invalidKey);
}

// Ends an asynchronous request: records the outcome first, then tells the callers, so an answer
// that asks the store again already sees the cached key or the pause.
void FocusSessionRecoveryMACKeyStore::answerWaiting(const RecoveryResult<QByteArray>& result) {
  if (result.error == FocusSessionRecoveryEnvelopeError::keyUnavailable) lastUnavailableAt_ = clock_.uptime();
  if (result.value) cachedKey_ = *result.value;
  // The queue is emptied before any answer runs. An answer may call requestKey, which would
  // otherwise change the vector during the loop or take the finished request for one still out.
  const auto answers = std::exchange(waiting_, {});
  for (const auto& answer : answers) answer(result);
}

// Follows the same steps as loadOrCreate, as chained callbacks: read, add if nothing is there,
// read again on a duplicate. Each path through the chain must end in answerWaiting while the store
// lives, or waiting_ stays filled and later callers queue without a new request.
void FocusSessionRecoveryMACKeyStore::requestKey(KeyAnswer answer) {
  using E = FocusSessionRecoveryEnvelopeError;
  using R = RecoveryResult<QByteArray>;
  if (cachedKey_) return answer(R::ok(*cachedKey_));
  if (lastUnavailableAt_ && clock_.uptime() - *lastUnavailableAt_ < kRetryIntervalSeconds)
    return answer(R::fail(E::keyUnavailable));
  waiting_.push_back(std::move(answer));
  if (waiting_.size() > 1) return;  // the request out answers this one too
  lastUnavailableAt_.reset();

  using namespace FocusSessionRecoveryKeychainPolicy;
  // Keychain callbacks may run after the store is gone. The store holds the owning pointer, so
  // this weak one expires with it, and each callback must test it before touching a member.
  std::weak_ptr<bool> alive = alive_;
  const auto foundOrFail = [this](const RecoveryResult<std::optional<QByteArray>>& found) {
    if (found.error) return answerWaiting(R::fail(*found.error));
    if (!*found.value) return answerWaiting(R::fail(E::invalidKey));
    answerWaiting(R::ok(**found.value));
  };
  keychain_.copyMatchingAsync(kService, kAccount, [this, alive, foundOrFail](const KeychainReadResult& read) {
    if (alive.expired()) return;
    const auto found = interpret(read);
    // Only a successful read that found no item goes on to create a key.
    if (found.error || *found.value) return foundOrFail(found);
    QByteArray fresh(FocusSessionRecoveryEnvelopeCodec::kMinimumKeyLength, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(fresh.data()), fresh.size() / 4);
    keychain_.addAsync(
        kService, kAccount, fresh,
        [this, alive, fresh, foundOrFail](OSStatus added) {
          if (alive.expired()) return;
          if (added == KeychainStatus::success) return answerWaiting(R::ok(fresh));
          if (added != KeychainStatus::duplicateItem)
            return answerWaiting(R::fail(isTemporary(added) ? E::keyUnavailable : E::invalidKey));
          // Another process made it meanwhile: use theirs.
          keychain_.copyMatchingAsync(kService, kAccount, [alive, foundOrFail](const KeychainReadResult& again) {
            if (!alive.expired()) foundOrFail(interpret(again));
          });
        },
        itemText());
  });
}

// Skips short keys, duplicates and the key in use. While nothing is cached, no key counts as the
// one in use, so a copy of it may be listed too.
QList<QByteArray> FocusSessionRecoveryMACKeyStore::otherKeys() {
  QList<QByteArray> keys;
  for (const QByteArray& key : keychain_.copiesElsewhere(FocusSessionRecoveryKeychainPolicy::kService,
                                                          FocusSessionRecoveryKeychainPolicy::kAccount))
    if (key.size() >= FocusSessionRecoveryEnvelopeCodec::kMinimumKeyLength && key != cachedKey_ && !keys.contains(key))
      keys.append(key);
  return keys;
}

void FocusSessionRecoveryMACKeyStore::forgetOtherKeys() {
  keychain_.removeCopiesElsewhere(FocusSessionRecoveryKeychainPolicy::kService,
                                  FocusSessionRecoveryKeychainPolicy::kAccount);
}
