#pragma once
// The onboarding flow's state and rules, shared by the full onboarding window
// and the sign-in card over the main window: the step and its changes (only
// through goTo), the account form's texts, what may be submitted, the one
// account request in flight and the attempt it speaks for, the resend wait and
// the end of the flow. The QML screens only draw it and call its actions.
#include <QObject>
#include <QSet>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

#include "account/KelvoSupabaseService.h"
#include "platform/Clock.h"
#include "ui/onboarding/OnboardingRules.h"
#include "web/AutomationPermission.h"
#include "web/BrowserAccessRequest.h"

// The account service as the flow reaches it; live() wires the shared service.
struct KelvoOnboardingAccount {
  using Attempt = KelvoSupabaseService::Attempt;
  using Authority = KelvoSupabaseService::Authority;
  std::function<AccountFuture<Done>(const QString& email)> requestEmailOTP;
  std::function<AccountFuture<Done>(const QString& email)> resendSignUpConfirmation;
  std::function<AccountFuture<Done>(const QString& email)> requestPasswordResetOTP;
  std::function<AccountFuture<Done>(const QString& email, const QString& code, Attempt, Authority)> verifyEmailOTP;
  std::function<AccountFuture<Done>(const QString& email, const QString& code, Attempt, Authority)>
      verifyPasswordResetOTP;
  std::function<AccountFuture<Done>(const QString& email, const QString& password, Attempt, Authority)> signIn;
  std::function<AccountFuture<KelvoSignUpResult>(const QString& email, const QString& password, Attempt, Authority)>
      signUp;
  std::function<AccountFuture<Done>(const QString& password)> updatePassword;
  std::function<bool()> isAnonymousSignInDisabled;

  static KelvoOnboardingAccount live(KelvoSupabaseService& service);
};

// What the later steps ask of the system, as the flow reaches it; unset members
// do nothing (and the process counts as not trusted). The app wires the live ones.
struct KelvoOnboardingSystem {
  // Accessibility: the trust check, the system's own prompt, and the grant flow
  // (settings, panel, polling) whose callback runs once on grant.
  std::function<bool()> isAccessibilityTrusted;
  std::function<void()> promptForAccessibilityTrust;
  std::function<void(std::function<void()> onGranted)> startAccessibilityGrantFlow;
  std::function<void()> cancelAccessibilityGrantFlow;
  // Browsers: the published snapshot and refresh outcome, each row's state.
  std::function<BrowserPermissionSnapshotState()> browserSnapshot;
  std::function<bool()> browserRefreshFailed;
  std::function<BrowserAccessRowState(const BrowserPermissionSnapshot&)> browserRowState;
  std::function<void()> refreshBrowsers;
  std::function<void()> cancelBrowserRefresh;
  std::function<void(const AutomationBrowser&)> requestAutomationAccess;
  // How the user adds the extension to a browser here, and its extensions page.
  std::function<BrowserExtensionGuidance(const QString& bundleID)> extensionGuidance;
  std::function<void(const AutomationBrowser&)> openExtensionsPage;
  // An image address of the browser's own icon, or empty for its letter tile.
  std::function<QString(const QString& bundleID)> browserIconSource;
  // Preferences: the stored answer (none when never asked), storing the
  // consent, and the login item (empty text on success, else the error).
  std::function<std::optional<bool>()> storedAnalyticsConsent;
  std::function<void(bool)> setAnalyticsConsent;
  std::function<QString(bool)> setOpenAtLogin;
  std::function<void(const QString&)> printLine;
  // The intro.
  std::function<void()> playIntroMoment;
  std::function<void()> stopIntroMoment;
  std::function<bool()> reduceMotion;
};

