#pragma once
// Decides at launch whether the current edition waits to be shown, and later
// shows it once, when the program has settled. Main thread only; one for the
// whole process, owned by the shell.
#include <QDateTime>
#include <functional>
#include <optional>

#include "ui/whatsnew/KelvoWhatsNew.h"
#include "ui/whatsnew/KelvoWhatsNewStore.h"

class Clock;
class UserDefaults;

class KelvoWhatsNewCoordinator {
 public:
  using Present = std::function<void(const KelvoWhatsNew::Edition&)>;

  KelvoWhatsNewCoordinator(UserDefaults& defaults, KelvoWhatsNew::Edition edition, Clock& clock, Present present);

  // Once per launch, before any presentIfReady.
  KelvoWhatsNew::LaunchDecision evaluateLaunch(bool requiresOnboarding, qint64 currentBuild);
  // True when it presented the window (once a launch; nothing is recorded yet).
  bool presentIfReady(const KelvoWhatsNew::PresentationContext& context);
  // This build and edition count as seen, nothing more shows: onboarding just
  // finished, or the user acted in the window.
  void recordCurrentEdition();

  QDateTime now() const;
  bool isPending() const { return pending_; }
  qint64 currentBuild() const { return currentBuild_; }
  const KelvoWhatsNew::Edition& edition() const { return edition_; }
  KelvoWhatsNewStore& store() { return store_; }
  std::optional<QDateTime> settlesAt() const { return settlesAt_; }
  // The window must not appear before this moment (set when a session ends).
  void setSettlesAt(const QDateTime& at) { settlesAt_ = at; }

 private:
  KelvoWhatsNewStore store_;
  KelvoWhatsNew::Edition edition_;
  Clock& clock_;
  Present present_;
  qint64 currentBuild_ = 0;
  bool pending_ = false;
  std::optional<QDateTime> settlesAt_;
};
