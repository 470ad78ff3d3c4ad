#pragma once
// A product event: a name and typed properties. What may leave the machine is
// decided by AnalyticsManager, not here.
#include <QMap>
#include <QString>
#include <variant>

// The cases string, int, bool and double.
using AnalyticsValue = std::variant<QString, qint64, bool, double>;

// The text itself, the integer in decimal, "true"/"false", or the shortest
// decimal text that reads back as the same double.
QString analyticsValueDescription(const AnalyticsValue& value);

struct AnalyticsEvent {
  QString name;
  QMap<QString, AnalyticsValue> properties;

  friend bool operator==(const AnalyticsEvent&, const AnalyticsEvent&) = default;

  static AnalyticsEvent onboardingCompleted();
  static AnalyticsEvent sessionCompleted(const QString& presetName, qint64 actualMin, qint64 pausesCount);
  static AnalyticsEvent sessionStoppedEarly(const QString& presetName, qint64 elapsedMin, qint64 remainingMin);
};
