#pragma once
// The onboarding screens as the shell meets them: one screen over the flow
// (the full onboarding, or the sign-in over the main window) and the
// borderless onboarding window at its fixed size, centred on its screen.
#include <QObject>
#include <memory>
#include <optional>

#include "app/shell/ShellContracts.h"
#include "ui/onboarding/KelvoOnboardingFlowView.h"

class QQmlEngine;
class QQuickView;

class OnboardingFlowScreen : public OnboardingScreen {
  Q_OBJECT
  Q_PROPERTY(QObject* flow READ flowObject CONSTANT)
 public:
  struct Options {
    KelvoOnboardingPresentationMode mode = KelvoOnboardingPresentationMode::fullOnboarding;
    KelvoOnboardingAccountSetup accountSetup = KelvoOnboardingAccountSetup::accountless;
    std::optional<KelvoSignInPrompt> signInPrompt;
    QString displayName;
  };
  OnboardingFlowScreen(Options options, KelvoOnboardingAccount account, Clock& clock,
                       KelvoOnboardingSystem system = {});
  ~OnboardingFlowScreen() override;

  KelvoOnboardingFlowView& flow() { return *flow_; }
  // The page the main window shows for the sign-in.
  static QUrl signInCardPage();

 private:
  QObject* flowObject() { return flow_.get(); }
  std::unique_ptr<KelvoOnboardingFlowView> flow_;
};

class OnboardingFlowWindow : public OnboardingWindow {
 public:
  // `engine`, when given, outlives the window and makes its views (a test that
  // opens the window afresh many times compiles them once); else it has its own.
  OnboardingFlowWindow(const QString& displayName, KelvoOnboardingAccount account, Clock& clock,
                       KelvoOnboardingSystem system = {}, QQmlEngine* engine = nullptr);
  ~OnboardingFlowWindow() override;

  OnboardingScreen& screen() override { return screen_; }
  OnboardingFlowScreen& flowScreen() { return screen_; }
  QWindow* window() override;
  void showCentered() override;
  void close() override;

 private:
  OnboardingFlowScreen screen_;
  std::unique_ptr<QQuickView> view_;
};
