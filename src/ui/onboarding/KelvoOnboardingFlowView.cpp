#include "ui/onboarding/KelvoOnboardingFlowView.h"

#include "platform/PlatformWording.h"
#include "stats/AnalyticsManager.h"
#include "ui/kit/BrowserGlyphMonogram.h"

#include <QTextBoundaryFinder>
#include <QVariantMap>

namespace {
using S = KelvoOnboardingFlowStep;

// Characters as the user sees them.
int perceivedLength(const QString& text) {
  if (text.isEmpty()) return 0;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

const QString kAlreadyRegistered = QStringLiteral("This email already has an account. Log in instead.");
const QString kIncorrectPassword = QStringLiteral("Incorrect password. Try again or reset it.");
const QString kCodeSent = QStringLiteral("A new code was sent. Check your inbox and spam.");
}  // namespace

KelvoOnboardingAccount KelvoOnboardingAccount::live(KelvoSupabaseService& service) {
  QPointer<KelvoSupabaseService> s(&service);
  KelvoOnboardingAccount a;
  a.requestEmailOTP = [s](const QString& email) { return s->requestEmailOTP(email); };
  a.resendSignUpConfirmation = [s](const QString& email) { return s->resendSignUpConfirmation(email); };
  a.requestPasswordResetOTP = [s](const QString& email) { return s->requestPasswordResetOTP(email); };
  a.verifyEmailOTP = [s](const QString& email, const QString& code, Attempt attempt, Authority authority) {
    return s->verifyEmailOTP(email, code, attempt, std::move(authority));
  };
  a.verifyPasswordResetOTP = [s](const QString& email, const QString& code, Attempt attempt, Authority authority) {
    return s->verifyPasswordResetOTP(email, code, attempt, std::move(authority));
  };
  a.signIn = [s](const QString& email, const QString& password, Attempt attempt, Authority authority) {
    return s->signIn(email, password, attempt, std::move(authority));
  };
  a.signUp = [s](const QString& email, const QString& password, Attempt attempt, Authority authority) {
    return s->signUp(email, password, attempt, std::move(authority));
  };
  a.updatePassword = [s](const QString& password) { return s->updatePassword(password); };
  a.isAnonymousSignInDisabled = [s] { return s && s->isAnonymousSignInDisabled(); };
  return a;
}

KelvoOnboardingFlowView::KelvoOnboardingFlowView(Config config, KelvoOnboardingAccount account, Clock& clock,
                                                 QObject* parent)
    : KelvoOnboardingFlowView(std::move(config), std::move(account), KelvoOnboardingSystem{}, clock, parent) {}

KelvoOnboardingFlowView::KelvoOnboardingFlowView(Config config, KelvoOnboardingAccount account,
                                                 KelvoOnboardingSystem system, Clock& clock, QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      account_(std::move(account)),
      clock_(clock),
      system_(std::move(system)) {
  // Sharing is asked for, never assumed: unticked until the user said yes.
  if (system_.storedAnalyticsConsent) shareAnalytics_ = system_.storedAnalyticsConsent().value_or(false);
  if (!config_.authority) config_.authority = std::make_shared<KelvoAuthAttemptAuthority>();
  if (!isAuthOnly()) config_.signInPrompt.reset();
  step_ = isAuthOnly() ? S::email : S::welcome;
  authRoute_ = isAuthOnly() ? KelvoOnboardingAuthRoute::emailCode : KelvoOnboardingAuthRoute::createAccount;
  if (config_.signInPrompt && config_.signInPrompt->prefilledEmail) email_ = *config_.signInPrompt->prefilledEmail;
}

KelvoOnboardingFlowView::~KelvoOnboardingFlowView() = default;

// ---------------------------------------------------------------- state

KelvoOnboardingAccountSetup KelvoOnboardingFlowView::accountSetup() const {
  if (chosenAtLetsGo_) return *chosenAtLetsGo_;
  if (config_.accountSetup == KelvoOnboardingAccountSetup::emailSignUp ||
      (account_.isAnonymousSignInDisabled && account_.isAnonymousSignInDisabled()))
    return KelvoOnboardingAccountSetup::emailSignUp;
  return KelvoOnboardingAccountSetup::accountless;
}

void KelvoOnboardingFlowView::refreshAccountSetup() { emit stateChanged(); }

std::optional<double> KelvoOnboardingFlowView::progress() const {
  return KelvoOnboardingSteps::progress(step_, accountSetup());
}

#define KELVO_SETTER(name, member)                      \
  void KelvoOnboardingFlowView::name(const QString& v) { \
    if (member == v) return;                            \
    member = v;                                         \
    emit stateChanged();                                \
  }
KELVO_SETTER(setEmail, email_)
KELVO_SETTER(setPassword, password_)
KELVO_SETTER(setLoginPassword, loginPassword_)
KELVO_SETTER(setResetPassword, resetPassword_)
#undef KELVO_SETTER

#define KELVO_FLAG_SETTER(name, member)        \
  void KelvoOnboardingFlowView::name(bool v) { \
    if (member == v) return;                   \
    member = v;                                \
    emit stateChanged();                       \
  }
KELVO_FLAG_SETTER(setAcceptedTerms, acceptedTerms_)
KELVO_FLAG_SETTER(setPasswordVisible, isPasswordVisible_)
KELVO_FLAG_SETTER(setLoginPasswordVisible, isLoginPasswordVisible_)
KELVO_FLAG_SETTER(setResetPasswordVisible, isResetPasswordVisible_)
#undef KELVO_FLAG_SETTER

void KelvoOnboardingFlowView::setOtpCode(const QString& value) {
  const QString clean = KelvoOTPCode::sanitize(value, 6);
  if (clean != otpCode_) otpCode_ = clean;
  // Told also when the typed text was cleaned back to the same code, so the
  // field shows the clean code again.
  emit stateChanged();
}

// ---------------------------------------------------------------- texts and rules

bool KelvoOnboardingFlowView::canSubmitCurrentAuthStep() const {
  if (isAuthRequestInFlight_) return false;
  switch (step_) {
    case S::email: return isEmailValid();
    case S::loginPassword: return !loginPassword_.isEmpty();
    case S::password: return isEmailValid() && perceivedLength(password_) >= 8 && acceptedTerms_;
    case S::otp:
    case S::signInCode:
    case S::resetOTP: return perceivedLength(otpCode_) == 6;
    case S::resetPassword: return perceivedLength(resetPassword_) >= 8;
    default: return true;
  }
}

QString KelvoOnboardingFlowView::primaryAuthTitle() const {
  switch (step_) {
    case S::email: return isCodeRoute() ? QStringLiteral("Send code") : QStringLiteral("Next");
    case S::loginPassword: return QStringLiteral("Log in");
    case S::password: return QStringLiteral("Sign up");
    case S::otp:
    case S::resetOTP: return QStringLiteral("Confirm");
    case S::signInCode: return QStringLiteral("Sign in");
    case S::resetPassword: return QStringLiteral("Save password");
    default: return QStringLiteral("Next");
  }
}

QString KelvoOnboardingFlowView::authTitle() const {
  switch (step_) {
    case S::email: return isCodeRoute() ? QStringLiteral("Sign in with your email") : QStringLiteral("What's your email?");
    case S::loginPassword: return QStringLiteral("Log in to Kelvo");
    case S::password: return QStringLiteral("Create your password");
    case S::otp: return QStringLiteral("Confirm your account");
    case S::signInCode: return QStringLiteral("Check your email");
    case S::resetOTP: return QStringLiteral("Reset your password");
    case S::resetPassword: return QStringLiteral("Create a new password");
    default: return {};
  }
}

QString KelvoOnboardingFlowView::codeSubtitle() const {
  switch (step_) {
    case S::otp: return QStringLiteral("Check your email for the verification code.");
    case S::signInCode: return QStringLiteral("Check your email for the sign-in code.");
    case S::resetOTP: return QStringLiteral("Check your email for the password reset code.");
    default: return {};
  }
}

QString KelvoOnboardingFlowView::signInCardTitle() const {
  switch (step_) {
    case S::loginPassword: return QStringLiteral("Enter your password");
    case S::otp:
    case S::signInCode: return QStringLiteral("Check your email");
    case S::resetOTP: return QStringLiteral("Reset your password");
    case S::resetPassword: return QStringLiteral("Choose a new password");
    default: return QStringLiteral("Sign in to Kelvo");
  }
}

QString KelvoOnboardingFlowView::signInCardInstruction() const {
  switch (step_) {
    case S::email: return QStringLiteral("Enter your email. We'll send you a code.");
    case S::loginPassword: return trimmedEmail();
    case S::otp:
    case S::signInCode:
    case S::resetOTP: return QStringLiteral("Enter the 6-digit code sent to ") + trimmedEmail() + u'.';
    case S::resetPassword: return QStringLiteral("Use at least 8 characters.");
    default: return {};
  }
}

QString KelvoOnboardingFlowView::signInCardActionTitle() const {
  return isAuthRequestInFlight_ ? QStringLiteral("Working…") : primaryAuthTitle();
}

std::optional<QString> KelvoOnboardingFlowView::authValidationHint() const {
  switch (step_) {
    case S::email: {
      const QString e = trimmedEmail();
      if (!e.isEmpty() && !KelvoSignInFlow::isValidEmail(e)) return QStringLiteral("Enter a valid email.");
      return std::nullopt;
    }
    case S::password: {
      const int n = perceivedLength(password_);
      if (n > 0 && n < 8) return QStringLiteral("Use at least 8 characters.");
      if (n >= 8 && !acceptedTerms_) return QStringLiteral("Accept the terms to continue.");
      return std::nullopt;
    }
    case S::otp:
    case S::signInCode:
    case S::resetOTP: {
      const int n = perceivedLength(otpCode_);
      if (n > 0 && n < 6) return QStringLiteral("Enter all 6 digits.");
      return std::nullopt;
    }
    case S::resetPassword: {
      const int n = perceivedLength(resetPassword_);
      if (n > 0 && n < 8) return QStringLiteral("Use at least 8 characters.");
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

std::optional<KelvoOnboardingFlowView::Message> KelvoOnboardingFlowView::authMessage() const {
  if (authErrorMessage_) return Message{*authErrorMessage_, true};
  if (authStatusMessage_) return Message{*authStatusMessage_, false};
  if (const auto hint = authValidationHint()) return Message{*hint, false};
  return std::nullopt;
}

QString KelvoOnboardingFlowView::authMessageText() const {
  const auto m = authMessage();
  return m ? m->text : QString();
}

bool KelvoOnboardingFlowView::authMessageIsError() const {
  const auto m = authMessage();
  return m && m->isError;
}

KelvoOTPResendAffordance KelvoOnboardingFlowView::resendAffordance() const {
  return KelvoOTPResendAffordance::make(cooldown_, clock_.now(), isAuthRequestInFlight_);
}

QVariantList KelvoOnboardingFlowView::bullets() const {
  const auto bullet = [](const char* id, const char* icon, const char* title) {
    return QVariantMap{{QStringLiteral("id"), QString::fromUtf8(id)},
                       {QStringLiteral("iconName"), QString::fromUtf8(icon)},
                       {QStringLiteral("title"), QString::fromUtf8(title)}};
  };
  return {bullet("apps", "square.grid.2x2.fill", "Choose the apps that belong in your focus session."),
          bullet("websites", "globe", "Block distracting websites while you work."),
          bullet("return", "arrow.uturn.left.circle.fill", "Get kelvoed back when you drift away.")};
}

// ---------------------------------------------------------------- step changes

void KelvoOnboardingFlowView::goTo(Step target) {
  emit stepAboutToChange();
  authErrorMessage_.reset();
  authStatusMessage_.reset();
  if (KelvoOnboardingSteps::supportsCodeResend(target)) cooldown_.arm(clock_.now());
  const Step previous = step_;
  step_ = target;
  updateResendTicker();
  emit stateChanged();
  emit resendChanged();
  focusField(step_);
  stepTask(previous);
}

void KelvoOnboardingFlowView::stepTask(Step previous) {
  if (previous == S::intro && step_ != S::intro) resetIntroPlayback();
  switch (step_) {
    case S::permissions:
      refreshPermissionState();
      break;
    case S::intro:
      if (previous != S::intro) {
        introPlaybackStarted_ = false;
        introAudioPulseStartedAt_.reset();
      }
      scheduleIntroReadinessFallback();
      break;
    default:
      break;
  }
}

void KelvoOnboardingFlowView::updateResendTicker() {
  if (!KelvoOnboardingSteps::supportsCodeResend(step_)) {
    resendTicker_.reset();
    return;
  }
  if (resendTicker_ && resendTicker_->isActive()) return;
  QPointer<KelvoOnboardingFlowView> self(this);
  resendTicker_ = clock_.every(1, [self] {
    if (self) emit self->resendChanged();
  });
}

void KelvoOnboardingFlowView::focusField(Step step) {
  QPointer<KelvoOnboardingFlowView> self(this);
  clock_.post([self, step] {
    if (self) self->setFocusedField(KelvoOnboardingSteps::focusedField(step));
  });
}

void KelvoOnboardingFlowView::setFocusedField(std::optional<KelvoOnboardingAuthField> field) {
  if (focusedField_ == field) return;
  focusedField_ = field;
  emit focusedFieldChanged();
}

void KelvoOnboardingFlowView::controlFocusChanged(int field, bool focused) {
  if (field < 0 || field > int(KelvoOnboardingAuthField::otp)) return;
  const auto f = KelvoOnboardingAuthField(field);
  if (focused) {
    setFocusedField(f);
  } else if (focusedField_ == f) {
    // Only while it still names this control: a focus already moved elsewhere stays.
    setFocusedField(std::nullopt);
  }
}

void KelvoOnboardingFlowView::appeared() {
  if (isAuthOnly()) focusField(step_);
  // Shown again after a close: closing stopped the intro's playback and its
  // timers, without which the intro would never end by itself.
  if (step_ == S::intro && !hasFinishedOnboarding_) scheduleIntroReadinessFallback();
}

void KelvoOnboardingFlowView::disappeared() {
  invalidateAuthenticationAttempt();
  if (system_.cancelAccessibilityGrantFlow) system_.cancelAccessibilityGrantFlow();
  if (system_.cancelBrowserRefresh) system_.cancelBrowserRefresh();
  resetIntroPlayback();
}

void KelvoOnboardingFlowView::invalidateAuthenticationAttempt() {
  config_.authority->begin();
  if (auto cancel = std::exchange(authTask_, nullptr)) cancel();
  const bool changed = isAuthRequestInFlight_;
  isAuthRequestInFlight_ = false;
  if (changed) {
    emit stateChanged();
    emit resendChanged();
  }
}

void KelvoOnboardingFlowView::signInComplete() {
  if (isAuthOnly()) {
    if (onCompleteAuth) onCompleteAuth();
  } else {
    goTo(S::permissions);
  }
}

// ---------------------------------------------------------------- requests

bool KelvoOnboardingFlowView::isCurrent(const KelvoAuthAttemptAuthority::Attempt& attempt) const {
  return config_.authority->generation == attempt.generation;
}

template <typename T>
void KelvoOnboardingFlowView::performAuthRequest(
    std::function<AccountFuture<T>(const KelvoAuthAttemptAuthority::Attempt&)> call,
    std::function<void(const T&)> onSuccess, std::function<bool(const AccountError&)> onError) {
  // A second tap while one runs is ignored.
  if (isAuthRequestInFlight_) return;
  const auto attempt = config_.authority->begin();
  isAuthRequestInFlight_ = true;
  authErrorMessage_.reset();
  emit stateChanged();
  emit resendChanged();
  const AccountFuture<T> future = call(attempt);
  authTask_ = [future] { future.cancel(); };
  QPointer<KelvoOnboardingFlowView> self(this);
  future.then([self, attempt, onSuccess, onError](const AccountResult<T>& result) {
    // A superseded request moves nothing: neither its follow-up nor its failure.
    if (!self || !self->isCurrent(attempt)) return;
    if (result.ok()) {
      if (onSuccess) onSuccess(result.value());
    } else if (!result.error().isCancellation()) {
      if (!(onError && onError(result.error())))
        self->authErrorMessage_ = KelvoOnboardingErrors::userFacingAuthError(result.error());
    }
    // The follow-up may have ended the flow, or a newer request may own it now.
    if (!self || !self->isCurrent(attempt)) return;
    self->isAuthRequestInFlight_ = false;
    self->authTask_ = nullptr;
    if (self->isAuthOnly()) self->focusField(self->step_);
    emit self->stateChanged();
    emit self->resendChanged();
  });
}

void KelvoOnboardingFlowView::applyOutcomeStep(Step s) {
  if (s == S::signInCode || s == S::resetOTP) otpCode_.clear();
  if (s == S::signInCode || s == S::resetOTP || s == S::resetPassword) {
    resetPassword_.clear();
    isResetPasswordVisible_ = false;
  }
  goTo(s);
}

void KelvoOnboardingFlowView::primaryAuthAction() {
  if (!canSubmitCurrentAuthStep()) return;
  using Attempt = KelvoAuthAttemptAuthority::Attempt;
  const QString normalized = KelvoSignInFlow::normalizedEmail(email_);
  const auto authority = config_.authority;
  switch (step_) {
    case S::welcome:
      letsGo();
      return;
    case S::email:
      if (isCodeRoute()) {
        email_ = normalized;
        emit stateChanged();
        performAuthRequest<Done>([this, normalized](const Attempt&) { return account_.requestEmailOTP(normalized); },
                                 [this](const Done&) { applyOutcomeStep(S::signInCode); });
      } else {
        password_.clear();
        isPasswordVisible_ = false;
        acceptedTerms_ = false;
        otpCode_.clear();
        goTo(S::password);
      }
      return;
    case S::loginPassword: {
      const QString password = loginPassword_;
      performAuthRequest<Done>(
          [this, normalized, password, authority](const Attempt& a) {
            return account_.signIn(normalized, password, a, authority);
          },
          [this](const Done&) { signInComplete(); },
          [this](const AccountError& error) {
            if (!error.is(KelvoSupabaseError::Case::invalidCredentials)) return false;
            authErrorMessage_ = kIncorrectPassword;
            return true;
          });
      return;
    }
    case S::password: {
      const QString password = password_;
      performAuthRequest<KelvoSignUpResult>(
          [this, normalized, password, authority](const Attempt& a) {
            return account_.signUp(normalized, password, a, authority);
          },
          [this](const KelvoSignUpResult& result) {
            switch (result) {
              case KelvoSignUpResult::signedIn: signInComplete(); break;
              case KelvoSignUpResult::confirmationCodeSent: goTo(S::otp); break;
              case KelvoSignUpResult::alreadyRegistered:
                loginPassword_.clear();
                isLoginPasswordVisible_ = false;
                goTo(S::loginPassword);
                authErrorMessage_ = kAlreadyRegistered;
                emit stateChanged();
                break;
            }
          });
      return;
    }
    case S::otp:
    case S::signInCode: {
      const QString code = otpCode_;
      performAuthRequest<Done>(
          [this, normalized, code, authority](const Attempt& a) {
            return account_.verifyEmailOTP(normalized, code, a, authority);
          },
          [this](const Done&) { signInComplete(); });
      return;
    }
    case S::resetOTP: {
      const QString code = otpCode_;
      performAuthRequest<Done>(
          [this, normalized, code, authority](const Attempt& a) {
            return account_.verifyPasswordResetOTP(normalized, code, a, authority);
          },
          [this](const Done&) { applyOutcomeStep(S::resetPassword); });
      return;
    }
    case S::resetPassword: {
      const QString password = resetPassword_;
      performAuthRequest<Done>([this, password](const Attempt&) { return account_.updatePassword(password); },
                               [this](const Done&) { signInComplete(); });
      return;
    }
    case S::permissions:
      completePermissions();
      return;
    case S::preferences:
      completePreferences();
      return;
    case S::intro:
    case S::video:
      finishOnboardingSequence();
      return;
  }
}

void KelvoOnboardingFlowView::resendAuthCode() {
  const QDateTime now = clock_.now();
  const Step step = step_;
  if (!KelvoOnboardingSteps::supportsCodeResend(step) || !cooldown_.isReady(now) || isAuthRequestInFlight_) return;
  cooldown_.arm(now);
  otpCode_.clear();
  authStatusMessage_.reset();
  const QString email = KelvoSignInFlow::normalizedEmail(email_);
  performAuthRequest<Done>(
      [this, step, email](const KelvoAuthAttemptAuthority::Attempt&) {
        switch (step) {
          case S::otp: return account_.resendSignUpConfirmation(email);
          case S::signInCode: return account_.requestEmailOTP(email);
          default: return account_.requestPasswordResetOTP(email);
        }
      },
      [this](const Done&) {
        authStatusMessage_ = kCodeSent;
        emit stateChanged();
      });
}

void KelvoOnboardingFlowView::goToEmail() {
  invalidateAuthenticationAttempt();
  password_.clear();
  loginPassword_.clear();
  resetPassword_.clear();
  otpCode_.clear();
  isPasswordVisible_ = isLoginPasswordVisible_ = isResetPasswordVisible_ = false;
  acceptedTerms_ = false;
  goTo(S::email);
}

void KelvoOnboardingFlowView::goToLoginPassword() {
  invalidateAuthenticationAttempt();
  password_.clear();
  loginPassword_.clear();
  resetPassword_.clear();
  isPasswordVisible_ = isLoginPasswordVisible_ = isResetPasswordVisible_ = false;
  acceptedTerms_ = false;
  goTo(S::loginPassword);
}

void KelvoOnboardingFlowView::goToLoginPasswordIfReady() {
  if (isEmailValid()) goToLoginPassword();
}

void KelvoOnboardingFlowView::startPasswordReset() {
  if (!isEmailValid()) return;
  const QString email = KelvoSignInFlow::normalizedEmail(email_);
  performAuthRequest<Done>(
      [this, email](const KelvoAuthAttemptAuthority::Attempt&) { return account_.requestPasswordResetOTP(email); },
      [this](const Done&) { applyOutcomeStep(S::resetOTP); });
}

void KelvoOnboardingFlowView::letsGo() {
  if (step_ != S::welcome) return;
  authRoute_ = KelvoOnboardingAuthRoute::createAccount;
  chosenAtLetsGo_ = accountSetup();
  goTo(*chosenAtLetsGo_ == KelvoOnboardingAccountSetup::emailSignUp ? S::email : S::permissions);
}

void KelvoOnboardingFlowView::signInFromWelcome() {
  authRoute_ = KelvoOnboardingAuthRoute::emailCode;
  goToEmail();
}

void KelvoOnboardingFlowView::backToWelcome() {
  if (isAuthOnly()) return;
  invalidateAuthenticationAttempt();
  authRoute_ = KelvoOnboardingAuthRoute::createAccount;
  otpCode_.clear();
  goTo(S::welcome);
}

void KelvoOnboardingFlowView::dismiss() {
  // Escape and the close control both land here; the first one dismisses.
  if (!isAuthOnly() || hasDismissed_) return;
  hasDismissed_ = true;
  invalidateAuthenticationAttempt();
  if (onCancel) onCancel();
}

void KelvoOnboardingFlowView::finishOnboardingSequence() {
  if (hasFinishedOnboarding_) return;
  hasFinishedOnboarding_ = true;
  // A skip before the page was ready must not start the sound after the end.
  introReadinessFallbackTask_.reset();
  introAdvanceTask_.reset();
  stopIntroMoment();
  if (onCompleteAuth) onCompleteAuth();
}

// ---------------------------------------------------------------- permissions

QList<KelvoOnboardingFlowView::BrowserRow> KelvoOnboardingFlowView::browserPermissionRows() const {
  QList<BrowserRow> rows;
  if (!system_.browserSnapshot) return rows;
  for (const BrowserPermissionSnapshot& browser : system_.browserSnapshot().supportedBrowsers)
    rows.append({browser, system_.browserRowState ? system_.browserRowState(browser) : BrowserAccessRowState::allow});
  return rows;
}

QList<UnsupportedWebsiteBrowser> KelvoOnboardingFlowView::unsupportedBrowsers() const {
  return system_.browserSnapshot ? system_.browserSnapshot().unsupportedBrowsers : QList<UnsupportedWebsiteBrowser>{};
}

bool KelvoOnboardingFlowView::shouldShowBrowserPermissionDetails() const {
  return !browserPermissionRows().isEmpty() || !unsupportedBrowsers().isEmpty();
}

QString KelvoOnboardingFlowView::browserPermissionSectionSubtitle() const {
  const BrowserPermissionSnapshotState snapshot =
      system_.browserSnapshot ? system_.browserSnapshot() : BrowserPermissionSnapshotState{};
  const bool failed = system_.browserRefreshFailed && system_.browserRefreshFailed();
  return KelvoOnboardingPermissionTexts::browserSectionSubtitle(failed, snapshot.hasLoaded,
                                                                !browserPermissionRows().isEmpty(),
                                                                !snapshot.unsupportedBrowsers.isEmpty());
}

QVariantList KelvoOnboardingFlowView::browserRowsForQml() const {
  QVariantList list;
  for (const BrowserRow& row : browserPermissionRows()) {
    const AutomationBrowser& browser = row.browser.browser;
    const BrowserAccessRowGuide guide = BrowserAccessRequest::rowGuide(
        row.state, browser.displayName,
        system_.extensionGuidance ? system_.extensionGuidance(browser.bundleID) : BrowserExtensionGuidance{});
    list.append(QVariantMap{{QStringLiteral("name"), browser.displayName},
                            {QStringLiteral("bundleID"), browser.bundleID},
                            {QStringLiteral("monogram"), BrowserGlyph::monogram(browser.bundleID, browser.displayName)},
                            {QStringLiteral("state"), int(row.state)},
                            {QStringLiteral("message"), guide.message},
                            {QStringLiteral("extensionFolder"), guide.extensionFolder},
                            {QStringLiteral("opensExtensionsPage"), guide.opensExtensionsPage},
                            {QStringLiteral("extensionsPageNote"),
                             row.state != BrowserAccessRowState::allowed && extensionsPageCopied_.contains(browser.bundleID)
                                 ? BrowserAccessRequest::extensionsPageNote(browser.displayName)
                                 : QString()},
                            {QStringLiteral("iconSource"), system_.browserIconSource
                                                               ? system_.browserIconSource(browser.bundleID)
                                                               : QString()}});
  }
  return list;
}

QVariantList KelvoOnboardingFlowView::unsupportedBrowsersForQml() const {
  QVariantList list;
  for (const UnsupportedWebsiteBrowser& browser : unsupportedBrowsers())
    list.append(QVariantMap{{QStringLiteral("name"), browser.displayName},
                            {QStringLiteral("bundleID"), browser.bundleID},
                            {QStringLiteral("requirement"), browser.requirement}});
  return list;
}

void KelvoOnboardingFlowView::refreshPermissionState() {
  const bool trusted = system_.isAccessibilityTrusted && system_.isAccessibilityTrusted();
  if (trusted != accessibilityGranted_) {
    accessibilityGranted_ = trusted;
    emit stateChanged();
  }
  if (system_.refreshBrowsers) system_.refreshBrowsers();
}

void KelvoOnboardingFlowView::beginAccessibilityPermissionFlow() {
  refreshPermissionState();
  if (accessibilityGranted_) return;
  QPointer<KelvoOnboardingFlowView> self(this);
  // The user still presses Continue once the trust arrives.
  auto onGranted = [self] {
    if (!self || self->accessibilityGranted_) return;
    self->accessibilityGranted_ = true;
    emit self->stateChanged();
  };
  if (system_.promptForAccessibilityTrust) system_.promptForAccessibilityTrust();
  if (system_.startAccessibilityGrantFlow) system_.startAccessibilityGrantFlow(onGranted);
}

void KelvoOnboardingFlowView::completePermissions() {
  if (step_ != S::permissions) return;
  // The trust is asked again at the press, for the step's sentence. Nothing
  // here can grant it (it belongs to the session and its window manager), so
  // without it the user goes on to website blocking and the timer.
  refreshPermissionState();
  goTo(S::preferences);
}

void KelvoOnboardingFlowView::handleBrowserAccessAction(const AutomationBrowser& browser, BrowserAccessRowState state) {
  switch (state) {
    case BrowserAccessRowState::allow:
    case BrowserAccessRowState::retry:
    case BrowserAccessRowState::unavailable:
      if (system_.requestAutomationAccess) system_.requestAutomationAccess(browser);
      break;
    case BrowserAccessRowState::instructions:
      // Here the access is the extension: its place is the browser's extensions page.
      openExtensionsPage(browser);
      break;
    case BrowserAccessRowState::working:
    case BrowserAccessRowState::allowed:
      break;
  }
}

void KelvoOnboardingFlowView::handleBrowserAccessActionAt(int index, int state) {
  const QList<BrowserRow> rows = browserPermissionRows();
  if (index < 0 || index >= rows.size() || state < 0 || state > int(BrowserAccessRowState::unavailable)) return;
  handleBrowserAccessAction(rows[index].browser.browser, BrowserAccessRowState(state));
}

void KelvoOnboardingFlowView::openExtensionsPageAt(int index) {
  const QList<BrowserRow> rows = browserPermissionRows();
  if (index < 0 || index >= rows.size()) return;
  openExtensionsPage(rows[index].browser.browser);
}

void KelvoOnboardingFlowView::openExtensionsPage(const AutomationBrowser& browser) {
  if (!system_.openExtensionsPage) return;
  system_.openExtensionsPage(browser);
  // The browser cannot be sent to the page: the row says where its address went.
  extensionsPageCopied_.insert(browser.bundleID);
  emit stateChanged();
}

void KelvoOnboardingFlowView::applicationBecameActive() {
  if (step_ == S::permissions) refreshPermissionState();
}

// ---------------------------------------------------------------- preferences

void KelvoOnboardingFlowView::setOpenAtLogin(bool value) {
  if (openAtLogin_ == value) return;
  openAtLogin_ = value;
  emit stateChanged();
}

// The same words as the settings' General page.
QString KelvoOnboardingFlowView::analyticsTitle() { return AnalyticsManager::consentTitle(); }
QString KelvoOnboardingFlowView::analyticsSubtitle() { return AnalyticsManager::consentDescription(); }

void KelvoOnboardingFlowView::setShareAnalytics(bool value) {
  if (shareAnalytics_ == value) return;
  shareAnalytics_ = value;
  emit stateChanged();
}

void KelvoOnboardingFlowView::completePreferences() {
  if (step_ != S::preferences) return;
  applyLoginItem(openAtLogin_, false);
}

void KelvoOnboardingFlowView::continueWithoutOpenAtLogin() {
  if (step_ != S::preferences) return;
  openAtLogin_ = false;
  // The way out: whatever the login item does, the user is not held here; the
  // General page shows the item as it really is.
  applyLoginItem(false, true);
}

void KelvoOnboardingFlowView::applyLoginItem(bool enabled, bool leaveEvenOnFailure) {
  // The consent is stored first and stays stored whatever the login item does.
  if (system_.setAnalyticsConsent) system_.setAnalyticsConsent(shareAnalytics_);
  const QString error = system_.setOpenAtLogin ? system_.setOpenAtLogin(enabled) : QString();
  if (error.isEmpty() || leaveEvenOnFailure) {
    if (!error.isEmpty() && system_.printLine) system_.printLine(QStringLiteral("Failed to update login item: ") + error);
    launchAtLoginErrorMessage_.reset();
    goTo(S::intro);
    return;
  }
  if (system_.printLine) system_.printLine(QStringLiteral("Failed to update login item: ") + error);
  launchAtLoginErrorMessage_ = PlatformWording::adapt(
      enabled ? QStringLiteral("Could not enable Open at Login. Try again or review Login Items in System Settings.")
              : QStringLiteral("Could not disable Open at Login. Try again or review Login Items in System Settings."));
  emit stateChanged();
}

// ---------------------------------------------------------------- intro

void KelvoOnboardingFlowView::stopIntroMoment() {
  if (system_.stopIntroMoment) system_.stopIntroMoment();
}

void KelvoOnboardingFlowView::startIntroPlaybackFromReadyWebView() {
  if (step_ != S::intro || introPlaybackStarted_ || hasFinishedOnboarding_) return;
  introReadinessFallbackTask_.reset();
  introPlaybackStarted_ = true;
  const bool reduceMotion = system_.reduceMotion && system_.reduceMotion();
  QPointer<KelvoOnboardingFlowView> self(this);
  if (reduceMotion) {
    introAudioPulseStartedAt_.reset();
    stopIntroMoment();
    introAdvanceTask_ = clock_.after(kReducedMotionIntroSeconds, [self] {
      if (self && self->step_ == S::intro) self->finishOnboardingSequence();
    });
  } else {
    introAudioPulseStartedAt_ = clock_.now();
    if (system_.playIntroMoment) system_.playIntroMoment();
    introAdvanceTask_ = clock_.after(kIntroDurationSeconds, [self] {
      if (!self || self->step_ != S::intro) return;
      self->stopIntroMoment();
      self->finishOnboardingSequence();
    });
  }
  emit stateChanged();
}

void KelvoOnboardingFlowView::scheduleIntroReadinessFallback() {
  if (step_ != S::intro || introPlaybackStarted_) return;
  QPointer<KelvoOnboardingFlowView> self(this);
  introReadinessFallbackTask_ = clock_.after(kIntroReadinessFallbackSeconds, [self] {
    if (self && self->step_ == S::intro) self->startIntroPlaybackFromReadyWebView();
  });
}

void KelvoOnboardingFlowView::resetIntroPlayback() {
  introReadinessFallbackTask_.reset();
  introAdvanceTask_.reset();
  const bool changed = introPlaybackStarted_ || introAudioPulseStartedAt_;
  introPlaybackStarted_ = false;
  introAudioPulseStartedAt_.reset();
  stopIntroMoment();
  if (changed) emit stateChanged();
}
