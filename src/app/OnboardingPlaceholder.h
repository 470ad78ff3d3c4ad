#pragma once
// The onboarding window until the onboarding screens exist: borderless, at its
// fixed size, centred on its screen, with the welcome and a way on.
#include <QObject>
#include <memory>

#include "app/ShellContracts.h"

class QQuickView;

class OnboardingPlaceholderScreen : public OnboardingScreen {
  Q_OBJECT
 public:
  Q_INVOKABLE void finish() {
    if (onFinished) onFinished();
  }
};

class OnboardingPlaceholderWindow : public OnboardingWindow {
 public:
  explicit OnboardingPlaceholderWindow(const QString& displayName);
  ~OnboardingPlaceholderWindow() override;

  OnboardingScreen& screen() override { return screen_; }
  QWindow* window() override;
  void showCentered() override;
  void close() override;

 private:
  OnboardingPlaceholderScreen screen_;
  std::unique_ptr<QQuickView> view_;
};
