#pragma once
// What the shell asks of the onboarding screens, the first-run tour and the
// what's-new window. Each has a stand-in here until its own work lands; the
// launch order and the window routing only speak to these.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "account/KelvoSupabaseService.h"
#include "ui/main/KelvoAppNavigationModel.h"
#include "ui/onboarding/OnboardingRules.h"

class QWindow;

class OnboardingScreen : public OnboardingViewController {
 public:
  // The flow finished (its one completion action is "go home").
  std::function<void()> onFinished;
  // The embedded sign-in was cancelled.
  std::function<void()> onCancelled;
};

// The borderless onboarding window.
class OnboardingWindow {
 public:
  static constexpr int kWidth = 1176;
  static constexpr int kHeight = 744;
  static constexpr int kMinimumWidth = 1080;
  static constexpr int kMinimumHeight = 672;

  virtual ~OnboardingWindow() = default;
  virtual OnboardingScreen& screen() = 0;
  virtual QWindow* window() = 0;
  // Back in the middle of its screen at its full size, in front, key.
  virtual void showCentered() = 0;
  virtual void close() = 0;
};

namespace KelvoWhatsNew {
struct PresentationContext {
  bool hasFinishedLaunchSequence = false;
  bool isFocusSessionActive = false;
  bool isAppActive = false;
  bool isMainWindowVisible = false;
  bool isOnboardingPending = false;
  bool isAuthenticationPresented = false;
  bool isModalPresented = false;
  bool isTourActive = false;
  friend bool operator==(const PresentationContext&, const PresentationContext&) = default;
};

// The whole number a build-number text holds after trimming; 0 otherwise.
inline int buildNumber(const std::optional<QString>& text) {
  if (!text) return 0;
  bool ok = false;
  const int n = text->trimmed().toInt(&ok);
  return ok ? n : 0;
}
}  // namespace KelvoWhatsNew

class WhatsNewCoordinator {
 public:
  virtual ~WhatsNewCoordinator() = default;
  virtual void evaluateLaunch(bool requiresOnboarding, int currentBuild) = 0;
  virtual bool isPending() const = 0;
  virtual QDateTime now() const = 0;
  virtual void setSettlesAt(const QDateTime& at) = 0;
  // Shows the window when the context allows; true when it did.
  virtual bool presentIfReady(const KelvoWhatsNew::PresentationContext& context) = 0;
  // Onboarding finished: this build and edition count as seen.
  virtual void recordCurrentEdition() = 0;
};

// Until the what's-new window exists there is nothing to show: never pending.
class NoWhatsNewCoordinator : public WhatsNewCoordinator {
 public:
  void evaluateLaunch(bool, int) override {}
  bool isPending() const override { return false; }
  QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
  void setSettlesAt(const QDateTime&) override {}
  bool presentIfReady(const KelvoWhatsNew::PresentationContext&) override { return false; }
  void recordCurrentEdition() override {}
};

enum class FirstRunTourMode { firstRun, replay };

class FirstRunTour {
 public:
  virtual ~FirstRunTour() = default;
  virtual bool isActive() const = 0;
  virtual void start(FirstRunTourMode mode, std::function<void()> onFinish) = 0;
  virtual void skip() = 0;

  static inline const QString completedKey = QStringLiteral("hasCompletedFirstRunTour");
  static inline const QString versionKey = QStringLiteral("firstRunTourVersion");
};

// Until the tour exists it never runs.
class NoFirstRunTour : public FirstRunTour {
 public:
  bool isActive() const override { return false; }
  void start(FirstRunTourMode, std::function<void()>) override {}
  void skip() override {}
};
