#include "ui/whatsnew/KelvoWhatsNewCoordinator.h"

#include "platform/Clock.h"

using KelvoWhatsNew::LaunchDecision;

KelvoWhatsNewCoordinator::KelvoWhatsNewCoordinator(UserDefaults& defaults, KelvoWhatsNew::Edition edition,
                                                   Clock& clock, Present present)
    : store_(defaults), edition_(std::move(edition)), clock_(clock), present_(std::move(present)) {}

QDateTime KelvoWhatsNewCoordinator::now() const { return clock_.now(); }

LaunchDecision KelvoWhatsNewCoordinator::evaluateLaunch(bool requiresOnboarding, qint64 currentBuild) {
  currentBuild_ = currentBuild;
  const std::optional<qint64> seenBuild = store_.lastSeenBuild();
  const std::optional<QString> seenEdition = store_.seenEditionID();
  const auto decide = [this](LaunchDecision decision) {
    pending_ = decision == LaunchDecision::pending;
    return decision;
  };
  if (requiresOnboarding) {
    // Onboarding tells the new user everything: this edition is never shown to them.
    store_.record(currentBuild_, edition_.id);
    return decide(LaunchDecision::recordedSilently);
  }
  // Nothing recorded at all: an update from a build before what's new existed.
  if (!seenBuild && !seenEdition) return decide(LaunchDecision::pending);
  if (currentBuild_ < 1) return decide(LaunchDecision::upToDate);
  if (seenBuild && *seenBuild >= currentBuild_) return decide(LaunchDecision::upToDate);
  if (!seenEdition) return decide(LaunchDecision::pending);
  if (*seenEdition == edition_.id) {
    // A newer build with the same edition moves the stored build on, silently.
    store_.record(currentBuild_, edition_.id);
    return decide(LaunchDecision::recordedSilently);
  }
  return decide(LaunchDecision::pending);
}

bool KelvoWhatsNewCoordinator::presentIfReady(const KelvoWhatsNew::PresentationContext& context) {
  if (!pending_) return false;
  if (settlesAt_ && clock_.now() < *settlesAt_) return false;
  if (!context.isClear()) return false;
  // Shown once a launch; recorded only once the user has seen it
  // (recordCurrentEdition), so a window no one looked at shows again next launch.
  pending_ = false;
  if (present_) present_(edition_);
  return true;
}

void KelvoWhatsNewCoordinator::recordCurrentEdition() {
  store_.record(currentBuild_, edition_.id);
  pending_ = false;
}
