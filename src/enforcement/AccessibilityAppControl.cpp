/*
 * Asks other applications to come forward, hide or unhide, and lists which of them have a usable
 * window on screen. An activation request finds the running instance by bundle identifier, then
 * goes to the workspace or through an Accessibility element, depending on the mechanism. The
 * Accessibility paths refuse certain processes first, create an element with a short message
 * timeout, and pass its calls as callbacks to the perform functions, which hold the decisions.
 * These consult and update the skip list, so a timeout met by one operation makes later ones on
 * that process return false without sending anything.
 */
#include "enforcement/AccessibilityAppControl.h"

#include "platform/Clock.h"
#include "platform/DebugLog.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"

#include <QSet>

namespace {

void focusLog(const QString& message) { DebugLog::print(DebugLog::kEnforcer, "FocusEnforcer", message); }
void launchLog(const QString& message) { DebugLog::print(DebugLog::kEnforcer, "LaunchEnforcer", message); }

int code(AXError error) { return int(error); }

bool isOwnProcess(qint32 processID) { return processID == Workspace::currentProcessIdentifier(); }

// The first regular, running instance with exactly this identifier.
std::optional<RunningApplication> runningApplication(Workspace& workspace, const QString& bundleID) {
  // An instance that is not regular or has terminated is passed over rather than ending the
  // search, so a later one with the same identifier can still be found.
  for (const RunningApplication& app : workspace.runningApplications()) {
    if (app.bundleIdentifier != bundleID) continue;
    if (!app.isRegular() || app.isTerminated) continue;
    return app;
  }
  return std::nullopt;
}

}  // namespace

// ---- mechanisms

QString FocusActivationMechanisms::rawValue(FocusActivationMechanism mechanism) {
  switch (mechanism) {
    case FocusActivationMechanism::runningApplication: return QStringLiteral("runningApplication");
    case FocusActivationMechanism::accessibility: return QStringLiteral("accessibility");
    case FocusActivationMechanism::launchServices: return QStringLiteral("launchServices");
  }
  return {};
}

std::optional<FocusActivationMechanism> FocusActivationMechanisms::fromRawValue(const QString& raw) {
  // Compares through rawValue, so the spellings live in one place. The match is case sensitive:
  // "Accessibility" gives none.
  for (FocusActivationMechanism m : allCases())
    if (rawValue(m) == raw) return m;
  return std::nullopt;
}

const QList<FocusActivationMechanism>& FocusActivationMechanisms::allCases() {
  // Built on the first call and kept, so the returned reference stays valid. A mechanism missing
  // from this list would not be recognised by fromRawValue.
  static const QList<FocusActivationMechanism> all{FocusActivationMechanism::runningApplication,
                                                   FocusActivationMechanism::accessibility,
                                                   FocusActivationMechanism::launchServices};
  return all;
}

// ---- skip list

AccessibilityUnresponsiveProcesses::AccessibilityUnresponsiveProcesses(std::function<double()> nowFn)
    : now(nowFn ? std::move(nowFn) : [] { return Clock::shared().uptime(); }) {}

void AccessibilityUnresponsiveProcesses::recordTimeout(qint32 processID) {
  // A repeated timeout replaces the entry and restarts the wait: one at uptime 100 skips until
  // 105, another at 103 moves that to 108.
  skippedUntil.insert(processID, now() + kSkipSeconds);
  focusLog(QStringLiteral("AX pid=%1 unresponsive, skipping 5 s").arg(processID));
}

bool AccessibilityUnresponsiveProcesses::isSkipped(qint32 processID) {
  const auto it = skippedUntil.constFind(processID);
  if (it == skippedUntil.constEnd()) return false;
  // The end is exclusive: with an entry of 105, the process is skipped at 104.9 and free again at
  // exactly 105.
  if (now() < it.value()) return true;
  skippedUntil.remove(processID);
  return false;
}

// ---- Accessibility control

AccessibilityUnresponsiveProcesses& AccessibilityAppControl::unresponsiveProcesses() {
  static AccessibilityUnresponsiveProcesses shared;
  return shared;
}

