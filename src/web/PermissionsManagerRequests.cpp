// PermissionsManager: Automation access requests and the browser rows.
#include "web/PermissionsManager.h"

#include "platform/UserDefaults.h"

#include <QFileInfo>
#include <QPointer>

namespace {
const QString kDesktopSuffix = QStringLiteral(".desktop");

// "firefox.desktop" becomes "firefox", and an id without the suffix comes back unchanged, so ids
// from different sources can be compared in one form.
QString withoutDesktopSuffix(const QString& id) {
  return id.endsWith(kDesktopSuffix) ? id.left(id.size() - kDesktopSuffix.size()) : id;
}

// 20 pauses of 0.1 seconds give a launched browser about 2 seconds to appear.
constexpr double kLaunchPollInterval = 0.1;
constexpr int kLaunchPollPauses = 20;
}  // namespace

// Emits only when something is stored anew. The first state of a browser is always stored and
// signalled, even if it equals the idle state that the getter reports for a missing entry.
void PermissionsManager::setRequestState(const QString& bundleID, const BrowserAutomationRequestState& state) {
  const auto it = requestStates_.constFind(bundleID);
  if (it != requestStates_.cend() && *it == state) return;
  requestStates_.insert(bundleID, state);
  emit browserAutomationRequestStatesChanged();
}

// Runs in stages: early exits, launch if needed, consent check, then storing the outcome. The
// early exits answer before this returns. If the manager is destroyed while a stage is pending,
// `done` is not called.
void PermissionsManager::requestAutomationAccess(const AutomationBrowser& browser,
                                                 std::function<void(AutomationGrantOutcome)> done) {
  const QString id = browser.bundleID;
  auto finish = [done](const AutomationGrantOutcome& outcome) {
    if (done) done(outcome);
  };
  // The running request owns the row's state, so a second one leaves it untouched.
  if (inFlightRequests_.contains(id)) return finish(AutomationGrantOutcome::alreadyRunning());
  if (!isBrowserInstalled(browser)) {
    setRequestState(id, BrowserAutomationRequestState::unavailable());
    return finish(AutomationGrantOutcome::browserUnavailable());
  }
  if (automationDenialCount(id) >= BrowserAccessRequest::kDenialLimit) {
    // Refused twice: the system is not asked again.
    setRequestState(id, BrowserAutomationRequestState::blocked());
    return finish(AutomationGrantOutcome::blocked());
  }
  // Marked before the launch step because that step can answer at once, and its callback removes
  // the mark again.
  inFlightRequests_.insert(id);
  setRequestState(id, BrowserAutomationRequestState::requesting());

  QPointer<PermissionsManager> weak(this);
  launchBrowserForAutomationPrompt(browser, [weak, browser, finish](bool runs) {
    if (!weak) return;
    // A browser that did not come up counts as no refusal: the denial count stays as it was and no
    // refresh is requested.
    if (!runs) {
      weak->setRequestState(browser.bundleID, BrowserAutomationRequestState::unavailable());
      weak->inFlightRequests_.remove(browser.bundleID);
      return finish(AutomationGrantOutcome::browserUnavailable());
    }
    weak->browserPermissionProbe().permissionStatus(
        browser, true, userConsentRequiredStatus, processNotFoundStatus, kPromptingCheckTimeout,
        [weak, browser, finish](AutomationPermissionStatus status) {
          if (!weak) return;
          weak->bringForward(QStringLiteral("Automation prompt answered"));
          const bool countsAsDenial = BrowserAccessRequest::countsAsDenial(status);
          // Judged with the count as it stood before this answer; applyAutomationGrantOutcome()
          // stores the new one. The in-flight mark goes next and `finish` comes last, so a caller
          // may ask again from inside its callback.
          const AutomationGrantOutcome outcome =
              BrowserAccessRequest::outcome(status, weak->automationDenialCount(browser.bundleID));
          weak->applyAutomationGrantOutcome(outcome, browser, countsAsDenial);
          weak->inFlightRequests_.remove(browser.bundleID);
          finish(outcome);
        });
  });
}

void PermissionsManager::applyAutomationGrantOutcome(const AutomationGrantOutcome& outcome,
                                                     const AutomationBrowser& browser, bool countsAsDenial) {
  if (outcome.kind == AutomationGrantOutcome::Kind::alreadyRunning) return;
  const QString& id = browser.bundleID;
  const QString countKey = BrowserPermissionMemory::denialCountKey(id);
  const qint64 stored = automationDenialCount(id);
  const qint64 count = BrowserAccessRequest::denialCountAfter(outcome, countsAsDenial, stored);
  // A grant wipes the refusals, so later ones count from zero, and it is remembered for the next
  // launches. Other outcomes write only when the count really changed.
  if (outcome.kind == AutomationGrantOutcome::Kind::granted) {
    defaults().remove(countKey);
    defaults().set(BrowserPermissionMemory::grantedKey(id), true);
  } else if (count != stored) {
    defaults().set(countKey, count);
  }
  setRequestState(id, BrowserAccessRequest::requestState(outcome, browserAutomationRequestState(id)));
  requestBrowserPermissionSnapshotRefresh(kRefreshAfterRequestNanoseconds);
}

