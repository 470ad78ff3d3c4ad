#include "enforcement/LaunchEnforcer.h"

#include "enforcement/AccessibilityAppControl.h"
#include "enforcement/FocusEnforcer.h"
#include "platform/Clock.h"
#include "platform/DebugLog.h"
#include "platform/Workspace.h"
#include "platform/linux/AppIdentity.h"
#include "platform/linux/PrivateFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

void debugLine(const QString& message) { DebugLog::print(DebugLog::kEnforcer, "LaunchEnforcer", message); }

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The hidden set on disk: a small JSON list, replaced whole, removed when empty.
void writeHiddenApps(const QString& path, const QList<HiddenAppRecord>& apps) {
  if (apps.isEmpty()) {
    QFile::remove(path);
    return;
  }
  QJsonArray list;
  for (const HiddenAppRecord& app : apps)
    list.append(QJsonObject{{QStringLiteral("pid"), app.processID},
                            {QStringLiteral("startTime"), QString::number(app.startTime)},
                            {QStringLiteral("bundleID"), app.bundleID}});
  if (!PrivateFolder::ensure(QFileInfo(path).absolutePath())) return;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  file.write(QJsonDocument(QJsonObject{{QStringLiteral("hiddenApps"), list}}).toJson(QJsonDocument::Compact));
  file.commit();
}

// Records that cannot be read whole are left out.
QList<HiddenAppRecord> readHiddenApps(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QJsonArray list = QJsonDocument::fromJson(file.read(64 * 1024)).object().value(QStringLiteral("hiddenApps")).toArray();
  QList<HiddenAppRecord> out;
  for (const QJsonValue& value : list) {
    const QJsonObject o = value.toObject();
    const int pid = o.value(QStringLiteral("pid")).toInt(0);
    bool ok = false;
    const quint64 started = o.value(QStringLiteral("startTime")).toString().toULongLong(&ok);
    const QString bundleID = o.value(QStringLiteral("bundleID")).toString();
    if (pid > 0 && ok && !bundleID.isEmpty()) out.append({pid, started, bundleID});
  }
  return out;
}

}  // namespace

// ---- mechanisms and records

namespace AppHideMechanisms {

QString rawValue(AppHideMechanism mechanism) {
  switch (mechanism) {
    case AppHideMechanism::runningApplication: return QStringLiteral("runningApplication");
    case AppHideMechanism::accessibility: return QStringLiteral("accessibility");
  }
  return {};
}

const QList<AppHideMechanism>& allCases() {
  static const QList<AppHideMechanism> cases{AppHideMechanism::runningApplication, AppHideMechanism::accessibility};
  return cases;
}

}  // namespace AppHideMechanisms

LaunchEnforcerRunningApp LaunchEnforcerRunningApp::from(const RunningApplication& app) {
  return {app.processIdentifier, app.bundleIdentifier, app.localizedName, app.isRegular(), app.isHidden};
}

// ---- enforcer

LaunchEnforcer::LaunchEnforcer(LaunchEnforcerRuntime runtime, PolicyProvider policyProvider, bool observesWorkspace,
                               NotificationCenter& workspaceEvents, Clock& clock)
    : runtime_(std::move(runtime)),
      policyProvider_(std::move(policyProvider)),
      observesWorkspace_(observesWorkspace),
      workspaceEvents_(workspaceEvents),
      clock_(clock),
      ownProcessID_(Workspace::currentProcessIdentifier()),
      self_(std::make_shared<LaunchEnforcer*>(this)) {}

LaunchEnforcer::LaunchEnforcer(LaunchEnforcerRuntime runtime, PolicyProvider policyProvider, bool observesWorkspace)
    : LaunchEnforcer(std::move(runtime), std::move(policyProvider), observesWorkspace,
                     Workspace::shared().notificationCenter(), Clock::shared()) {}

LaunchEnforcer::~LaunchEnforcer() {
  *self_ = nullptr;
  observers_.clear();
  sweepTimer_.reset();
  for (auto& [pid, chain] : hideChains_)
    if (chain.cancellation) chain.cancellation();
}

