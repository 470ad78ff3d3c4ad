#pragma once
// The properties of the stored-JSON decoders (presets, focus history,
// schedules) that the fuzz target checks and the seed-corpus test replays:
// any stored bytes are rejected or decode to a value whose saved form reads
// back, and saving that again gives the same bytes (else every launch would
// rewrite, or set aside, a good value); the normal forms the stores keep of a
// decoded preset or schedule rule are normal forms (normalising again changes
// nothing); the compact reader and writer of seconds by key read and write
// exactly what the general ones do, where they take the bytes at all.
#include "session/CompactSecondsEnvelope.h"
#include "session/FocusScheduleRule.h"
#include "session/FocusHistoryManager.h"
#include "session/FocusSessionPreset.h"
#include "session/RecoverableDefaultsPersistence.h"

#include <QByteArray>
#include <QString>

template <typename T>
QString storedValueViolation(const QByteArray& bytes, const QString& what) {
  using Persistence = RecoverableDefaultsPersistence<T>;
  const auto value = Persistence::decode(QVariant(bytes));
  if (!value) return {};
  const auto saved = Persistence::normalizedForm(*value);
  if (!saved) return what + QStringLiteral(": a decoded value has no saved form that reads back");
  const auto again = Persistence::decode(QVariant(*saved));
  if (!again) return what + QStringLiteral(": the saved form does not read back");
  const auto twice = Persistence::normalizedForm(*again);
  if (twice != saved)
    return what + QStringLiteral(": saving again changes the bytes:\n%1\nthen\n%2")
                      .arg(QString::fromUtf8(*saved), twice ? QString::fromUtf8(*twice) : QStringLiteral("none"));
  return {};
}

inline QString normalFormViolation(const QByteArray& bytes) {
  if (const auto presets = RecoverableDefaultsPersistence<QList<FocusSessionPreset>>::decode(QVariant(bytes)))
    for (const FocusSessionPreset& preset : *presets) {
      const FocusSessionPreset normal = preset.normalizedForPersistence();
      if (normal.normalizedForPersistence() != normal) return QStringLiteral("presets: normalising twice changes a preset");
    }
  if (const auto rules = RecoverableDefaultsPersistence<QList<FocusScheduleRule>>::decode(QVariant(bytes)))
    for (const FocusScheduleRule& rule : *rules) {
      const FocusScheduleRule normal = rule.normalized();
      if (!(normal.normalized() == normal)) return QStringLiteral("schedules: normalising twice changes a rule");
      (void)normal.isValid();
    }
  return {};
}

inline QString compactSecondsViolation(const QByteArray& bytes) {
  using Totals = FocusHistoryManager::SecondsByKey;
  const auto payload = RecoverableDefaults::envelopePayload(bytes);
  const auto general = payload ? JsonCoding<Totals>::decode(*payload) : std::nullopt;
  if (const auto compact = CompactSecondsEnvelope::read(bytes); compact && compact != general)
    return QStringLiteral("seconds by key: the compact reader reads another value");
  if (!general) return {};
  const auto written = CompactSecondsEnvelope::write(*general);
  if (written && *written != RecoverableDefaults::encodeEnvelope(JsonCoding<Totals>::encode(*general)))
    return QStringLiteral("seconds by key: the compact writer writes other bytes:\n%1").arg(QString::fromUtf8(*written));
  return {};
}

inline QString storedJsonViolation(const QByteArray& bytes) {
  QString found = normalFormViolation(bytes);
  if (found.isEmpty()) found = compactSecondsViolation(bytes);
  if (found.isEmpty()) found = storedValueViolation<QList<FocusSessionPreset>>(bytes, QStringLiteral("presets"));
  if (found.isEmpty())
    found = storedValueViolation<QList<FocusHistoryManager::CompletedSession>>(bytes, QStringLiteral("sessions"));
  if (found.isEmpty())
    found = storedValueViolation<FocusHistoryManager::SecondsByKey>(bytes, QStringLiteral("seconds by key"));
  if (found.isEmpty()) found = storedValueViolation<QList<FocusScheduleRule>>(bytes, QStringLiteral("schedules"));
  return found;
}