// An application counts as running if its id, less any suffix, equals the table's id or one of the
// profile's entry ids. Terminated applications and those without an identifier are passed over.
bool PermissionsManager::isBrowserRunning(const QString& bundleID) {
  // Workspace identifiers are desktop-entry ids; the table's own id is accepted too.
  QSet<QString> ids{bundleID};
  for (const QString& entry : BrowserProfiles::desktopEntryIDs(bundleID)) ids.insert(withoutDesktopSuffix(entry));
  for (const RunningApplication& app : workspace().runningApplications())
    if (!app.isTerminated && app.bundleIdentifier && ids.contains(withoutDesktopSuffix(*app.bundleIdentifier)))
      return true;
  return false;
}

// Calls `done` with true once the browser is seen running, and with false when it has no location
// or does not show up in time.
void PermissionsManager::launchBrowserForAutomationPrompt(const AutomationBrowser& browser,
                                                          std::function<void(bool)> done) {
  const QString id = browser.bundleID;
  const auto location = installations_.applicationLocation(id);
  if (!location) return done(false);
  if (isBrowserRunning(id)) return done(true);  // neither launched nor brought forward

  // The open callback, the wait and a failed open request can each try to answer. This shared flag
  // lets the first one through and ignores the rest.
  auto answered = std::make_shared<bool>(false);
  auto answer = [answered, done](bool runs) {
    if (*answered) return;
    *answered = true;
    done(runs);
  };
  QPointer<PermissionsManager> weak(this);
  // Waits for the launched browser to show up: at once, then after each of 20 pauses.
  auto waitForLaunch = std::make_shared<std::function<void(int)>>();
  *waitForLaunch = [weak, id, answer, waitForLaunch](int pausesTaken) {
    if (!weak) return;
    const bool runs = weak->isBrowserRunning(id);
    // With pausesTaken running from 0 to 20 there are up to 21 looks; the last one answers false
    // if the browser is still absent.
    if (runs || pausesTaken >= kLaunchPollPauses) {
      weak->launchWaits_.erase(id);
      // Clearing the function destroys the captures of the lambda now running, so what is still
      // needed is copied to locals first. Left uncleared, the function and the shared pointer
      // inside it would keep each other alive.
      auto finish = answer;
      auto self = waitForLaunch;
      *self = nullptr;  // ends the self-reference; no capture is used after this
      return finish(runs);
    }
    weak->launchWaits_[id] = weak->clock().after(kLaunchPollInterval, [waitForLaunch, pausesTaken] {
      if (*waitForLaunch) (*waitForLaunch)(pausesTaken + 1);
    });
  };

  // The entry's file name serves as the id to open: a location ending in "/firefox.desktop" gives
  // "firefox".
  const QString entryID = withoutDesktopSuffix(QFileInfo(*location).fileName());
  OpenConfiguration configuration;
  configuration.activates = true;
  const bool requested =
      workspace().openApplication(entryID, configuration, [weak, id, answer, waitForLaunch](const QString& error) {
        if (!weak) return;
        // Without an error the wait starts through the clock. With one there is no waiting: a
        // single look decides, since the browser may be running all the same.
        if (error.isEmpty())
          weak->clock().post([waitForLaunch] {
            if (*waitForLaunch) (*waitForLaunch)(0);
          });
        else
          answer(weak->isBrowserRunning(id));
      });
  if (!requested) answer(isBrowserRunning(id));
}

// Joins three sources: the status in the snapshot, the state of this session's request and the
// stored number of refusals.
BrowserAccessRowState PermissionsManager::browserAccessRowState(const BrowserPermissionSnapshot& snapshot) const {
  const QString& id = snapshot.browser.bundleID;
  return BrowserAccessRequest::rowState(snapshot.status, browserAutomationRequestState(id), automationDenialCount(id));
}

// Only the last suffix is dropped, so "Safari.app" gives "Safari" and "org.example.web.desktop"
// gives "org.example.web". Without a location or a usable file name, the table's name is used.
QString PermissionsManager::scriptApplicationName(const AutomationBrowser& browser) const {
  if (const auto location = installations_.applicationLocation(browser.bundleID)) {
    const QString name = QFileInfo(*location).completeBaseName();
    if (!name.isEmpty()) return name;
  }
  return browser.applicationName;
}
