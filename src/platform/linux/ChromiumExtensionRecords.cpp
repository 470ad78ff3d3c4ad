/*
 * Reads one extension's entry in a profile's JSON and reduces its location, disable reasons and
 * state to a single ChromiumExtensionState. stateIn judges one file's content; strongest merges
 * the results of several, two at a time.
 */
#include "platform/linux/ChromiumExtensionRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ChromiumExtensionRecords {

ChromiumExtensionState stateIn(const QByteArray& recordContent, const QString& extensionID, bool loadedByCommandLine) {
  // Content that does not parse, or a missing level, yields empty objects down the chain, so the
  // lookup ends undefined and counts as absent.
  const QJsonValue record = QJsonDocument::fromJson(recordContent)
                                .object()
                                .value(QStringLiteral("extensions"))
                                .toObject()
                                .value(QStringLiteral("settings"))
                                .toObject()
                                .value(extensionID);
  if (!record.isObject()) return ChromiumExtensionState::absent;
  const QJsonValue location = record.toObject().value(QStringLiteral("location"));
  if (!loadedByCommandLine && location.isDouble() && location.toInt() == kCommandLineLocation)
    return ChromiumExtensionState::absent;
  const QJsonValue reasons = record.toObject().value(QStringLiteral("disable_reasons"));
  const QJsonValue state = record.toObject().value(QStringLiteral("state"));
  // Newer browsers list the reasons, older ones keep them as one bit mask.
  // Developer mode brings it back only where that is the one reason it is off.
  qint64 mask = 0;
  bool unknownReason = false;
  if (reasons.isArray()) {
    for (const QJsonValue& reason : reasons.toArray()) {
      const qint64 bit = reason.isDouble() ? qint64(reason.toDouble()) : 0;
      // A listed reason must be a single bit: 4 & 3 is 0 and is kept, 3 & 2 is 2 and is not. Text
      // or a fraction below 1 becomes 0 and is unknown too.
      if (bit > 0 && (bit & (bit - 1)) == 0) mask |= bit;
      else unknownReason = true;
    }
  } else if (reasons.isDouble()) {
    mask = qint64(reasons.toDouble());
    unknownReason = mask < 0;
  }
  // Needs exact equality: with one more reason, such as bit 1, the mask is 16777217 and the
  // extension is plainly off.
  if (mask == kUnsupportedDeveloperExtension && !unknownReason) return ChromiumExtensionState::offUntilDeveloperMode;
  const bool off = mask != 0 || unknownReason;
  // With no reasons, only a numeric state of 0 means off; a missing state counts as on.
  if (off || (state.isDouble() && state.toInt() == 0)) return ChromiumExtensionState::off;
  return ChromiumExtensionState::on;
}

ChromiumExtensionState strongest(ChromiumExtensionState a, ChromiumExtensionState b) {
  const auto rank = [](ChromiumExtensionState s) {
    switch (s) {
      case ChromiumExtensionState::absent: return 0;
      case ChromiumExtensionState::off: return 1;
      case ChromiumExtensionState::offUntilDeveloperMode: return 2;
      case ChromiumExtensionState::on: return 3;
    }
    return 0;
  };
  return rank(a) >= rank(b) ? a : b;
}

}  // namespace ChromiumExtensionRecords
