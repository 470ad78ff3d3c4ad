#pragma once
// How the application enforcers act on other applications:
// - FocusAppActivator: three ways of asking for an application to come to the
//   front (the workspace's activation, Accessibility, and opening it again);
// - AccessibilityAppControl: bring to front, hide and unhide through
//   Accessibility, with one process-wide skip list of processes whose
//   messages timed out, shared by the focus and the launch enforcer so that a
//   process that stopped answering one is left alone by both for 5 s;
// - OnScreenWindowList: the applications that show a usable window, front to
//   back.
// Each operation has an overload over explicit platform objects (tests) and
// one over the shared ones. Main thread only.
#include "platform/Accessibility.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Workspace;
class WindowList;

enum class FocusActivationMechanism { runningApplication, accessibility, launchServices };

namespace FocusActivationMechanisms {
// "runningApplication", "accessibility", "launchServices".
QString rawValue(FocusActivationMechanism mechanism);
// Exactly the three raw values; anything else gives none.
std::optional<FocusActivationMechanism> fromRawValue(const QString& raw);
// All three, in declaration order.
const QList<FocusActivationMechanism>& allCases();
}  // namespace FocusActivationMechanisms

// Processes whose Accessibility messages timed out, each skipped until an
// uptime. An expired entry is dropped when it is next looked at.
class AccessibilityUnresponsiveProcesses {
 public:
  static constexpr double kSkipSeconds = 5.0;

  // `now`: uptime in seconds; by default the shared clock's.
  explicit AccessibilityUnresponsiveProcesses(std::function<double()> now = {});

  void recordTimeout(qint32 processID);
  // True while the process is skipped; drops its entry once it has passed.
  bool isSkipped(qint32 processID);

  std::function<double()> now;
  QHash<qint32, double> skippedUntil;
};

class AccessibilityAppControl {
 public:
  // Sets a named Boolean attribute of the application element.
  using SetBool = std::function<AXError(const QString& attribute, bool value)>;
  // Raises the application's main window.
  using RaiseMainWindow = std::function<AXError()>;

  // Every message to another application waits at most this long.
  static constexpr double kMessagingTimeout = 0.25;

  // The one skip list of the process.
  static AccessibilityUnresponsiveProcesses& unresponsiveProcesses();

  // Unhides when hidden, makes frontmost and raises the main window. False
  // for our own process, when not trusted, while the process is skipped, and
  // when the frontmost request fails.
  static bool bringToFront(qint32 processID, bool isHidden);
  static bool bringToFront(Accessibility& accessibility, AccessibilityUnresponsiveProcesses& unresponsive,
                           qint32 processID, bool isHidden);
  // true hides, false unhides. Same refusals as bringToFront.
  static bool setHidden(bool hidden, qint32 processID);
  static bool setHidden(Accessibility& accessibility, AccessibilityUnresponsiveProcesses& unresponsive, bool hidden,
                        qint32 processID);

  // The decisions of the two operations over the element's setter and raiser.
  static bool performBringToFront(qint32 processID, bool isHidden, AccessibilityUnresponsiveProcesses& unresponsive,
                                  const SetBool& setBool, const RaiseMainWindow& raiseMainWindow);
  static bool performSetHidden(bool hidden, qint32 processID, AccessibilityUnresponsiveProcesses& unresponsive,
                               const SetBool& setBool);
};

class FocusAppActivator {
 public:
  // True means the request was accepted, not that it took effect; false for
  // an application that is not running as a regular application, and for
  // our own process.
  static bool activate(const QString& bundleID, FocusActivationMechanism mechanism);
  static bool activate(Workspace& workspace, Accessibility& accessibility,
                       AccessibilityUnresponsiveProcesses& unresponsive, const QString& bundleID,
                       FocusActivationMechanism mechanism);
};

class OnScreenWindowList {
 public:
  // Each application once, in the front-to-back order of its first usable
  // window (normal layer, known owner, not fully transparent, at least
  // 40 x 40 when its bounds are known). Empty is a valid answer; none means
  // the window list could not be read.
  static std::optional<QStringList> bundleIDsFrontToBack();
  static std::optional<QStringList> bundleIDsFrontToBack(WindowList& windowList, Workspace& workspace);

  static constexpr double kMinimumWindowSide = 40.0;
};
