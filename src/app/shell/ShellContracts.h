#pragma once
// What the shell asks of the onboarding screens, the first-run tour and the
// what's-new window (the tour itself is LiveFirstRunTour); the launch order
// and the window routing only speak to these.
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

// The what's-new window of one edition, as the shell holds it while it is open.
class WhatsNewWindow {
 public:
  virtual ~WhatsNewWindow() = default;
  // Over the main window, or centred on the screen without one.
  virtual void present(QWindow* over) = 0;
  // The window itself, once made.
  virtual QWindow* window() const = 0;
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