std::function<void()> LaunchEnforcer::weakly(std::function<void(LaunchEnforcer&)> fn) {
  std::weak_ptr<LaunchEnforcer*> weak = self_;
  return [weak, fn = std::move(fn)] {
    const auto self = weak.lock();
    if (self && *self) fn(**self);
  };
}

bool LaunchEnforcer::isBlocked(const FocusAppAccessPolicy& policy, const QString& bundleID) const {
  return policy.disposition(bundleID) == FocusAppAccessPolicy::Disposition::blockedOrdinaryApp;
}

bool LaunchEnforcer::belongsTo(qint32 processID, const QString& bundleID) const {
  return runtime_.runningBundleID(processID) == std::optional<QString>(bundleID);
}

void LaunchEnforcer::addObservers() {
  const auto forward = [this](void (LaunchEnforcer::*handler)(const LaunchEnforcerRunningApp&)) {
    return [this, handler](const Notification& note) {
      const auto app = WorkspaceNotifications::application(note);
      if (!app) return;
      (this->*handler)(LaunchEnforcerRunningApp::from(*app));
    };
  };
  observers_.push_back(workspaceEvents_.addObserver(WorkspaceNotifications::didLaunchApplication,
                                                    forward(&LaunchEnforcer::appDidLaunch)));
  observers_.push_back(workspaceEvents_.addObserver(WorkspaceNotifications::didActivateApplication,
                                                    forward(&LaunchEnforcer::appDidActivate)));
  observers_.push_back(workspaceEvents_.addObserver(WorkspaceNotifications::didUnhideApplication,
                                                    forward(&LaunchEnforcer::appDidUnhide)));
}

void LaunchEnforcer::startEnforcing() {
  if (isEnforcing_) return;
  isEnforcing_ = true;

  // An unhide still waiting for its check counts as hidden by us again.
  for (auto it = restoresInFlight_.cbegin(); it != restoresInFlight_.cend(); ++it)
    hiddenByKelvo_.insert(it.key(), it.value());
  restoresInFlight_.clear();

  if (observesWorkspace_) {
    addObservers();
    sweepTimer_ = clock_.every(
        kSweepInterval,
        [this] {
          std::weak_ptr<LaunchEnforcer*> weak = self_;
          clock_.post([weak] {
            const auto self = weak.lock();
            if (self && *self) (*self)->sweep();
          });
        },
        kSweepTolerance);
  }

  if (runtime_.isSessionActive()) enforce(runtime_.runningApps());
}

void LaunchEnforcer::enforce(const QList<LaunchEnforcerRunningApp>& runningApps) {
  QStringList names;
  for (const LaunchEnforcerRunningApp& app : runningApps)
    if (auto name = startHiding(app)) names.append(*name);
  if (!names.isEmpty()) runtime_.reportBlock(BlockFeedbackEvent::sessionEnforced(names));
}

std::optional<QString> LaunchEnforcer::startHiding(const LaunchEnforcerRunningApp& app) {
  if (!isEnforcing_ || !app.isOrdinaryApp) return std::nullopt;
  if (!app.bundleID || app.processID == ownProcessID_) return std::nullopt;
  const QString bundleID = *app.bundleID;
  if (!isBlocked(policyProvider_(), bundleID) || hideChains_.count(app.processID)) return std::nullopt;
  // An event can arrive after its process id went to another program.
  if (!belongsTo(app.processID, bundleID)) return std::nullopt;

  const std::optional<bool> hiddenNow = runtime_.isHidden(app.processID);
  const quint64 token = ++nextHideChainToken_;
  hideChains_[app.processID] = HideChain{token, bundleID, 0, std::nullopt, {}};
  advanceHideChain(app.processID, token);

  // Already hidden, or of unknown state: not announced.
  if (hiddenNow != std::optional<bool>(false)) return std::nullopt;
  const QString trimmed = app.name.value_or(QString()).trimmed();
  if (!trimmed.isEmpty()) return trimmed;
  if (runtime_.appName)
    if (auto name = runtime_.appName(bundleID)) return *name;
  return bundleID;
}

