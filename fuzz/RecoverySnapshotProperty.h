#pragma once
// The properties of the crash-recovery envelope and snapshot decoders that the
// fuzz target checks and the seed-corpus test replays: any bytes give either
// a snapshot or an error, never both or neither; an opened envelope seals
// again to one that opens to the same snapshot; a decoded snapshot or payload
// encodes to text that decodes and encodes to that same text (lists are
// written sorted, so the text, not the value, is what stays the same).
#include "session/FocusSessionRecovery.h"

#include <QByteArray>
#include <QString>

namespace RecoverySnapshotFuzz {
// The key and the moment the fuzz inputs are opened with; the seed envelopes
// are sealed with this key and issued at this moment.
inline const QByteArray kKey(32, 'k');
inline constexpr double kNow = 1800000000000.0;  // 2027-01-15, milliseconds since 1970
}  // namespace RecoverySnapshotFuzz

inline QString recoverySnapshotViolation(const QByteArray& bytes) {
  namespace Codec = FocusSessionRecoveryEnvelopeCodec;
  using namespace RecoverySnapshotFuzz;

  const auto opened = Codec::open(bytes, kNow, kKey);
  if (opened.value.has_value() == opened.error.has_value())
    return QStringLiteral("opening gave both a snapshot and an error, or neither");
  if (opened) {
    const auto sealed = Codec::seal(*opened.value, kNow, kKey);
    if (!sealed) return QStringLiteral("an opened snapshot does not seal");
    const auto reopened = Codec::open(*sealed, kNow, kKey);
    if (!reopened || Codec::encodeSnapshot(*reopened.value) != Codec::encodeSnapshot(*opened.value))
      return QStringLiteral("an opened snapshot sealed again opens differently: ") + QString::fromUtf8(*sealed);
  }

  if (const auto snapshot = Codec::decodeSnapshot(bytes)) {
    const QByteArray text = Codec::encodeSnapshot(*snapshot);
    const auto again = Codec::decodeSnapshot(text);
    if (!again) return QStringLiteral("a decoded snapshot encodes to text that does not decode: ") + QString::fromUtf8(text);
    if (Codec::encodeSnapshot(*again) != text)
      return QStringLiteral("a snapshot's text changes when decoded and encoded again: ") + QString::fromUtf8(text);
  }

  if (const auto payload = Codec::decodePayload(bytes)) {
    const QByteArray text = Codec::encodePayload(*payload);
    const auto again = Codec::decodePayload(text);
    if (!again) return QStringLiteral("a decoded payload encodes to text that does not decode: ") + QString::fromUtf8(text);
    if (Codec::encodePayload(*again) != text)
      return QStringLiteral("a payload's text changes when decoded and encoded again: ") + QString::fromUtf8(text);
  }
  return {};
}
