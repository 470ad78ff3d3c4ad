/*
 * Builds the product events and turns property values into text, which AnalyticsManager uses for
 * its debug line; the events carry all their values here, and filtering comes later.
 */
#include "stats/AnalyticsEvent.h"

#include <QLocale>

QString analyticsValueDescription(const AnalyticsValue& value) {
  struct Describe {
    QString operator()(const QString& text) const { return text; }
    QString operator()(qint64 number) const { return QString::number(number); }
    QString operator()(bool flag) const { return flag ? QStringLiteral("true") : QStringLiteral("false"); }
    // Shortest precision drops needless digits, so 0.1 reads "0.1" and 2.0 reads "2".
    QString operator()(double number) const { return QString::number(number, 'g', QLocale::FloatingPointShortest); }
  };
  return std::visit(Describe{}, value);
}

AnalyticsEvent AnalyticsEvent::onboardingCompleted() { return {QStringLiteral("onboarding_completed"), {}}; }

// The preset name goes in here, but its key is not in AnalyticsManager's allow-list, so
// privacySafeEvent removes it and only the minutes and the pause count remain.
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
