#pragma once
// A desktop with two clients, one allowed and one to block, whose desktop
// entries are known, and the live desktop services over it installed as the
// shared ones (workspace, Accessibility, window list). A second workspace on
// its own connection plays the user. Undoes the installation on destruction.
#include "platform/NotificationCenter.h"
#include "platform/linux/x11/X11Platform.h"
#include "support/X11TestDesktop.h"
#include "platform/fake/NotificationRecorder.h"

#include <memory>
#include <optional>

class BlockingDesktop {
 public:
  static inline const QString allowedID = QStringLiteral("kelvo-allowed.desktop");
  static inline const QString blockedID = QStringLiteral("kelvo-blocked.desktop");

  explicit BlockingDesktop(QString clientPath) : desktop(std::move(clientPath)) {}
  ~BlockingDesktop();

  // Starts it all and waits (at most `timeoutMs`) until the clients are known
  // and Accessibility is trusted; false with `why` set when it did not get there.
  bool start(QString* why, int timeoutMs = X11TestDesktop::kTimeoutMs);

  // The front application's process, or none.
  std::optional<qint32> front() const;
  // What the desktop shows of `pid` and who is in front, for a failed wait's message.
  QByteArray describe(qint32 pid) const;
  bool isHidden(qint32 pid) const;

  X11TestDesktop desktop;
  std::shared_ptr<X11Workspace> workspace;
  std::shared_ptr<X11Accessibility> accessibility;
  // What the user does, on its own connection.
  std::shared_ptr<X11Workspace> user;
  qint32 allowed = 0, blocked = 0;

 private:
  std::shared_ptr<X11Workspace> makeWorkspace() const;
};

// Counts what the workspace announces of one process: by default its activations.
class AppEventCounter {
 public:
  AppEventCounter(NotificationCenter& center, qint32 pid,
                  const QStringList& names = {WorkspaceNotifications::didActivateApplication})
      : pid_(pid), recorder_(center, names) {}
  int count() const {
    int n = 0;
    for (const auto& note : recorder_.received)
      if (const auto app = WorkspaceNotifications::application(note); app && app->processIdentifier == pid_) ++n;
    return n;
  }

 private:
  qint32 pid_;
  NotificationRecorder recorder_;
};
using ActivationCounter = AppEventCounter;

// The user brings a hidden client back, and the enforcers hide it again. The
// workspace reads the desktop's state, not each step of it: it sees the client
// shown, or in front, or both, depending on how soon the enforcers answer. At
// least one is always seen, since nothing hides the client before it is.
class ComeBackCounter : public AppEventCounter {
 public:
  ComeBackCounter(NotificationCenter& center, qint32 pid)
      : AppEventCounter(center, pid,
                        {WorkspaceNotifications::didUnhideApplication, WorkspaceNotifications::didActivateApplication}) {}
};
