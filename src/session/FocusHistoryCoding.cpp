// The stored forms of a logged session and its end reason, apart from the
// manager so that they can be built and fuzzed on their own.
#include "session/FocusHistoryManager.h"

using CompletedSession = FocusHistoryManager::CompletedSession;

// ---------------------------------------------------------------- end reasons

QString FocusHistoryManager::storageValue(SessionEndReason reason) {
  switch (reason) {
    case SessionEndReason::completed: return QStringLiteral("completed");
    case SessionEndReason::userStopped: return QStringLiteral("userStopped");
    case SessionEndReason::scheduleTransition: return QStringLiteral("scheduleTransition");
    case SessionEndReason::appQuit: return QStringLiteral("appQuit");
  }
  return QStringLiteral("completed");
}

std::optional<FocusHistoryManager::SessionEndReason> FocusHistoryManager::sessionEndReason(const QString& value) {
  for (auto reason : {SessionEndReason::completed, SessionEndReason::userStopped, SessionEndReason::scheduleTransition,
                      SessionEndReason::appQuit})
    if (storageValue(reason) == value) return reason;
  return std::nullopt;
}

// ---------------------------------------------------------------- JSON of a logged session

QJsonValue JsonCoding<CompletedSession>::encode(const CompletedSession& s) {
  QJsonObject o;
  o.insert(QStringLiteral("id"), JsonCoding<QUuid>::encode(s.id));
  if (s.presetID) o.insert(QStringLiteral("presetID"), JsonCoding<QUuid>::encode(*s.presetID));
  if (s.presetName) o.insert(QStringLiteral("presetName"), *s.presetName);
  o.insert(QStringLiteral("startedAt"), JsonCoding<QDateTime>::encode(s.startedAt));
  o.insert(QStringLiteral("endedAt"), JsonCoding<QDateTime>::encode(s.endedAt));
  o.insert(QStringLiteral("durationSeconds"), s.durationSeconds);
  o.insert(QStringLiteral("allowedApps"), JsonCoding<QStringList>::encode(s.allowedApps));
  o.insert(QStringLiteral("blockedApps"), JsonCoding<QStringList>::encode(s.blockedApps));
  o.insert(QStringLiteral("blockedDomains"), JsonCoding<QStringList>::encode(s.blockedDomains));
  o.insert(QStringLiteral("wasCompleted"), s.wasCompleted);
  o.insert(QStringLiteral("endReason"), FocusHistoryManager::storageValue(s.endReason));
  return o;
}

std::optional<CompletedSession> JsonCoding<CompletedSession>::decode(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  CompletedSession s;

  const auto id = JsonCoding<QUuid>::decode(o.value(QStringLiteral("id")));
  const auto startedAt = JsonCoding<QDateTime>::decode(o.value(QStringLiteral("startedAt")));
  const auto endedAt = JsonCoding<QDateTime>::decode(o.value(QStringLiteral("endedAt")));
  const auto duration = JsonCoding<qint64>::decode(o.value(QStringLiteral("durationSeconds")));
  const auto domains = JsonCoding<QStringList>::decode(o.value(QStringLiteral("blockedDomains")));
  const auto completed = JsonCoding<bool>::decode(o.value(QStringLiteral("wasCompleted")));
  if (!id || !startedAt || !endedAt || !duration || !domains || !completed) return std::nullopt;

  std::optional<QStringList> allowed, blocked;
  if (!decodeOptionalMember(o, QStringLiteral("presetID"), s.presetID) ||
      !decodeOptionalMember(o, QStringLiteral("presetName"), s.presetName) ||
      !decodeOptionalMember(o, QStringLiteral("allowedApps"), allowed) ||
      !decodeOptionalMember(o, QStringLiteral("blockedApps"), blocked))
    return std::nullopt;

  s.id = *id;
  s.startedAt = *startedAt;
  s.endedAt = *endedAt;
  s.durationSeconds = *duration;
  s.allowedApps = allowed.value_or(QStringList{});
  s.blockedApps = blocked.value_or(QStringList{});
  s.blockedDomains = *domains;
  s.wasCompleted = *completed;
  // An absent or unknown reason is read from whether the session ran to its end.
  const QJsonValue reason = o.value(QStringLiteral("endReason"));
  const auto known = reason.isString() ? FocusHistoryManager::sessionEndReason(reason.toString()) : std::nullopt;
  s.endReason = known.value_or(s.wasCompleted ? FocusHistoryManager::SessionEndReason::completed
                                              : FocusHistoryManager::SessionEndReason::userStopped);
  return s;
}