void LaunchEnforcer::advanceHideChain(qint32 processID, quint64 token) {
  auto it = hideChains_.find(processID);
  if (it == hideChains_.end() || it->second.token != token) return;  // superseded
  const HideChain chain = it->second;

  if (!isEnforcing_ || !isBlocked(policyProvider_(), chain.bundleID)) return endHideChain(processID);
  // A reused process id must never get an unrelated program hidden.
  if (!belongsTo(processID, chain.bundleID)) return endHideChain(processID);
  const std::optional<bool> hidden = runtime_.isHidden(processID);
  if (!hidden) return endHideChain(processID);

  if (*hidden) {
    if (chain.lastMechanism) {
      debugLine(QStringLiteral("hide VERIFIED bundleID=%1 mechanism=%2 attempt=%3")
                    .arg(chain.bundleID, AppHideMechanisms::rawValue(*chain.lastMechanism))
                    .arg(chain.attempt - 1));
      preferredHideMechanism_ = chain.lastMechanism;
      hiddenByKelvo_.insert(processID, chain.bundleID);
      saveHiddenIfChanged();
    }
    // Without a request of ours it was hidden by someone else: not recorded.
    return endHideChain(processID);
  }

  if (chain.lastMechanism)
    debugLine(QStringLiteral("hide did not take effect bundleID=%1 mechanism=%2")
                  .arg(chain.bundleID, AppHideMechanisms::rawValue(*chain.lastMechanism)));

  if (chain.attempt >= kHideRounds) {
    debugLine(QStringLiteral("hide GAVE UP bundleID=%1 after %2 attempts; focus enforcement keeps returning to an "
                             "allowed app")
                  .arg(chain.bundleID)
                  .arg(chain.attempt));
    sweepSkippedUntil_.insert(processID, runtime_.uptime() + kGiveUpSkipSeconds);
    return endHideChain(processID);
  }

  const QList<AppHideMechanism>& mechanisms = runtime_.hideMechanisms;
  std::optional<AppHideMechanism> requested;
  if (!mechanisms.isEmpty()) {
    const qsizetype preferred = preferredHideMechanism_ ? mechanisms.indexOf(*preferredHideMechanism_) : -1;
    const qsizetype start = std::max<qsizetype>(preferred, 0) + chain.attempt;
    for (qsizetype i = 0; i < mechanisms.size(); ++i) {
      const AppHideMechanism mechanism = mechanisms[(start + i) % mechanisms.size()];
      if (runtime_.hide(processID, mechanism)) {
        debugLine(QStringLiteral("hide requested bundleID=%1 mechanism=%2 attempt=%3")
                      .arg(chain.bundleID, AppHideMechanisms::rawValue(mechanism))
                      .arg(chain.attempt));
        requested = mechanism;
        break;
      }
      debugLine(QStringLiteral("hide REFUSED bundleID=%1 mechanism=%2")
                    .arg(chain.bundleID, AppHideMechanisms::rawValue(mechanism)));
    }
  }
  if (!requested) debugLine(QStringLiteral("hide FAILED bundleID=%1: every mechanism refused").arg(chain.bundleID));

  const double delay = std::min(0.25 * std::pow(2.0, chain.attempt), 1.0);
  LaunchEnforcerRuntime::Cancel cancel =
      runtime_.schedule(delay, weakly([processID, token](LaunchEnforcer& e) { e.advanceHideChain(processID, token); }));

  // The platform calls above may have ended or replaced the chain.
  it = hideChains_.find(processID);
  if (it == hideChains_.end() || it->second.token != token) {
    if (cancel) cancel();
    return;
  }
  it->second.attempt = chain.attempt + 1;
  it->second.lastMechanism = requested;
  it->second.cancellation = std::move(cancel);
}

void LaunchEnforcer::endHideChain(qint32 processID) {
  auto it = hideChains_.find(processID);
  if (it == hideChains_.end()) return;
  LaunchEnforcerRuntime::Cancel cancel = std::move(it->second.cancellation);
  hideChains_.erase(it);
  if (cancel) cancel();
}

