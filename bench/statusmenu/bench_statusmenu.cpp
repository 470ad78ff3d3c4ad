// Times one opening of the status-item menu (rebuild from state and the live
// QMenu mirrored from it) with 10 presets and 50 running applications, idle and
// in a session, and prints the median against one 60 Hz frame (16.7 ms).
#include "app/statusitem/StatusMenu.h"
#include "platform/fake/ManualClock.h"
#include "session/SessionDisplayFormatter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kRounds = 51;
constexpr double kFrameMs = 1000.0 / 60.0;

MenuServices services(bool inSession, const QList<MenuPreset>& presets, const QList<MenuApp>& apps) {
  MenuServices s;
  s.state = [inSession] { return inSession ? MenuServices::State::active : MenuServices::State::idle; };
  s.totalDurationSeconds = [] { return qint64(1800); };
  s.remainingTimeSeconds = [] { return qint64(1200); };
  s.elapsedTimeSeconds = [] { return qint64(600); };
  s.totalFocusedSecondsToday = [] { return qint64(5000); };
  s.clockString = &SessionDisplayFormatter::clockString;
  s.activeSessionPresetID = [presets] { return std::optional<QUuid>(presets[0].id); };
  s.blockedApps = [apps] {
    QList<QPair<QString, QString>> list;
    for (int i = 0; i < 10; ++i) list << qMakePair(apps[i].bundleID, apps[i].name);
    return list;
  };
  s.blockedDomains = [] { return QStringList{"a.example", "b.example"}; };
  s.pauseSession = s.resumeSession = s.stopSession = [] {};
  s.addBlockedAppDuringSession = [](const QString&, const QString&) { return true; };
  s.removeBlockedAppDuringSession = [](const QString&) { return true; };
  s.presentStartError = [](const QString&) {};
  s.completedSessionsToday = [] { return 3; };
  s.presets = [presets] { return presets; };
  s.presetExists = [](const QUuid&) { return true; };
  s.hasEnabledScheduleRule = [](const QUuid&) { return false; };
  s.manualStartBlockReason = [](const std::optional<QUuid>&, const QDateTime&) { return std::optional<QString>(); };
  s.runningRegularApps = [apps] { return apps; };
  s.isRunning = [](const QString&) { return true; };
  s.frontmostApplication = [apps] {
    return std::optional<RunningApplication>(RunningApplication{1, apps[20].bundleID, apps[20].name});
  };
  s.isSystemApp = [](const QString&) { return false; };
  s.installedOrdinaryApps = [apps] { return apps; };
  s.isCatalogLoading = [] { return false; };
  s.storedQuickFocusDuration = [] { return std::optional<qint64>(); };
  s.storeQuickFocusDuration = [](qint64) {};
  s.saveBlockedDomains = [](const QSet<QString>&) {};
  s.iconURL = [](const QString&) { return std::optional<QUrl>(); };
  s.setIconURL = [](const QUrl&, const QString&) {};
  s.protectionStatus = [] { return WebsiteProtectionStatus::monitoring(QStringLiteral("Firefox")); };
  s.quit = s.beep = [] {};
  return s;
}

double medianOpeningMs(bool inSession, const QList<MenuPreset>& presets, const QList<MenuApp>& apps) {
  NotificationCenter center;
  ManualClock clock;
  StatusMenu menu(std::make_unique<MenuBuilder>(services(inSession, presets, apps), center, clock));
  std::vector<double> times;
  for (int i = 0; i < kRounds; ++i) {
    QElapsedTimer timer;
    timer.start();
    emit menu.menu().aboutToShow();
    times.push_back(timer.nsecsElapsed() / 1e6);
    emit menu.menu().aboutToHide();
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QList<MenuPreset> presets;
  for (int i = 0; i < 10; ++i) presets << MenuPreset{QUuid::createUuid(), QStringLiteral("Preset %1").arg(i + 1)};
  QList<MenuApp> apps;
  for (int i = 0; i < 50; ++i)
    apps << MenuApp{QStringLiteral("app%1.desktop").arg(i), QStringLiteral("Application %1").arg(i)};
  for (bool inSession : {false, true}) {
    const double ms = medianOpeningMs(inSession, presets, apps);
    std::printf("%s opening: median %.3f ms, %.3f of a 16.7 ms frame\n", inSession ? "in-session" : "idle", ms,
                ms / kFrameMs);
  }
  return 0;
}
