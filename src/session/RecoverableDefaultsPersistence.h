#pragma once
// Keeps one structured value under one user-defaults key so that damaged data
// is never silently lost: a versioned JSON envelope, a backup of the last good
// envelope, quarantine lists for unreadable values, and a load result that
// tells an owner to refuse writes when nothing could be read back.
//
// Stateless: every owner keeps its own allows-writes flag. A payload type T
// needs a JsonCoding<T> specialisation (encode to / decode from QJsonValue).
#include "platform/UserDefaults.h"
#include "session/CompactSecondsEnvelope.h"
#include "session/JsonCoding.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <optional>
#include <type_traits>

namespace RecoverableDefaults {

inline const QString kBackupSuffix = QStringLiteral(".recovery.backup.v1");
inline const QString kQuarantineSuffix = QStringLiteral(".recovery.quarantine.v1");

inline QString backupKey(const QString& key) { return key + kBackupSuffix; }
inline QString quarantineKey(const QString& key) { return key + kQuarantineSuffix; }

// Adds the stored object's bytes to the list Q + ".recovery.quarantine.v1" unless
// a byte-equal entry is there: data unchanged, another property list as its
// binary form, anything else as the UTF-8 of a stable textual rendering.
void quarantine(const QVariant& object, UserDefaults& defaults, const QString& key);
QByteArray quarantineBytes(const QVariant& object);

// The JSON value inside an envelope of version 1, or nothing.
std::optional<QJsonValue> envelopePayload(const QByteArray& data);
std::optional<QJsonValue> parseJson(const QByteArray& data);
QByteArray encodeEnvelope(const QJsonValue& payload);
// True when the text holds no whitespace at all, as the compact writer leaves it.
// A hand-edited or foreign form usually has some and takes the full load.
bool looksCompact(const QByteArray& json);

}  // namespace RecoverableDefaults

template <typename T>
struct RecoverableLoadResult {
  enum class Kind { loaded, missing, unrecoverable };
  Kind kind = Kind::missing;
  std::optional<T> value;

  static RecoverableLoadResult loaded(T v) { return {Kind::loaded, std::move(v)}; }
  static RecoverableLoadResult missing() { return {Kind::missing, std::nullopt}; }
  static RecoverableLoadResult unrecoverable() { return {Kind::unrecoverable, std::nullopt}; }
  bool isLoaded() const { return kind == Kind::loaded; }
  bool isUnrecoverable() const { return kind == Kind::unrecoverable; }
};

template <typename T>
class RecoverableDefaultsPersistence {
 public:
  using LoadResult = RecoverableLoadResult<T>;
  using LegacyObjectDecoder = std::function<std::optional<T>(const QVariant&)>;

  static std::optional<T> decode(const QVariant& stored, const LegacyObjectDecoder& legacy = {}) {
    if (stored.typeId() == QMetaType::QByteArray) {
      const QByteArray data = stored.toByteArray();
      if constexpr (kHasCompactForm)
        if (auto value = CompactSecondsEnvelope::read(data)) return value;
      if (auto payload = RecoverableDefaults::envelopePayload(data))
        if (auto value = JsonCoding<T>::decode(*payload)) return value;
      if (auto bare = RecoverableDefaults::parseJson(data)) return JsonCoding<T>::decode(*bare);
      return std::nullopt;
    }
    if (legacy && stored.isValid()) return legacy(stored);
    return std::nullopt;
  }

  static LoadResult load(UserDefaults& defaults, const QString& key, const LegacyObjectDecoder& legacy = {}) {
    const QVariant stored = defaults.object(key);
    if (!stored.isValid()) return restoreBackup(defaults, key, /*primaryWasMissing=*/true, legacy);
    // The usual start: an envelope that the program wrote as primary and backup
    // alike. Reading it is the whole check; encoding it again would only give
    // the same value, so it is not done.
    if (auto value = decodeWrittenPair(defaults, key)) return LoadResult::loaded(std::move(*value));
    if (auto value = decode(stored, legacy)) {
      const QByteArray storedBytes = bytesOf(stored);
      if (auto normalized = normalizedForm(*value, storedBytes)) {
        // The usual case, a backup equal to the primary, costs no decode and no write.
        const QString backup = RecoverableDefaults::backupKey(key);
        if (bytesOf(defaults.object(backup)) != *normalized) {
          quarantineInvalidBackupIfNeeded(defaults, key);
          defaults.set(backup, *normalized);
        }
        if (storedBytes != *normalized) defaults.set(key, *normalized);
        return LoadResult::loaded(std::move(*value));
      }
    }
    RecoverableDefaults::quarantine(stored, defaults, key);
    return restoreBackup(defaults, key, /*primaryWasMissing=*/false, legacy);
  }

