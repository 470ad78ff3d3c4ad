/*
 * Turns plain fields into the callbacks a MenuBuilder is given, so a test changes a field and the
 * builder sees the new value at its next call. Blocking and unblocking commands change the fields
 * and leave a text in calls, while pause, resume, stop and the sound commands only leave the text.
 * A test therefore moves the session to another state itself. findItem picks a row of the built
 * menu by title so that the test can run or inspect it.
 */
#pragma once
// A builder over plain values the test sets: the session, presets, schedules,
// applications and protection status the menu reads.
#include "menubar/MenuBuilder.h"
#include "platform/fake/ManualClock.h"
#include "platform/fake/NotificationRecorder.h"
#include "session/SessionDisplayFormatter.h"

#include <QHash>

// The callbacks made by services() hold a pointer to this object, so it must stay where it is and
// outlive the builder that uses them. A copy would not be connected to callbacks made earlier.
struct MenuWorld {
  MenuServices::State state = MenuServices::State::idle;
  // All in seconds. A total of 0 stands for a session without a limit: the tests then expect the
  // elapsed time in the title instead of the remaining time.
  qint64 total = 0, remaining = 0, elapsed = 0, focusedToday = 0;
  int completedToday = 0;
  std::optional<QUuid> activePreset;
  QList<QPair<QString, QString>> blockedApps;
  QStringList domains;
  QList<MenuPreset> presets;
  QSet<QUuid> scheduled;
  std::optional<QString> blockReason;  // a running schedule slot
  QList<MenuApp> running;  // regular apps, workspace order
  std::optional<RunningApplication> front;
  QList<MenuApp> installed;
  bool catalogLoading = false;
  std::optional<qint64> storedDuration;
  QHash<QString, QUrl> iconURLs;
  QList<QPair<QList<QPair<QString, QString>>, qint64>> quickStarts;
  // Separate from the centre a test hands to the builder, so application activations and session
  // notifications travel on different objects.
  NotificationCenter workspaceCenter;
  QList<MenuSound> sounds;
  QString selectedSound;
  std::optional<QString> loadingSound;
  bool soundPlaying = false;
  double volume = 0.55;
  WebsiteProtectionStatus protection;
  QStringList calls;
  QStringList startErrors;
  int beeps = 0;

  // `app` running and in front.
  void bringToFront(const MenuApp& app) {
    // A running app keeps its place in the list; a new one goes to the end.
    if (!isRunning(app.bundleID)) running << app;
    front = RunningApplication{1, app.bundleID, app.name};
  }
  bool isRunning(const QString& id) const {
    for (const auto& app : running) if (app.bundleID == id) return true;
    return false;
  }
  // Adds the app and posts the activation but leaves front as it was, so frontmostApplication
  // still gives the earlier app. Use bringToFront when that answer has to change.
  void activate(const MenuApp& app) {
    if (!isRunning(app.bundleID)) running << app;
    workspaceCenter.post(WorkspaceNotifications::didActivateApplication, {},
                         WorkspaceNotifications::userInfo(RunningApplication{1, app.bundleID, app.name}));
  }

