#pragma once
// What the main window says of a scheduled session that did not start: the
// engine refused it (its reason, in the Schedule row's words) or skipped its
// slot for a manual session. Each refusal once: the engine renews the same
// failure at every evaluation while the slot stays open.
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsPlaces.h"
#include "schedule/PresetScheduleManager.h"
#include "session/FocusScheduleRule.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class KelvoScheduleRefusals : public QObject {
  Q_OBJECT
  QML_ELEMENT

 public:
  using AutomaticStartFailure = PresetScheduleManager::AutomaticStartFailure;

  struct Services {
    // Where `focusScheduleRunStatusDidChange` arrives.
    NotificationCenter& center;
    Clock& clock;
    std::function<std::optional<AutomaticStartFailure>()> lastAutomaticStartFailure;
    std::function<bool(const std::optional<QUuid>& ruleID, const QDateTime& at)> isSlotSkippedForManualSession;
    std::function<QList<FocusScheduleRule>()> rules;
    // The name of the stored preset with that id, if any.
    std::function<std::optional<QString>(const QUuid&)> presetName;
    std::function<SettingsPlaces::Meaning()> accessibilityPlace;
    std::function<Calendar()> calendar = &Calendar::current;
  };

  // The program's own engines.
  explicit KelvoScheduleRefusals(QObject* parent = nullptr);
  explicit KelvoScheduleRefusals(Services services, QObject* parent = nullptr);

 signals:
  // One sentence for everything refused since the last run-status change.
  void refused(const QString& text);

 private:
  using FailureKey = std::pair<QUuid, int>;
  // What is refused now; `say` false only takes note of it (what was refused
  // before the window came is not news).
  void look(bool say);
  static Services liveServices();

  Services s_;
  ObserverToken observer_;
  std::optional<FailureKey> failureSaid_;
  QSet<QString> skipsSaid_;
};
