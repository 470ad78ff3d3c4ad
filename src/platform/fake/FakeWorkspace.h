#pragma once
// The workspace fake: running applications and the front one are plain data
// that tests edit; requests are recorded and, unless scripted otherwise, are
// accepted and take effect at once. Events are posted only when asked for
// (post...), or for requests that take effect when postsEvents is on.
#include "platform/Workspace.h"

#include <QHash>

class FakeWorkspace : public Workspace {
 public:
  struct Response {
    bool accepts = true;     // what the request answers
    bool takesEffect = true; // whether the state changes
  };
  struct Call {
    enum class Kind { activate, hide, unhide, open };
    Kind kind;
    qint32 processIdentifier = 0;  // 0 for open
    QString bundleIdentifier;      // open only
    bool operator==(const Call&) const = default;
  };

  // ---- state, in workspace order
  QList<RunningApplication> applications;
  std::optional<qint32> frontmostProcessIdentifier;
  // The icons the applications show, by process; none for the others.
  QHash<qint32, QImage> icons;

  RunningApplication& add(qint32 pid, const QString& bundleID, const QString& name = {},
                          ActivationPolicy policy = ActivationPolicy::regular, bool hidden = false);
  // Removes the application (no event; see postDidTerminate).
  void remove(qint32 pid);
  RunningApplication* application(qint32 pid);
  void setFrontmost(std::optional<qint32> pid) { frontmostProcessIdentifier = pid; }
  void setHidden(qint32 pid, bool hidden);

  // ---- scripted requests; an override for a process wins over the default
  Response activateResponse, hideResponse, unhideResponse;
  QHash<qint32, Response> activateOverrides, hideOverrides, unhideOverrides;
  bool postsEvents = false;
  bool openAccepts = true;
  QString openError;  // handed to the completion
  QList<Call> calls;
  int count(Call::Kind kind, std::optional<qint32> pid = std::nullopt) const;

  // ---- events, posted at once on notificationCenter()
  void postDidActivate(qint32 pid);
  void postDidLaunch(qint32 pid);
  void postDidUnhide(qint32 pid);
  // Posts for a record that is no longer listed (remove() it first or not).
  void postDidTerminate(const RunningApplication& app);
  void postWillSleep();
  void postDidWake();

  // ---- Workspace
  QList<RunningApplication> runningApplications() override;
  std::optional<RunningApplication> frontmostApplication() override;
  QImage applicationIcon(qint32 processIdentifier) override {
    return application(processIdentifier) ? icons.value(processIdentifier) : QImage();
  }
  bool activate(qint32 processIdentifier) override;
  bool hide(qint32 processIdentifier) override;
  bool unhide(qint32 processIdentifier) override;
  bool openApplication(const QString& bundleIdentifier, const OpenConfiguration& configuration,
                       std::function<void(const QString& error)> completion = {}) override;

 private:
  RunningApplication snapshot(const RunningApplication& app) const;
  void post(const QString& name, qint32 pid);
};
