#pragma once
// A builder over plain values the test sets: the session, presets, schedules,
// applications and protection status the menu reads.
#include "menubar/MenuBuilder.h"
#include "platform/fake/ManualClock.h"
#include "platform/fake/NotificationRecorder.h"
#include "session/SessionDisplayFormatter.h"

#include <QHash>

struct MenuWorld {
  MenuServices::State state = MenuServices::State::idle;
  qint64 total = 0, remaining = 0, elapsed = 0, focusedToday = 0;
  int completedToday = 0;
  std::optional<QUuid> activePreset;
  QList<QPair<QString, QString>> blockedApps;
  QStringList domains;
  QList<MenuPreset> presets;
  QSet<QUuid> scheduled;
  std::optional<QString> blockReason;  // a running schedule slot
  QList<MenuApp> openApps;
  std::optional<MenuApp> current;
  QList<MenuApp> installed;
  WebsiteProtectionStatus protection;
  QStringList calls;
  QStringList startErrors;
  int beeps = 0;

  MenuServices services() {
    MenuServices s;
    s.state = [this] { return state; };
    s.totalDurationSeconds = [this] { return total; };
    s.remainingTimeSeconds = [this] { return remaining; };
    s.elapsedTimeSeconds = [this] { return elapsed; };
    s.totalFocusedSecondsToday = [this] { return focusedToday; };
    s.clockString = &SessionDisplayFormatter::clockString;
    s.activeSessionPresetID = [this] { return activePreset; };
    s.blockedApps = [this] { return blockedApps; };
    s.blockedDomains = [this] { return domains; };
    s.pauseSession = [this] { calls << "pause"; };
    s.resumeSession = [this] { calls << "resume"; };
    s.stopSession = [this] { calls << "stop"; };
    s.addBlockedAppDuringSession = [this](const QString& id, const QString& name) {
      calls << "add " + id + " " + name;
      for (const auto& p : blockedApps) if (p.first == id) return false;
      blockedApps << qMakePair(id, name);
      return true;
    };
    s.removeBlockedAppDuringSession = [this](const QString& id) {
      calls << "remove " + id;
      for (int i = 0; i < blockedApps.size(); ++i) {
        if (blockedApps[i].first == id) { blockedApps.removeAt(i); return true; }
      }
      return false;
    };
    s.presentStartError = [this](const QString& m) { startErrors << m; };
    s.completedSessionsToday = [this] { return completedToday; };
    s.presets = [this] { return presets; };
    s.presetExists = [this](const QUuid& id) {
      for (const auto& p : presets) if (p.id == id) return true;
      return false;
    };
    s.hasEnabledScheduleRule = [this](const QUuid& id) { return scheduled.contains(id); };
    s.manualStartBlockReason = [this](const std::optional<QUuid>&, const QDateTime&) { return blockReason; };
    s.openRegularApps = [this] { return openApps; };
    s.currentApp = [this] { return current; };
    s.installedOrdinaryApps = [this] { return installed; };
    s.ownBundleID = QStringLiteral("com.kelvo.app.desktop");
    s.protectionStatus = [this] { return protection; };
    s.quit = [this] { calls << "quit"; };
    s.beep = [this] { ++beeps; };
    return s;
  }
};

inline MenuModelItemPtr findItem(const MenuModel& menu, const QString& title) {
  for (const auto& item : menu.items()) {
    if (item->title == title) return item;
  }
  return {};
}
