#pragma once
// The desktop's running applications: which are running, which one is in
// front, and the requests to activate, hide, unhide and open one. Events
// (activated, launched, unhidden, terminated, will sleep, did wake) are posted
// on the workspace's own notification centre, always from the main loop and
// never from inside one of the calls below.
//
// A bundle identifier is the application's desktop-entry id here. Live on
// X11 (platform/linux/x11/X11Workspace.h); FakeWorkspace
// (platform/fake/FakeWorkspace.h) is the fake.
#include "platform/NotificationCenter.h"

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// Regular: has a normal window the taskbar shows. Accessory: only utility,
// skip-taskbar or similar windows. Prohibited: no window at all.
enum class ActivationPolicy { regular, accessory, prohibited };

struct RunningApplication {
  qint32 processIdentifier = 0;
  std::optional<QString> bundleIdentifier;
  std::optional<QString> localizedName;
  ActivationPolicy activationPolicy = ActivationPolicy::regular;
  bool isHidden = false;
  bool isActive = false;
  bool isTerminated = false;

  bool isRegular() const { return activationPolicy == ActivationPolicy::regular; }
  bool operator==(const RunningApplication&) const = default;
};
Q_DECLARE_METATYPE(RunningApplication)

namespace WorkspaceNotifications {
inline const QString didActivateApplication = QStringLiteral("didActivateApplication");
inline const QString didLaunchApplication = QStringLiteral("didLaunchApplication");
inline const QString didUnhideApplication = QStringLiteral("didUnhideApplication");
inline const QString didTerminateApplication = QStringLiteral("didTerminateApplication");
inline const QString willSleep = QStringLiteral("willSleep");
inline const QString didWake = QStringLiteral("didWake");
// userInfo key of the application events: a RunningApplication.
inline const QString applicationKey = QStringLiteral("application");

// The application an application event carries, if any.
std::optional<RunningApplication> application(const Notification& notification);
QVariantMap userInfo(const RunningApplication& app);
}  // namespace WorkspaceNotifications

struct OpenConfiguration {
  bool activates = true;
  bool createsNewApplicationInstance = false;
};

class Workspace {
 public:
  Workspace() = default;
  virtual ~Workspace() = default;
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // In the workspace's order (the order their first window appeared).
  virtual QList<RunningApplication> runningApplications() = 0;
  virtual std::optional<RunningApplication> frontmostApplication() = 0;
  virtual std::optional<RunningApplication> runningApplication(qint32 processIdentifier);
  // The icon the running application shows for itself (its windows' icon);
  // null when it shows none or the desktop cannot tell.
  virtual QImage applicationIcon(qint32 processIdentifier);

  // Requests; true means the request was sent, not that it took effect.
  virtual bool activate(qint32 processIdentifier) = 0;
  virtual bool hide(qint32 processIdentifier) = 0;
  virtual bool unhide(qint32 processIdentifier) = 0;

  // Opens the application with this id: a running instance is activated
  // unless a new instance is asked for; otherwise its desktop entry is
  // started. True when the request was made; `completion` later gets an
  // empty text once the application runs (a started one has shown up), or
  // what went wrong.
  virtual bool openApplication(const QString& bundleIdentifier, const OpenConfiguration& configuration,
                               std::function<void(const QString& error)> completion = {}) = 0;

  NotificationCenter& notificationCenter() { return center_; }

  static qint32 currentProcessIdentifier();

  // The live workspace, unless a test installed another. Under unit tests
  // the live one never touches the desktop.
  static Workspace& shared();
  static void setShared(std::shared_ptr<Workspace> workspace);

 private:
  NotificationCenter center_;
};