void LaunchEnforcer::sweep() {
  if (!isEnforcing_ || !runtime_.isSessionActive()) return;
  const FocusAppAccessPolicy policy = policyProvider_();
  const double now = runtime_.uptime();
  for (auto it = sweepSkippedUntil_.begin(); it != sweepSkippedUntil_.end();)
    it = (now < it.value()) ? std::next(it) : sweepSkippedUntil_.erase(it);

  for (const LaunchEnforcerRunningApp& app : runtime_.runningApps()) {
    if (!app.isOrdinaryApp || !app.bundleID || !isBlocked(policy, *app.bundleID)) continue;
    if (hideChains_.count(app.processID) || sweepSkippedUntil_.contains(app.processID)) continue;
    std::optional<bool> hidden = app.isHidden;
    if (!hidden) hidden = runtime_.isHidden(app.processID);
    if (hidden.value_or(true)) continue;
    debugLine(QStringLiteral("sweep hide bundleID=%1").arg(*app.bundleID));
    // The sweep never reports itself; the user's event, when it comes, does.
    if (auto name = startHiding(app))
      if (auto chain = hideChains_.find(app.processID); chain != hideChains_.end())
        chain->second.unannouncedName = std::move(name);
  }
}

bool LaunchEnforcer::announceHeldBackBlock(const LaunchEnforcerRunningApp& app) {
  const auto it = hideChains_.find(app.processID);
  if (it == hideChains_.end() || !it->second.unannouncedName || it->second.bundleID != app.bundleID) return false;
  const QString name = *std::exchange(it->second.unannouncedName, std::nullopt);
  runtime_.reportBlock(BlockFeedbackEvent::appBlocked(it->second.bundleID, name));
  return true;
}

void LaunchEnforcer::appDidLaunch(const LaunchEnforcerRunningApp& app) { handleLaunchOrActivation(app); }
void LaunchEnforcer::appDidActivate(const LaunchEnforcerRunningApp& app) { handleLaunchOrActivation(app); }

void LaunchEnforcer::handleLaunchOrActivation(const LaunchEnforcerRunningApp& app) {
  if (!isEnforcing_) return;
  if (announceHeldBackBlock(app)) return;
  if (auto name = startHiding(app)) runtime_.reportBlock(BlockFeedbackEvent::appBlocked(*app.bundleID, *name));
}

void LaunchEnforcer::appDidUnhide(const LaunchEnforcerRunningApp& app) { handleUnhiddenApp(app); }

void LaunchEnforcer::handleUnhiddenApp(const LaunchEnforcerRunningApp& app) {
  if (!isEnforcing_ || !app.isOrdinaryApp || !app.bundleID) return;
  if (!isBlocked(policyProvider_(), *app.bundleID)) return;
  if (announceHeldBackBlock(app)) return;
  if (const auto it = hideChains_.find(app.processID); it != hideChains_.end()) {
    const HideChain& chain = it->second;
    // Without a request out, the unhide says nothing about our hide.
    if (!chain.lastMechanism || chain.bundleID != *app.bundleID) return;
    // Shown again after our request: the hide had landed. Left alone, the
    // chain's checks would find the user's unhide and count it as a failure.
    debugLine(QStringLiteral("hide VERIFIED bundleID=%1 mechanism=%2 attempt=%3")
                  .arg(chain.bundleID, AppHideMechanisms::rawValue(*chain.lastMechanism))
                  .arg(chain.attempt - 1));
    preferredHideMechanism_ = chain.lastMechanism;
    hiddenByKelvo_.insert(app.processID, chain.bundleID);
    saveHiddenIfChanged();
    endHideChain(app.processID);
  }
  debugLine(QStringLiteral("didUnhide \u2192 hide bundleID=%1").arg(*app.bundleID));
  if (auto name = startHiding(app)) runtime_.reportBlock(BlockFeedbackEvent::appBlocked(*app.bundleID, *name));
}

void LaunchEnforcer::enforceCurrentPolicy() {
  if (!isEnforcing_) return;
  restoreAppsNoLongerProhibited();
  if (!runtime_.isSessionActive()) return;
  for (const LaunchEnforcerRunningApp& app : runtime_.runningApps())
    if (auto name = startHiding(app)) runtime_.reportBlock(BlockFeedbackEvent::appBlocked(*app.bundleID, *name));
}

