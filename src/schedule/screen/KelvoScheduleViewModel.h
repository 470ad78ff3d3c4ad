#pragma once
// The Schedule screen: a header with how many schedules are on and one row per
// named preset. Kept current by a 30-second clock, the engine's run-status
// notification, rule changes and preset changes.
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "schedule/PresetScheduleManager.h"
#include "schedule/screen/SchedulePresetRow.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class ScheduleNavigation;
class ScheduleStore;
class UserDefaults;

class KelvoScheduleViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the main window")
  Q_PROPERTY(QString scheduleStatus READ scheduleStatus NOTIFY changed)
  Q_PROPERTY(bool hasPresets READ hasPresets NOTIFY changed)
  Q_PROPERTY(QList<QObject*> rows READ rowObjects NOTIFY rowsChanged)

 public:
  using StartFailure = FocusSessionManager::StartFailure;
  using AutomaticStartFailure = PresetScheduleManager::AutomaticStartFailure;
  using SlotQuery = std::function<bool(const std::optional<QUuid>& ruleID, const QDateTime& at)>;

  // What the screen reads of the engines, and how it opens a settings place.
  struct Services {
    SchedulePresetSource& presets;
    ScheduleStore& schedules;
    ScheduledSessionEngine& sessions;
    ScheduleNavigation& navigation;
    UserDefaults& defaults;
    // Where `sessionsDidChange` and `focusScheduleRunStatusDidChange` arrive.
    NotificationCenter& center;
    Clock& clock;
    std::function<std::optional<AutomaticStartFailure>()> lastAutomaticStartFailure;
    SlotQuery isSlotSuppressed;
    SlotQuery isSlotSkippedForManualSession;
    // What the Accessibility settings place means here, asked when a row shows that failure.
    std::function<SettingsPlaces::Meaning()> accessibilityPlace;
    std::function<void(const SettingsPlaces::Meaning&)> openSettingsPlace;
    std::function<Calendar()> calendar = &Calendar::current;
  };

  explicit KelvoScheduleViewModel(Services services, QObject* parent = nullptr);
  // The program's own stores and engines.
  static Services liveServices(ScheduleNavigation& navigation);

  static constexpr double kRefreshInterval = 30.0;
  static QString scheduleStatus(qsizetype enabledRules);

  QString scheduleStatus() const;
  bool hasPresets() const { return !rows_.isEmpty(); }
  const QList<SchedulePresetRowModel*>& rows() const { return rows_; }
  QList<QObject*> rowObjects() const { return {rows_.begin(), rows_.end()}; }
  QDateTime now() const { return now_; }
  const std::optional<AutomaticStartFailure>& lastAutomaticStartFailure() const { return lastAutomaticStartFailure_; }

  // The screen came on screen.
  Q_INVOKABLE void appear();
  // The empty state's "Go to Home".
  Q_INVOKABLE void goHome();
  void handleScheduleFailureAction(StartFailure failure);

 signals:
  void changed();
  void rowsChanged();

 private:
  QList<FocusSessionPreset> namedPresets() const;
  void prepare();
  void presetsChanged();
  bool isScheduledSessionRunning(const std::optional<QUuid>& ruleID) const;
  bool websiteBlockingEnabled() const;
  ScheduleStore::MutationResult update(const FocusScheduleRule& rule);
  void rebuild();

  Services s_;
  QDateTime now_;
  std::optional<AutomaticStartFailure> lastAutomaticStartFailure_;
  QList<QUuid> presetIDs_;
  QList<SchedulePresetRowModel*> rows_;
  Timer clockTimer_;
  ObserverToken runStatusObserver_;
  ObserverToken sessionsObserver_;
};