class KelvoOnboardingFlowView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the onboarding window or the sign-in screen")

  Q_PROPERTY(int step READ stepValue NOTIFY stateChanged)
  Q_PROPERTY(bool isAuthOnly READ isAuthOnly CONSTANT)
  Q_PROPERTY(bool isEmailSignUp READ isEmailSignUp NOTIFY stateChanged)
  Q_PROPERTY(bool isCodeRoute READ isCodeRoute NOTIFY stateChanged)
  Q_PROPERTY(QString appDisplayName READ appDisplayName CONSTANT)
  Q_PROPERTY(double progress READ progressValue NOTIFY stateChanged)
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY stateChanged)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY stateChanged)
  Q_PROPERTY(QString loginPassword READ loginPassword WRITE setLoginPassword NOTIFY stateChanged)
  Q_PROPERTY(QString resetPassword READ resetPassword WRITE setResetPassword NOTIFY stateChanged)
  Q_PROPERTY(QString otpCode READ otpCode WRITE setOtpCode NOTIFY stateChanged)
  Q_PROPERTY(bool isPasswordVisible READ isPasswordVisible WRITE setPasswordVisible NOTIFY stateChanged)
  Q_PROPERTY(bool isLoginPasswordVisible READ isLoginPasswordVisible WRITE setLoginPasswordVisible NOTIFY stateChanged)
  Q_PROPERTY(bool isResetPasswordVisible READ isResetPasswordVisible WRITE setResetPasswordVisible NOTIFY stateChanged)
  Q_PROPERTY(bool acceptedTerms READ acceptedTerms WRITE setAcceptedTerms NOTIFY stateChanged)
  // -1 none, else a KelvoOnboardingAuthField.
  Q_PROPERTY(int focusedField READ focusedFieldValue NOTIFY focusedFieldChanged)
  Q_PROPERTY(bool isAuthRequestInFlight READ isAuthRequestInFlight NOTIFY stateChanged)
  Q_PROPERTY(bool canSubmit READ canSubmitCurrentAuthStep NOTIFY stateChanged)
  Q_PROPERTY(QString primaryAuthTitle READ primaryAuthTitle NOTIFY stateChanged)
  Q_PROPERTY(QString authTitle READ authTitle NOTIFY stateChanged)
  Q_PROPERTY(QString codeSubtitle READ codeSubtitle NOTIFY stateChanged)
  Q_PROPERTY(QString signInCardTitle READ signInCardTitle NOTIFY stateChanged)
  Q_PROPERTY(QString signInCardInstruction READ signInCardInstruction NOTIFY stateChanged)
  Q_PROPERTY(QString signInCardActionTitle READ signInCardActionTitle NOTIFY stateChanged)
  Q_PROPERTY(bool hasAuthMessage READ hasAuthMessage NOTIFY stateChanged)
  Q_PROPERTY(QString authMessageText READ authMessageText NOTIFY stateChanged)
  Q_PROPERTY(bool authMessageIsError READ authMessageIsError NOTIFY stateChanged)
  Q_PROPERTY(QString trimmedEmail READ trimmedEmail NOTIFY stateChanged)
  Q_PROPERTY(bool isEmailValid READ isEmailValid NOTIFY stateChanged)
  Q_PROPERTY(QString resendTitle READ resendTitle NOTIFY resendChanged)
  Q_PROPERTY(bool resendEnabled READ resendEnabled NOTIFY resendChanged)
  Q_PROPERTY(QVariantList bullets READ bullets CONSTANT)
  Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY stateChanged)
  Q_PROPERTY(QString appControlUnavailableMessage READ appControlUnavailableMessage NOTIFY stateChanged)
  Q_PROPERTY(QVariantList browserRows READ browserRowsForQml NOTIFY stateChanged)
  Q_PROPERTY(QVariantList unsupportedBrowsers READ unsupportedBrowsersForQml NOTIFY stateChanged)
  Q_PROPERTY(bool shouldShowBrowserPermissionDetails READ shouldShowBrowserPermissionDetails NOTIFY stateChanged)
  Q_PROPERTY(QString browserPermissionSectionSubtitle READ browserPermissionSectionSubtitle NOTIFY stateChanged)
  Q_PROPERTY(bool openAtLogin READ openAtLogin WRITE setOpenAtLogin NOTIFY stateChanged)
  Q_PROPERTY(bool shareAnalytics READ shareAnalytics WRITE setShareAnalytics NOTIFY stateChanged)
  Q_PROPERTY(QString launchAtLoginErrorMessage READ launchAtLoginErrorText NOTIFY stateChanged)
  Q_PROPERTY(QString analyticsTitle READ analyticsTitle CONSTANT)
  Q_PROPERTY(QString analyticsSubtitle READ analyticsSubtitle CONSTANT)
  Q_PROPERTY(bool introPlaybackStarted READ introPlaybackStarted NOTIFY stateChanged)
  // Milliseconds since the epoch, or -1 when no sound plays.
  Q_PROPERTY(double introAudioPulseStartedAt READ introAudioPulseStartedAtMs NOTIFY stateChanged)

 public:
  using Step = KelvoOnboardingFlowStep;
  enum StepValue {
    Welcome = 0, Email, LoginPassword, Password, Otp, SignInCode, ResetOTP, ResetPassword, Permissions, Preferences,
    Intro, Video
  };
  Q_ENUM(StepValue)
  enum FieldValue { NoField = -1, EmailField = 0, PasswordField = 1, OtpField = 2 };
  Q_ENUM(FieldValue)

  struct Config {
    KelvoOnboardingPresentationMode mode = KelvoOnboardingPresentationMode::fullOnboarding;
    KelvoOnboardingAccountSetup accountSetup = KelvoOnboardingAccountSetup::accountless;
    // Kept only for the sign-in over the main window.
    std::optional<KelvoSignInPrompt> signInPrompt;
    // The controller's authority, shared with the shell.
    std::shared_ptr<KelvoAuthAttemptAuthority> authority;
    QString appDisplayName = QStringLiteral("Kelvo");
  };

  KelvoOnboardingFlowView(Config config, KelvoOnboardingAccount account, Clock& clock, QObject* parent = nullptr);
  KelvoOnboardingFlowView(Config config, KelvoOnboardingAccount account, KelvoOnboardingSystem system, Clock& clock,
                          QObject* parent = nullptr);
  ~KelvoOnboardingFlowView() override;

  // The flow's two ends, set by its owner.
  std::function<void()> onCompleteAuth;
  std::function<void()> onCancel;

  // State.
  Step step() const { return step_; }
  KelvoOnboardingPresentationMode mode() const { return config_.mode; }
  bool isAuthOnly() const { return config_.mode == KelvoOnboardingPresentationMode::authOnly; }
  KelvoOnboardingAccountSetup accountSetup() const;
  std::optional<KelvoOnboardingAccountSetup> accountSetupChosenAtLetsGo() const { return chosenAtLetsGo_; }
  KelvoOnboardingAuthRoute authRoute() const { return authRoute_; }
  const std::optional<KelvoSignInPrompt>& signInPrompt() const { return config_.signInPrompt; }
  std::optional<KelvoOnboardingAuthField> focusedField() const { return focusedField_; }
  std::optional<QString> authErrorMessage() const { return authErrorMessage_; }
  std::optional<QString> authStatusMessage() const { return authStatusMessage_; }
  const KelvoOTPResendCooldown& otpResendCooldown() const { return cooldown_; }
  bool hasFinishedOnboarding() const { return hasFinishedOnboarding_; }
  bool isAuthRequestInFlight() const { return isAuthRequestInFlight_; }
  KelvoAuthAttemptAuthority& authAttemptAuthority() { return *config_.authority; }
  QString appDisplayName() const { return config_.appDisplayName; }
  std::optional<double> progress() const;

  QString email() const { return email_; }
  QString password() const { return password_; }
  QString loginPassword() const { return loginPassword_; }
  QString resetPassword() const { return resetPassword_; }
  QString otpCode() const { return otpCode_; }
  bool isPasswordVisible() const { return isPasswordVisible_; }
  bool isLoginPasswordVisible() const { return isLoginPasswordVisible_; }
  bool isResetPasswordVisible() const { return isResetPasswordVisible_; }
  bool acceptedTerms() const { return acceptedTerms_; }
  void setEmail(const QString& value);
  void setPassword(const QString& value);
  void setLoginPassword(const QString& value);
  void setResetPassword(const QString& value);
  // Kept to six decimal digits whatever is typed or pasted.
  void setOtpCode(const QString& value);
  void setAcceptedTerms(bool value);
  void setPasswordVisible(bool value);
  void setLoginPasswordVisible(bool value);
  void setResetPasswordVisible(bool value);
  void setAccessibilityGranted(bool value) { accessibilityGranted_ = value; }
  bool accessibilityGranted() const { return accessibilityGranted_; }
  // What this session cannot do when the desktop gives no control over other
  // apps' windows (Wayland, or X11 without a window manager that allows it);
  // empty once it does. The step still lets the user go on.
  QString appControlUnavailableMessage() const {
    return accessibilityGranted_ ? QString() : kAppControlUnavailableMessage;
  }
  static inline const QString kAppControlUnavailableMessage = QStringLiteral(
      "Hiding and switching apps needs an X11 session with a window manager that allows it, so in this session "
      "Kelvo can block websites and keep time but can’t block apps.");

  // The permissions step.
  struct BrowserRow {
    BrowserPermissionSnapshot browser;
    BrowserAccessRowState state;
    friend bool operator==(const BrowserRow&, const BrowserRow&) = default;
  };
  static constexpr int kMaxVisibleBrowserRows = 4;
  QList<BrowserRow> browserPermissionRows() const;
  QList<UnsupportedWebsiteBrowser> unsupportedBrowsers() const;
  bool shouldShowBrowserPermissionDetails() const;
  QString browserPermissionSectionSubtitle() const;
  Q_INVOKABLE void refreshPermissionState();
  Q_INVOKABLE void beginAccessibilityPermissionFlow();
  Q_INVOKABLE void completePermissions();
  void handleBrowserAccessAction(const AutomationBrowser& browser, BrowserAccessRowState state);
  // A row of the list by its place in browserRows, with the state it showed.
  Q_INVOKABLE void handleBrowserAccessActionAt(int index, int state);
  // "Copy extensions page address" on a row that waits for an extension the user adds by hand.
  Q_INVOKABLE void openExtensionsPageAt(int index);
  // The program came to the front again, or the browser state was published.
  void applicationBecameActive();
  void browserPermissionsChanged() { emit stateChanged(); }

  // The preferences step.
  bool openAtLogin() const { return openAtLogin_; }
  bool shareAnalytics() const { return shareAnalytics_; }
  static QString analyticsTitle();
  static QString analyticsSubtitle();
  void setOpenAtLogin(bool value);
  void setShareAnalytics(bool value);
  std::optional<QString> launchAtLoginErrorMessage() const { return launchAtLoginErrorMessage_; }
  Q_INVOKABLE void completePreferences();
  Q_INVOKABLE void continueWithoutOpenAtLogin();

  // The intro.
  bool introPlaybackStarted() const { return introPlaybackStarted_; }
  std::optional<QDateTime> introAudioPulseStartedAt() const { return introAudioPulseStartedAt_; }
  static constexpr double kIntroReadinessFallbackSeconds = 2.0;
  static constexpr double kIntroDurationSeconds = 9.6;
  static constexpr double kReducedMotionIntroSeconds = 0.4;
  Q_INVOKABLE void startIntroPlaybackFromReadyWebView();
  void scheduleIntroReadinessFallback();
  void resetIntroPlayback();

  // Texts and rules of the account steps.
  bool canSubmitCurrentAuthStep() const;
  QString primaryAuthTitle() const;
  QString authTitle() const;
  QString codeSubtitle() const;
  QString signInCardTitle() const;
  QString signInCardInstruction() const;
  QString signInCardActionTitle() const;
  std::optional<QString> authValidationHint() const;
  struct Message {
    QString text;
    bool isError = false;
    friend bool operator==(const Message&, const Message&) = default;
  };
  std::optional<Message> authMessage() const;
  KelvoOTPResendAffordance resendAffordance() const;

  // Step changes and actions.
  void goTo(Step target);
  Q_INVOKABLE void primaryAuthAction();
  Q_INVOKABLE void letsGo();
  Q_INVOKABLE void signInFromWelcome();
  Q_INVOKABLE void backToWelcome();
  Q_INVOKABLE void resendAuthCode();
  Q_INVOKABLE void goToEmail();
  Q_INVOKABLE void goToLoginPassword();
  Q_INVOKABLE void goToLoginPasswordIfReady();
  Q_INVOKABLE void startPasswordReset();
  // The sign-in card's close control and Escape in the sign-in: once.
  Q_INVOKABLE void dismiss();
  Q_INVOKABLE void finishOnboardingSequence();
  // A control gained or lost the keyboard focus.
  Q_INVOKABLE void controlFocusChanged(int field, bool focused);
  // The flow's view appeared or went away.
  Q_INVOKABLE void appeared();
  void disappeared();
  void invalidateAuthenticationAttempt();
  // The account service may have started refusing anonymous accounts.
  void refreshAccountSetup();

 signals:
  // Just before a step change, while everything still shows the step it leaves.
  void stepAboutToChange();
  void stateChanged();
  void focusedFieldChanged();
  void resendChanged();

 private:
  void openExtensionsPage(const AutomationBrowser& browser);
  int stepValue() const { return int(step_); }
  bool isEmailSignUp() const { return accountSetup() == KelvoOnboardingAccountSetup::emailSignUp; }
  bool isCodeRoute() const { return authRoute_ == KelvoOnboardingAuthRoute::emailCode; }
  double progressValue() const { return progress().value_or(-1); }
  int focusedFieldValue() const { return focusedField_ ? int(*focusedField_) : -1; }
  bool hasAuthMessage() const { return authMessage().has_value(); }
  QString authMessageText() const;
  bool authMessageIsError() const;
  QString trimmedEmail() const { return email_.trimmed(); }
  bool isEmailValid() const { return KelvoSignInFlow::isValidEmail(trimmedEmail()); }
  QString resendTitle() const { return resendAffordance().title; }
  bool resendEnabled() const { return resendAffordance().enabled; }
  QVariantList bullets() const;
  QVariantList browserRowsForQml() const;
  QVariantList unsupportedBrowsersForQml() const;
  QString launchAtLoginErrorText() const { return launchAtLoginErrorMessage_.value_or(QString()); }
  double introAudioPulseStartedAtMs() const {
    return introAudioPulseStartedAt_ ? double(introAudioPulseStartedAt_->toMSecsSinceEpoch()) : -1;
  }
  void stepTask(Step previous);
  void applyLoginItem(bool enabled, bool leaveEvenOnFailure);
  void stopIntroMoment();

  void focusField(Step step);
  void setFocusedField(std::optional<KelvoOnboardingAuthField> field);
  void signInComplete();
  void updateResendTicker();

  // One account request: its follow-up runs only while its attempt is current.
  template <typename T>
  void performAuthRequest(std::function<AccountFuture<T>(const KelvoAuthAttemptAuthority::Attempt&)> call,
                          std::function<void(const T&)> onSuccess,
                          std::function<bool(const AccountError&)> onError = {});
  bool isCurrent(const KelvoAuthAttemptAuthority::Attempt& attempt) const;
  void applyOutcomeStep(Step s);

  Config config_;
  KelvoOnboardingAccount account_;
  Clock& clock_;
  Step step_;
  std::optional<KelvoOnboardingAccountSetup> chosenAtLetsGo_;
  KelvoOnboardingAuthRoute authRoute_;
  QString email_, password_, loginPassword_, resetPassword_, otpCode_;
  bool isPasswordVisible_ = false;
  bool isLoginPasswordVisible_ = false;
  bool isResetPasswordVisible_ = false;
  bool acceptedTerms_ = false;
  bool accessibilityGranted_ = false;
  bool hasFinishedOnboarding_ = false;
  bool hasDismissed_ = false;
  bool isAuthRequestInFlight_ = false;
  std::function<void()> authTask_;  // cancels the request in flight
  std::optional<QString> authErrorMessage_;
  std::optional<QString> authStatusMessage_;
  KelvoOTPResendCooldown cooldown_;
  std::optional<KelvoOnboardingAuthField> focusedField_;
  Timer resendTicker_;
  KelvoOnboardingSystem system_;
  bool openAtLogin_ = true;
  QSet<QString> extensionsPageCopied_;  // rows whose extensions page address was just copied
  bool shareAnalytics_ = false;
  std::optional<QString> launchAtLoginErrorMessage_;
  bool introPlaybackStarted_ = false;
  std::optional<QDateTime> introAudioPulseStartedAt_;
  Timer introReadinessFallbackTask_;
  Timer introAdvanceTask_;
};
