#include "stats/AnalyticsEvent.h"

AnalyticsEvent AnalyticsEvent::sessionCompleted(const QString& presetName, qint64 actualMin, qint64 pausesCount) {
  return {QStringLiteral("session_completed"),
          {{QStringLiteral("preset_name"), AnalyticsValue(presetName)},
           {QStringLiteral("duration_actual_min"), AnalyticsValue(actualMin)},
           {QStringLiteral("pauses_count"), AnalyticsValue(pausesCount)}}};
}

AnalyticsEvent AnalyticsEvent::sessionStoppedEarly(const QString& presetName, qint64 elapsedMin, qint64 remainingMin) {
  return {QStringLiteral("session_stopped_early"),
          {{QStringLiteral("preset_name"), AnalyticsValue(presetName)},
           {QStringLiteral("elapsed_min"), AnalyticsValue(elapsedMin)},
           {QStringLiteral("remaining_min"), AnalyticsValue(remainingMin)}}};
}