void LaunchEnforcer::restoreAppsNoLongerProhibited() {
  const FocusAppAccessPolicy policy = policyProvider_();
  std::map<qint32, QString> inFlight;
  std::vector<LaunchEnforcerRuntime::Cancel> cancellations;
  for (auto it = hideChains_.begin(); it != hideChains_.end();) {
    if (isBlocked(policy, it->second.bundleID)) {
      ++it;
      continue;
    }
    if (it->second.lastMechanism && !hiddenByKelvo_.contains(it->first)) inFlight[it->first] = it->second.bundleID;
    cancellations.push_back(std::move(it->second.cancellation));
    it = hideChains_.erase(it);
  }
  for (auto& cancel : cancellations)
    if (cancel) cancel();

  std::map<qint32, QString> released;
  for (auto it = hiddenByKelvo_.begin(); it != hiddenByKelvo_.end();) {
    if (isBlocked(policy, it.value())) {
      ++it;
      continue;
    }
    released[it.key()] = it.value();
    it = hiddenByKelvo_.erase(it);
  }
  for (const auto& [pid, bundleID] : released) restore(pid, bundleID, false, false);
  for (const auto& [pid, bundleID] : inFlight) restore(pid, bundleID, true, false);
  saveHiddenIfChanged();
}

void LaunchEnforcer::restore(qint32 processID, const QString& bundleID, bool hideInFlight, bool immediately) {
  if (isEnforcing_ && isBlocked(policyProvider_(), bundleID)) return;
  const std::optional<bool> hidden = hiddenStateOfSameApp(processID, bundleID);
  if (!hidden) return;

  if (*hidden) {
    runtime_.unhide(processID, AppHideMechanism::runningApplication);
    if (immediately) {
      runtime_.unhide(processID, AppHideMechanism::accessibility);
      debugLine(QStringLiteral("unhide restored bundleID=%1 mechanism=runningApplication+accessibility (quitting)")
                    .arg(bundleID));
      return;
    }
    restoresInFlight_.insert(processID, bundleID);
    runtime_.schedule(kRestoreCheckDelay, weakly([processID, bundleID](LaunchEnforcer& e) {
                        e.verifyRestore(processID, bundleID, AppHideMechanism::runningApplication);
                      }));
    return;
  }

  if (hideInFlight && !immediately) {
    // The hide in flight may still land: look again shortly.
    restoresInFlight_.insert(processID, bundleID);
    runtime_.schedule(kRestoreCheckDelay, weakly([processID, bundleID](LaunchEnforcer& e) {
                        if (!e.claimRestoreInFlight(processID, bundleID)) return;
                        e.restoresInFlight_.remove(processID);
                        e.restore(processID, bundleID, false, false);
                        e.saveHiddenIfChanged();
                      }));
    return;
  }
  debugLine(QStringLiteral("unhide skipped bundleID=%1 (already visible)").arg(bundleID));
}

bool LaunchEnforcer::claimRestoreInFlight(qint32 processID, const QString& bundleID) {
  const auto it = restoresInFlight_.constFind(processID);
  if (it == restoresInFlight_.cend() || it.value() != bundleID) return false;
  if (!isEnforcing_ || !isBlocked(policyProvider_(), bundleID)) return true;
  // Blocked again meanwhile: it stays hidden, as ours.
  restoresInFlight_.remove(processID);
  hiddenByKelvo_.insert(processID, bundleID);
  return false;
}

