/*
 * Simulates running applications on an editable list plus one front process identifier. Requests
 * are logged first, then look up their scripted response, then change the list if the process is
 * there, and finally answer. Whether a request is accepted and whether it takes effect are
 * independent, so a request can claim success and do nothing, or the reverse. Records handed out
 * and event payloads for listed applications pass through one snapshot step that works out which
 * is active.
 */
#include "platform/fake/FakeWorkspace.h"

// Adding a listed process replaces its record and moves it to the end; if it was in front, the
// front becomes empty, because remove() clears it. The returned reference points into the list, so
// use it before the next add or remove.
RunningApplication& FakeWorkspace::add(qint32 pid, const QString& bundleID, const QString& name,
                                       ActivationPolicy policy, bool hidden) {
  remove(pid);
  RunningApplication app;
  app.processIdentifier = pid;
  if (!bundleID.isEmpty()) app.bundleIdentifier = bundleID;
  app.localizedName = name.isEmpty() ? bundleID : name;
  app.activationPolicy = policy;
  app.isHidden = hidden;
  applications.append(app);
  return applications.last();
}

void FakeWorkspace::remove(qint32 pid) {
  applications.removeIf([pid](const RunningApplication& a) { return a.processIdentifier == pid; });
  if (frontmostProcessIdentifier == pid) frontmostProcessIdentifier.reset();
}

RunningApplication* FakeWorkspace::application(qint32 pid) {
  for (auto& app : applications)
    if (app.processIdentifier == pid) return &app;
  return nullptr;
}

// Showing an application does not bring it forward. Hiding the front one passes the front on in
// list order: with 10 in front, 20 hidden and 30 visible and regular, hiding 10 puts 30 in front.
// If none qualifies, nothing is in front.
void FakeWorkspace::setHidden(qint32 pid, bool hidden) {
  RunningApplication* app = application(pid);
  if (!app) return;
  app->isHidden = hidden;
  // A hidden application leaves the front to the next visible regular one.
  if (hidden && frontmostProcessIdentifier == pid) {
    frontmostProcessIdentifier.reset();
    for (const auto& other : applications)
      if (other.processIdentifier != pid && other.isRegular() && !other.isHidden) {
        frontmostProcessIdentifier = other.processIdentifier;
        break;
      }
  }
}

int FakeWorkspace::count(Call::Kind kind, std::optional<qint32> pid) const {
  int n = 0;
  for (const auto& c : calls)
    if (c.kind == kind && (!pid || c.processIdentifier == *pid)) ++n;
  return n;
}

RunningApplication FakeWorkspace::snapshot(const RunningApplication& app) const {
  RunningApplication copy = app;
  // Derived from the front identifier on every copy, so an isActive set by hand on a listed record
  // is overwritten.
  copy.isActive = frontmostProcessIdentifier == app.processIdentifier;
  return copy;
}

QList<RunningApplication> FakeWorkspace::runningApplications() {
  QList<RunningApplication> out;
  for (const auto& app : applications) out.append(snapshot(app));
  return out;
}

std::optional<RunningApplication> FakeWorkspace::frontmostApplication() {
  if (!frontmostProcessIdentifier) return std::nullopt;
  const RunningApplication* app = application(*frontmostProcessIdentifier);
  // The front identifier can be set to a process that isn't listed; that reads as no front
  // application.
  if (!app) return std::nullopt;
  return snapshot(*app);
}

bool FakeWorkspace::activate(qint32 pid) {
  calls.append({Call::Kind::activate, pid, {}});
  const Response r = activateOverrides.value(pid, activateResponse);
  RunningApplication* app = application(pid);
  // An unknown process gets false whatever the script says, though the call has been logged.
  if (!app) return false;
  if (r.takesEffect) {
    // State changes before the event is posted, so observers that read the workspace see the
    // application visible and in front.
    app->isHidden = false;
    frontmostProcessIdentifier = pid;
    if (postsEvents) post(WorkspaceNotifications::didActivateApplication, pid);
  }
  return r.accepts;
}

bool FakeWorkspace::hide(qint32 pid) {
  calls.append({Call::Kind::hide, pid, {}});
  const Response r = hideOverrides.value(pid, hideResponse);
  if (!application(pid)) return false;
  // No event is posted for hiding, even with postsEvents on.
  if (r.takesEffect) setHidden(pid, true);
  return r.accepts;
}

bool FakeWorkspace::unhide(qint32 pid) {
  calls.append({Call::Kind::unhide, pid, {}});
  const Response r = unhideOverrides.value(pid, unhideResponse);
  RunningApplication* app = application(pid);
  if (!app) return false;
  if (r.takesEffect) {
    const bool wasHidden = app->isHidden;
    app->isHidden = false;
    // Posted only on a real change, so unhiding a visible application is silent. The front stays
    // as it was.
    if (postsEvents && wasHidden) post(WorkspaceNotifications::didUnhideApplication, pid);
  }
  return r.accepts;
}

bool FakeWorkspace::openApplication(const QString& bundleIdentifier, const OpenConfiguration&,
                                    std::function<void(const QString& error)> completion) {
  calls.append({Call::Kind::open, 0, bundleIdentifier});
  // Runs before this function returns, and also when openAccepts is false, so callers must be
  // ready for the completion first. No application is added to the list.
  if (completion) completion(openError);
  return openAccepts;
}

void FakeWorkspace::post(const QString& name, qint32 pid) {
  const RunningApplication* app = application(pid);
  if (!app) return;
  notificationCenter().post(name, {}, WorkspaceNotifications::userInfo(snapshot(*app)));
}

void FakeWorkspace::postDidActivate(qint32 pid) { post(WorkspaceNotifications::didActivateApplication, pid); }
void FakeWorkspace::postDidLaunch(qint32 pid) { post(WorkspaceNotifications::didLaunchApplication, pid); }
void FakeWorkspace::postDidUnhide(qint32 pid) { post(WorkspaceNotifications::didUnhideApplication, pid); }
void FakeWorkspace::postDidTerminate(const RunningApplication& app) {
  // Works on a copy because the application may already be off the list, where post() would drop
  // the event. The flags are forced so that a stale record still reads as terminated and inactive.
  RunningApplication gone = app;
  gone.isTerminated = true;
  gone.isActive = false;
  notificationCenter().post(WorkspaceNotifications::didTerminateApplication, {}, WorkspaceNotifications::userInfo(gone));
}
void FakeWorkspace::postWillSleep() { notificationCenter().post(WorkspaceNotifications::willSleep); }
void FakeWorkspace::postDidWake() { notificationCenter().post(WorkspaceNotifications::didWake); }