bool AccessibilityAppControl::performBringToFront(qint32 processID, bool isHidden,
                                                  AccessibilityUnresponsiveProcesses& unresponsive,
                                                  const SetBool& setBool, const RaiseMainWindow& raiseMainWindow) {
  // Tested before any message is sent, so a process that recently timed out does not make the
  // caller wait again.
  if (unresponsive.isSkipped(processID)) return false;
  if (isHidden) {
    const AXError unhide = setBool(AXAttribute::hidden, false);
    // A timeout ends the attempt here, because the frontmost request would go to the same silent
    // process and could cost a second wait.
    if (unhide == AXError::cannotComplete) {
      unresponsive.recordTimeout(processID);
      return false;
    }
    // Any other failure: making it frontmost may still work.
    if (unhide != AXError::success)
      focusLog(QStringLiteral("AX unhide pid=%1 error=%2").arg(processID).arg(code(unhide)));
  }
  const AXError front = setBool(AXAttribute::frontmost, true);
  if (front == AXError::success) {
    // The raise is a courtesy: it does not change the answer.
    if (raiseMainWindow() == AXError::cannotComplete) unresponsive.recordTimeout(processID);
    // Still true when the raise has just put the process on the skip list; the next request within
    // 5 s is then refused.
    return true;
  }
  // Only a timeout leads to skipping. Other errors are answers from a process that responds, so
  // they are logged and the next attempt is sent as usual.
  if (front == AXError::cannotComplete)
    unresponsive.recordTimeout(processID);
  else
    focusLog(QStringLiteral("AX frontmost pid=%1 error=%2").arg(processID).arg(code(front)));
  return false;
}

bool AccessibilityAppControl::performSetHidden(bool hidden, qint32 processID,
                                               AccessibilityUnresponsiveProcesses& unresponsive,
                                               const SetBool& setBool) {
  if (unresponsive.isSkipped(processID)) return false;
  const AXError error = setBool(AXAttribute::hidden, hidden);
  if (error == AXError::success) return true;
  if (error == AXError::cannotComplete) unresponsive.recordTimeout(processID);
  launchLog(QStringLiteral("AX %1 pid=%2 error=%3")
                .arg(hidden ? QStringLiteral("hidden") : QStringLiteral("unhide"))
                .arg(processID)
                .arg(code(error)));
  return false;
}

bool AccessibilityAppControl::bringToFront(Accessibility& accessibility,
                                           AccessibilityUnresponsiveProcesses& unresponsive, qint32 processID,
                                           bool isHidden) {
  if (isOwnProcess(processID) || !accessibility.isProcessTrusted()) return false;
  std::unique_ptr<AccessibilityApplication> element = accessibility.application(processID);
  if (!element) return false;
  // Has to be set before the first message, since it bounds how long each message can hold up the
  // main thread.
  element->setMessagingTimeout(kMessagingTimeout);
  // The callbacks borrow this pointer while the local unique_ptr keeps ownership. That holds
  // because performBringToFront calls them before it returns; storing them for later would leave
  // them dangling.
  AccessibilityApplication* app = element.get();
  return performBringToFront(
      processID, isHidden, unresponsive, [app](const QString& attribute, bool value) { return app->setBool(attribute, value); },
      [app] { return app->raiseMainWindow(); });
}

bool AccessibilityAppControl::bringToFront(qint32 processID, bool isHidden) {
  return bringToFront(Accessibility::shared(), unresponsiveProcesses(), processID, isHidden);
}

bool AccessibilityAppControl::setHidden(Accessibility& accessibility, AccessibilityUnresponsiveProcesses& unresponsive,
                                        bool hidden, qint32 processID) {
  if (isOwnProcess(processID) || !accessibility.isProcessTrusted()) return false;
  std::unique_ptr<AccessibilityApplication> element = accessibility.application(processID);
  if (!element) return false;
  element->setMessagingTimeout(kMessagingTimeout);
  AccessibilityApplication* app = element.get();
  return performSetHidden(hidden, processID, unresponsive,
                          [app](const QString& attribute, bool value) { return app->setBool(attribute, value); });
}