void LaunchEnforcer::verifyRestore(qint32 processID, const QString& bundleID, AppHideMechanism mechanism) {
  const std::shared_ptr<void> saveOnReturn(nullptr, [this](void*) { saveHiddenIfChanged(); });
  if (!claimRestoreInFlight(processID, bundleID)) return;
  const std::optional<bool> hidden = hiddenStateOfSameApp(processID, bundleID);
  if (!hidden) {
    restoresInFlight_.remove(processID);
    return;
  }
  if (!*hidden) {
    restoresInFlight_.remove(processID);
    debugLine(QStringLiteral("unhide restored bundleID=%1 mechanism=%2")
                  .arg(bundleID, AppHideMechanisms::rawValue(mechanism)));
    return;
  }
  if (mechanism == AppHideMechanism::accessibility) {
    restoresInFlight_.remove(processID);
    debugLine(QStringLiteral("unhide did not take effect bundleID=%1 mechanism=accessibility").arg(bundleID));
    return;
  }
  if (runtime_.unhide(processID, AppHideMechanism::accessibility)) {
    runtime_.schedule(kRestoreCheckDelay, weakly([processID, bundleID](LaunchEnforcer& e) {
                        e.verifyRestore(processID, bundleID, AppHideMechanism::accessibility);
                      }));
    return;
  }
  restoresInFlight_.remove(processID);
  debugLine(QStringLiteral("unhide REFUSED bundleID=%1 mechanism=accessibility").arg(bundleID));
}

std::optional<bool> LaunchEnforcer::hiddenStateOfSameApp(qint32 processID, const QString& bundleID) {
  const std::optional<QString> running = runtime_.runningBundleID(processID);
  const std::optional<bool> hidden = running ? runtime_.isHidden(processID) : std::nullopt;
  if (!running || !hidden) {
    debugLine(QStringLiteral("unhide skipped bundleID=%1 (quit)").arg(bundleID));
    return std::nullopt;
  }
  if (*running != bundleID) {
    debugLine(QStringLiteral("unhide skipped bundleID=%1 (reused pid)").arg(bundleID));
    return std::nullopt;
  }
  return hidden;
}

void LaunchEnforcer::stopEnforcing(bool appIsQuitting) {
  if (!isEnforcing_) return;
  isEnforcing_ = false;
  sweepTimer_.reset();
  sweepSkippedUntil_.clear();

  std::map<qint32, QString> inFlight;
  std::vector<LaunchEnforcerRuntime::Cancel> cancellations;
  for (auto& [pid, chain] : hideChains_) {
    if (chain.lastMechanism) inFlight[pid] = chain.bundleID;
    cancellations.push_back(std::move(chain.cancellation));
  }
  hideChains_.clear();
  for (auto& cancel : cancellations)
    if (cancel) cancel();

  // Process id → (bundle id, hide in flight), in ascending order.
  std::map<qint32, std::pair<QString, bool>> toRestore;
  for (auto it = hiddenByKelvo_.cbegin(); it != hiddenByKelvo_.cend(); ++it) toRestore[it.key()] = {it.value(), false};
  hiddenByKelvo_.clear();
  for (const auto& [pid, bundleID] : inFlight)
    if (!toRestore.count(pid)) toRestore[pid] = {bundleID, true};
  for (const auto& [pid, entry] : toRestore) restore(pid, entry.first, entry.second, appIsQuitting);
  saveHiddenIfChanged();

  if (observesWorkspace_) observers_.clear();
}

void LaunchEnforcer::recoverHiddenApps(bool keepHidden) {
  if (!runtime_.loadHiddenApps) return;
  std::map<qint32, QString> found;
  for (const HiddenAppRecord& record : runtime_.loadHiddenApps()) {
    if (hiddenByKelvo_.contains(record.processID) || restoresInFlight_.contains(record.processID)) continue;
    // Same process id but a later start: another program got the id meanwhile.
    const auto started = runtime_.processStartTime ? runtime_.processStartTime(record.processID) : std::nullopt;
    if (!started) {
      debugLine(QStringLiteral("unhide skipped bundleID=%1 (quit)").arg(record.bundleID));
      continue;
    }
    if (*started != record.startTime) {
      debugLine(QStringLiteral("unhide skipped bundleID=%1 (reused pid)").arg(record.bundleID));
      continue;
    }
    found[record.processID] = record.bundleID;
  }
  if (keepHidden) {
    for (const auto& [pid, bundleID] : found) hiddenByKelvo_.insert(pid, bundleID);
  } else {
    for (const auto& [pid, bundleID] : found) restore(pid, bundleID, false, false);
  }
  saveHiddenIfChanged();
}

