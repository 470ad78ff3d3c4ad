#pragma once
// A Schedule screen over a schedule store in memory, with the presets, the
// session engine, the engine's failure record and slot marks, and the
// navigation played by the test.
#include "platform/fake/ManualClock.h"
#include "schedule/screen/KelvoScheduleViewModel.h"
#include "schedule/screen/ScheduleNavigation.h"
#include "session/ScheduleStore.h"
#include "support/TestSupport.h"

#include <QSet>
#include <QTest>
#include <memory>

namespace ScheduleScreenTesting {
using Result = ScheduleStore::MutationResult;
using AutoFailure = PresetScheduleManager::AutomaticStartFailure;

inline const Calendar utc{QTimeZone("UTC")};
// 2026-12-14 is a Monday.
inline const QDateTime kInSlot(QDate(2026, 12, 14), QTime(10, 0), Qt::UTC);
inline const QDateTime kOutOfSlot(QDate(2026, 12, 14), QTime(20, 0), Qt::UTC);

inline FocusSessionPreset preset(const QString& name, QStringList apps = {QStringLiteral("org.example.chat")},
                          QStringList domains = {}) {
  FocusSessionPreset p;
  p.id = QUuid::createUuid();
  p.name = name;
  p.blockedAppBundleIDs = apps;
  p.blockedAppNames = apps;
  p.blockedDomains = domains;
  p.createdAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
  return p;
}

inline FocusScheduleRule rule(const FocusSessionPreset& p, bool enabled = true, QList<qint64> days = {2, 3, 4, 5, 6},
                       qint64 start = 540, qint64 end = 1020) {
  FocusScheduleRule r;
  r.id = QUuid::createUuid();
  r.presetID = p.id;
  r.weekdays = days;
  r.startMinuteOfDay = start;
  r.endMinuteOfDay = end;
  r.isEnabled = enabled;
  r.createdAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
  return r;
}


struct FakePresets : SchedulePresetSource {
  QList<FocusSessionPreset> presets;
  bool unrecoverable = false;
  QList<FocusSessionPreset> sessions() const override { return presets; }
  bool hasUnrecoverablePersistenceError() const override { return unrecoverable; }
  std::optional<FocusSessionPreset> getSession(const QUuid& id) const override {
    for (const auto& p : presets)
      if (p.id == id) return p;
    return std::nullopt;
  }
};

struct FakeSessions : ScheduledSessionEngine {
  State state = State::idle;
  std::optional<Origin> origin;
  State currentState() const override { return state; }
  std::optional<Origin> activeSessionOrigin() const override { return origin; }
  std::optional<StartFailure> lastStartFailure() const override { return std::nullopt; }
  bool startSessionFromPreset(const FocusSessionPreset&, qint64, bool, Origin) override { return false; }
  std::optional<StartFailure> scheduledStartPreflightFailure(const FocusSessionPreset&) override { return {}; }
  void updateScheduledDeadline(const QDateTime&) override {}
  bool completeScheduledSessionAtDeadlineIfNeeded(const QDateTime&) override { return false; }
  void endSession(EndReason) override {}
};

struct RecordingNavigation : ScheduleNavigation {
  QStringList log;
  void showFocus() override { log << "focus"; }
  void showPresets() override { log << "presets"; }
  void showAccessSettings() override { log << "settings access"; }
};

// A screen over a real schedule store in memory.
struct ScreenFixture {
  TestSupport::FakePlatform platform;
  FakePresets presets;
  FakeSessions sessions;
  RecordingNavigation navigation;
  // The Accessibility place as a desktop whose window manager does not control windows means it.
  SettingsPlaces::Meaning accessibilityPlace =
      SettingsPlaces::meaning(SettingsPlaces::Place::accessibility, SettingsPlaces::Desktop{});
  QList<SettingsPlaces::Meaning> opened;
  std::optional<AutoFailure> engineFailure;
  QSet<QUuid> suppressed;
  QSet<QUuid> skipped;
  std::unique_ptr<ScheduleStore> store;
  std::unique_ptr<KelvoScheduleViewModel> screen;

  ScreenFixture() {
    platform.clock->setNow(kInSlot);
    store = std::make_unique<ScheduleStore>(*platform.defaults, platform.center, *platform.clock,
                                            ScheduleStore::kDefaultStorageKey, ScheduleStore::PresetNameLookup{},
                                            [] { return utc; });
    platform.defaults->set(ScheduleStore::kMigrationKey, true);
  }
  void seed(const FocusScheduleRule& r) { QCOMPARE(store->upsertRuleResult(r), Result::success()); }
  KelvoScheduleViewModel& open() {
    auto marked = [](const QSet<QUuid>& set) {
      return [&set](const std::optional<QUuid>& id, const QDateTime&) { return id && set.contains(*id); };
    };
    screen = std::make_unique<KelvoScheduleViewModel>(KelvoScheduleViewModel::Services{
        presets, *store, sessions, navigation, *platform.defaults, platform.center, *platform.clock,
        [this] { return engineFailure; }, marked(suppressed), marked(skipped),
        [this] { return accessibilityPlace; }, [this](const SettingsPlaces::Meaning& place) { opened << place; },
        [] { return utc; }});
    screen->appear();
    return *screen;
  }
  SchedulePresetRowModel& row(int i) { return *screen->rows().at(i); }
};
}  // namespace ScheduleScreenTesting