bool AccessibilityAppControl::setHidden(bool hidden, qint32 processID) {
  return setHidden(Accessibility::shared(), unresponsiveProcesses(), hidden, processID);
}

// ---- activation

bool FocusAppActivator::activate(Workspace& workspace, Accessibility& accessibility,
                                 AccessibilityUnresponsiveProcesses& unresponsive, const QString& bundleID,
                                 FocusActivationMechanism mechanism) {
  // The identifier is resolved anew for each request, so the process id and hidden state used
  // below come from the current running list, not from an earlier attempt.
  const std::optional<RunningApplication> app = runningApplication(workspace, bundleID);
  if (!app || isOwnProcess(app->processIdentifier)) return false;
  switch (mechanism) {
    case FocusActivationMechanism::runningApplication:
      return workspace.activate(app->processIdentifier);
    case FocusActivationMechanism::accessibility:
      return AccessibilityAppControl::bringToFront(accessibility, unresponsive, app->processIdentifier,
                                                   app->isHidden);
    case FocusActivationMechanism::launchServices: {
      OpenConfiguration configuration;
      configuration.activates = true;
      // Asks for the existing instance to be activated instead of a second copy being started.
      configuration.createsNewApplicationInstance = false;
      // Accepted at once; the enforcer's verification notices when nothing changed.
      return workspace.openApplication(bundleID, configuration, [bundleID](const QString& error) {
        // The identifier is captured by value so the callback does not depend on the caller's
        // string if it runs after this function has returned.
        if (!error.isEmpty())
          focusLog(QStringLiteral("launchServices activation error bundleID=%1: %2").arg(bundleID, error));
      });
    }
  }
  return false;
}

bool FocusAppActivator::activate(const QString& bundleID, FocusActivationMechanism mechanism) {
  return activate(Workspace::shared(), Accessibility::shared(), AccessibilityAppControl::unresponsiveProcesses(),
                  bundleID, mechanism);
}

// ---- window list

std::optional<QStringList> OnScreenWindowList::bundleIDsFrontToBack(WindowList& windowList, Workspace& workspace) {
  const std::optional<QList<WindowInfo>> windows = windowList.onScreenWindowsFrontToBack();
  if (!windows) return std::nullopt;

  QHash<qint32, std::optional<QString>> bundleIDByPID;
  bool appsRead = false;
  QSet<qint32> seenOwners;
  QStringList result;
  for (const WindowInfo& window : *windows) {
    // Missing data is treated in two ways: an unknown layer or owner drops the window, while
    // unknown alpha or bounds let it pass. With known bounds both sides count, so 40 x 40 is kept
    // and 300 x 39 is not.
    if (!window.layer || *window.layer != WindowLayer::normal) continue;
    if (!window.ownerPID) continue;
    if (window.alpha && !(*window.alpha > 0)) continue;
    if (window.bounds &&
        (window.bounds->width() < kMinimumWindowSide || window.bounds->height() < kMinimumWindowSide))
      continue;
    const qint32 pid = *window.ownerPID;
    // An owner is marked as seen only after its window passed the tests above, so a tiny or
    // transparent window in front does not hide a usable one further back.
    if (seenOwners.contains(pid)) continue;
    seenOwners.insert(pid);
    if (!appsRead) {
      // One read of the running list serves every window.
      for (const RunningApplication& app : workspace.runningApplications())
        bundleIDByPID.insert(app.processIdentifier, app.bundleIdentifier);
      appsRead = true;
    }
    // Gives none both for a process absent from the running list and for one without a bundle
    // identifier; either way nothing is added.
    const std::optional<QString> bundleID = bundleIDByPID.value(pid);
    // Two processes can share a bundle identifier, which seenOwners cannot detect. The frontmost
    // one decides the position.
    if (bundleID && !result.contains(*bundleID)) result.append(*bundleID);
  }
  return result;
}

std::optional<QStringList> OnScreenWindowList::bundleIDsFrontToBack() {
  return bundleIDsFrontToBack(WindowList::shared(), Workspace::shared());
}