void LaunchEnforcer::saveHiddenIfChanged() {
  if (!runtime_.saveHiddenApps) return;
  // An unhide waiting for its check is still ours until it is seen to work.
  QHash<qint32, QString> current = hiddenByKelvo_;
  for (auto it = restoresInFlight_.cbegin(); it != restoresInFlight_.cend(); ++it) current.insert(it.key(), it.value());
  if (savedHidden_ == current) return;
  std::map<qint32, QString> ordered;
  for (auto it = current.cbegin(); it != current.cend(); ++it) ordered[it.key()] = it.value();
  QList<HiddenAppRecord> records;
  for (const auto& [pid, bundleID] : ordered) {
    const auto started = runtime_.processStartTime ? runtime_.processStartTime(pid) : std::nullopt;
    if (started) records.append({pid, *started, bundleID});  // gone already: nothing to show later
  }
  runtime_.saveHiddenApps(records);
  savedHidden_ = std::move(current);
}

// ---- runtime

LaunchEnforcerRuntime LaunchEnforcerRuntime::over(const Platform& platform) {
  Workspace* workspace = platform.workspace;
  Accessibility* accessibility = platform.accessibility;
  AccessibilityUnresponsiveProcesses* unresponsive = platform.unresponsive;
  Clock* clock = platform.clock;

  const auto liveApp = [workspace](qint32 pid) -> std::optional<RunningApplication> {
    auto app = workspace->runningApplication(pid);
    if (!app || app->isTerminated) return std::nullopt;
    return app;
  };
  const auto request = [liveApp, workspace, accessibility, unresponsive](bool hidden) {
    return [=](qint32 pid, AppHideMechanism mechanism) {
      if (mechanism == AppHideMechanism::accessibility)
        return AccessibilityAppControl::setHidden(*accessibility, *unresponsive, hidden, pid);
      if (!liveApp(pid)) return false;
      const bool returned = hidden ? workspace->hide(pid) : workspace->unhide(pid);
      debugLine(QStringLiteral("%1() pid=%2 returned=%3")
                    .arg(hidden ? QStringLiteral("hide") : QStringLiteral("unhide"))
                    .arg(pid)
                    .arg(flag(returned)));
      return true;  // sent; whether it took effect is checked later
    };
  };

  LaunchEnforcerRuntime runtime;
  runtime.isHidden = [liveApp](qint32 pid) -> std::optional<bool> {
    const auto app = liveApp(pid);
    if (!app) return std::nullopt;
    return app->isHidden;
  };
  runtime.hideMechanisms = AppHideMechanisms::allCases();
  runtime.hide = request(true);
  // The focus enforcer's scheduling: the work item stays alive until it runs
  // or is cancelled, so a dropped cancel action cancels nothing.
  runtime.schedule = [clock](double seconds, std::function<void()> action) {
    return FocusEnforcerRuntime::scheduleOn(*clock, seconds, std::move(action));
  };
  runtime.reportBlock = platform.reportBlock;
  runtime.appName = platform.appName;
  runtime.runningBundleID = [liveApp](qint32 pid) -> std::optional<QString> {
    const auto app = liveApp(pid);
    if (!app) return std::nullopt;
    return app->bundleIdentifier;
  };
  runtime.unhide = request(false);
  runtime.runningApps = [workspace] {
    QList<LaunchEnforcerRunningApp> apps;
    for (const RunningApplication& app : workspace->runningApplications())
      if (!app.isTerminated) apps.append(LaunchEnforcerRunningApp::from(app));
    return apps;
  };
  runtime.isSessionActive = platform.isSessionActive;
  runtime.uptime = [clock] { return clock->uptime(); };
  runtime.processStartTime = [files = ProcessFiles::fromProcRoot()](qint32 pid) { return ::processStartTime(files, pid); };
  if (const QString path = platform.hiddenAppsPath; !path.isEmpty()) {
    runtime.saveHiddenApps = [path](const QList<HiddenAppRecord>& apps) { writeHiddenApps(path, apps); };
    runtime.loadHiddenApps = [path] { return readHiddenApps(path); };
  }
  return runtime;
}