  // `lastWritten`, when given: the envelope the owner last read or wrote for this
  // key, updated here. While primary and backup still hold exactly those bytes,
  // the old value needs no reading: the backup already holds its normal form.
  static bool save(const T& value, UserDefaults& defaults, const QString& key, bool allowsWrites) {
    return saveKnowing(value, defaults, key, allowsWrites, nullptr);
  }
  static bool saveKnowing(const T& value, UserDefaults& defaults, const QString& key, bool allowsWrites,
                          QByteArray* lastWritten) {
    if (!allowsWrites) return false;
    const auto envelope = normalizedForm(value);
    if (!envelope) return false;
    const QVariant stored = defaults.object(key);
    const bool unchangedSinceLastWrite = lastWritten && !lastWritten->isEmpty() &&
                                         bytesOf(stored) == *lastWritten &&
                                         bytesOf(defaults.object(RecoverableDefaults::backupKey(key))) == *lastWritten;
    if (stored.isValid() && !unchangedSinceLastWrite) {
      const auto old = decode(stored);
      const auto oldNormalized = old ? normalizedForm(*old) : std::nullopt;
      if (!oldNormalized) {
        RecoverableDefaults::quarantine(stored, defaults, key);
      } else {
        quarantineInvalidBackupIfNeeded(defaults, key);
        defaults.set(RecoverableDefaults::backupKey(key), *oldNormalized);
      }
    }
    defaults.set(key, *envelope);
    defaults.set(RecoverableDefaults::backupKey(key), *envelope);
    if (lastWritten) *lastWritten = *envelope;
    return true;
  }

  // The value of an envelope stored byte for byte as primary and backup, or nothing.
  static std::optional<T> decodeWrittenPair(const UserDefaults& defaults, const QString& key) {
    const QVariant stored = defaults.object(key);
    if (stored.typeId() != QMetaType::QByteArray) return std::nullopt;
    const QVariant backup = defaults.object(RecoverableDefaults::backupKey(key));
    if (backup.typeId() != QMetaType::QByteArray || backup.toByteArray() != stored.toByteArray()) return std::nullopt;
    if constexpr (kHasCompactForm)
      if (auto value = CompactSecondsEnvelope::read(stored.toByteArray())) return value;
    if (!RecoverableDefaults::looksCompact(stored.toByteArray())) return std::nullopt;
    const auto payload = RecoverableDefaults::envelopePayload(stored.toByteArray());
    if (!payload) return std::nullopt;
    return JsonCoding<T>::decode(*payload);
  }

  // The stored bytes when primary and backup are one data value, else empty.
  static QByteArray writtenPairBytes(const UserDefaults& defaults, const QString& key) {
    const QVariant stored = defaults.object(key);
    if (stored.typeId() != QMetaType::QByteArray || stored != defaults.object(RecoverableDefaults::backupKey(key)))
      return {};
    return stored.toByteArray();
  }

  // The envelope bytes of value, when they read back. `decodedFrom`: bytes
  // known to decode, which need no second reading when they are the result.
  static std::optional<QByteArray> normalizedForm(const T& value, const QByteArray& decodedFrom = {}) {
    QByteArray bytes;
    if constexpr (kHasCompactForm)
      if (auto compact = CompactSecondsEnvelope::write(value)) bytes = std::move(*compact);
    if (bytes.isEmpty()) bytes = RecoverableDefaults::encodeEnvelope(JsonCoding<T>::encode(value));
    if (bytes.isEmpty() || (bytes != decodedFrom && !decode(QVariant(bytes)))) return std::nullopt;
    return bytes;
  }

 private:
  // Seconds by day or hour: the largest values, read and written without QJsonDocument where they can be.
  static constexpr bool kHasCompactForm = std::is_same_v<T, QMap<QString, qint64>>;

  static LoadResult restoreBackup(UserDefaults& defaults, const QString& key, bool primaryWasMissing,
                                  const LegacyObjectDecoder& legacy) {
    const QString backup = RecoverableDefaults::backupKey(key);
    const QVariant stored = defaults.object(backup);
    if (!stored.isValid()) return primaryWasMissing ? LoadResult::missing() : LoadResult::unrecoverable();
    if (auto value = decode(stored, legacy)) {
      if (auto normalized = normalizedForm(*value)) {
        defaults.set(backup, *normalized);
        defaults.set(key, *normalized);
        return LoadResult::loaded(std::move(*value));
      }
    }
    RecoverableDefaults::quarantine(stored, defaults, backup);
    return LoadResult::unrecoverable();
  }

  static QByteArray bytesOf(const QVariant& stored) {
    return stored.typeId() == QMetaType::QByteArray ? stored.toByteArray() : QByteArray();
  }

  static void quarantineInvalidBackupIfNeeded(UserDefaults& defaults, const QString& key) {
    const QString backup = RecoverableDefaults::backupKey(key);
    const QVariant stored = defaults.object(backup);
    if (!stored.isValid()) return;
    if (!decode(stored)) RecoverableDefaults::quarantine(stored, defaults, backup);
  }
};