  MenuServices services() {
    MenuServices s;
    s.state = [this] { return state; };
    s.totalDurationSeconds = [this] { return total; };
    s.remainingTimeSeconds = [this] { return remaining; };
    s.elapsedTimeSeconds = [this] { return elapsed; };
    s.totalFocusedSecondsToday = [this] { return focusedToday; };
    // The real formatter, so clock texts expected by the tests cover it too: 65 seconds read 01:05
    // and 3723 read 1:02:03.
    s.clockString = &SessionDisplayFormatter::clockString;
    s.activeSessionPresetID = [this] { return activePreset; };
    s.blockedApps = [this] { return blockedApps; };
    s.blockedDomains = [this] { return domains; };
    s.pauseSession = [this] { calls << "pause"; };
    s.resumeSession = [this] { calls << "resume"; };
    s.stopSession = [this] { calls << "stop"; };
    // The call is logged before the duplicate check, so a refused add still shows in calls.
    // Duplicates are found by id alone; the name is not compared.
    s.addBlockedAppDuringSession = [this](const QString& id, const QString& name) {
      calls << "add " + id + " " + name;
      for (const auto& p : blockedApps) if (p.first == id) return false;
      blockedApps << qMakePair(id, name);
      return true;
    };
    // False means the app was not in the list. The attempt is logged either way, and
    // sessionCommands relies on both.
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
    // The preset and the time are ignored: one blockReason holds back all manual starts alike.
    s.manualStartBlockReason = [this](const std::optional<QUuid>&, const QDateTime&) { return blockReason; };
    // The duplicate check and the stored entry use the validated value, not the typed text, so two
    // spellings that validate to the same value count as one site.
    s.addBlockedWebsiteDuringSession = [this](const QString& text) {
      calls << "add site " + text;
      const auto v = DomainEntryValidation::validate(text);
      if (!v.isValid()) return MenuSessionWebsiteResult{MenuSessionWebsiteResult::Kind::invalid, v.value};
      if (domains.contains(v.value)) return MenuSessionWebsiteResult{MenuSessionWebsiteResult::Kind::alreadyBlocked, v.value};
      domains << v.value;
      return MenuSessionWebsiteResult{MenuSessionWebsiteResult::Kind::added, v.value};
    };
    s.removeBlockedWebsiteDuringSession = [this](const QString& d) {
      calls << "remove site " + d;
      return domains.removeAll(d) > 0;
    };
    // Replaces the whole list. A QSet has no fixed order, so the list is sorted to give the logged
    // text and later reads a stable one.
    s.saveBlockedDomains = [this](const QSet<QString>& set) {
      domains = QStringList(set.begin(), set.end());
      domains.sort();
      calls << "save sites " + domains.join(',');
    };
    s.startQuickFocusSession = [this](const QList<QPair<QString, QString>>& apps, qint64 seconds) {
      quickStarts << qMakePair(apps, seconds);
    };
    s.runningRegularApps = [this] { return running; };
    s.isRunning = [this](const QString& id) { return isRunning(id); };
    s.frontmostApplication = [this] { return front; };
    // Looks only among running apps; an id that is not there counts as ordinary.
    s.isSystemApp = [this](const QString& id) {
      for (const auto& app : running) if (app.bundleID == id) return app.isSystemApp;
      return false;
    };
    s.installedOrdinaryApps = [this] { return installed; };
    s.isCatalogLoading = [this] { return catalogLoading; };
    s.ownBundleID = QStringLiteral("com.kelvo.app.desktop");
    s.workspaceCenter = &workspaceCenter;
    s.storedQuickFocusDuration = [this] { return storedDuration; };
    s.storeQuickFocusDuration = [this](qint64 v) { storedDuration = v; };
    s.protectionStatus = [this] { return protection; };
    s.iconURL = [this](const QString& d) { return iconURLs.contains(d) ? std::optional<QUrl>(iconURLs[d]) : std::nullopt; };
    s.setIconURL = [this](const QUrl& u, const QString& d) { iconURLs[d] = u; };
    s.visibleSounds = [this] { return sounds; };
    s.selectedSoundID = [this] { return selectedSound; };
    s.selectedSoundTitle = [this] {
      for (const auto& sound : sounds) if (sound.id == selectedSound) return sound.title;
      return QString();
    };
    s.loadingSoundID = [this] { return loadingSound; };
    s.isSoundPlaying = [this] { return soundPlaying; };
    s.soundVolume = [this] { return volume; };
    // Only logs the request; volume keeps its value, so soundVolume does not follow.
    s.setSoundVolume = [this](float v) { calls << QStringLiteral("volume %1").arg(v); };
    s.toggleSoundPlayback = [this] { calls << "toggle playback"; };
    s.toggleSound = [this](const QString& id) { calls << "toggle " + id; };
    s.quit = [this] { calls << "quit"; };
    s.beep = [this] { ++beeps; };
    return s;
  }
};

// Searches one level only, so a test reaches a nested row by calling it again on the submenu. The
// title must match exactly, without the indent or the [off] mark that dump adds. The first match
// wins, and the result is null when there is none.
inline MenuModelItemPtr findItem(const MenuModel& menu, const QString& title) {
  for (const auto& item : menu.items()) {
    if (item->title == title) return item;
  }
  return {};
}
