#pragma once
// The small pure rules of the onboarding flow: its steps and their order, the
// e-mail test, the code cleaning, the resend wait and its wording, which error
// texts may reach the user, and the column arithmetic of the two-column screens.
#include <QDateTime>
#include <QSizeF>
#include <QString>
#include <optional>

class AccountError;

// The onboarding window (full onboarding) or the sign-in embedded in the main
// window (authentication only).
enum class KelvoOnboardingPresentationMode { fullOnboarding, authOnly };
enum class KelvoOnboardingAccountSetup { accountless, emailSignUp };
enum class KelvoOnboardingAuthRoute { createAccount, emailCode };
// The focus targets of the account form; none is -1 where QML reads it.
enum class KelvoOnboardingAuthField { email, password, otp };

enum class KelvoOnboardingFlowStep {
  welcome = 0,
  email = 1,
  loginPassword = 2,
  password = 3,
  otp = 4,
  signInCode = 5,
  resetOTP = 6,
  resetPassword = 7,
  permissions = 8,
  preferences = 9,
  intro = 10,
  video = 11,
};

namespace KelvoOnboardingSteps {
std::optional<KelvoOnboardingFlowStep> fromRawValue(int raw);
// The code steps: otp, signInCode, resetOTP.
bool supportsCodeResend(KelvoOnboardingFlowStep step);
bool isAccountStep(KelvoOnboardingFlowStep step);
std::optional<KelvoOnboardingAuthField> focusedField(KelvoOnboardingFlowStep step);
// The progress bar's fraction, or none where the step has no bar.
std::optional<double> progress(KelvoOnboardingFlowStep step, KelvoOnboardingAccountSetup setup);
}  // namespace KelvoOnboardingSteps

namespace KelvoSignInFlow {
// Exactly one "@", something before it, and a domain with a dot that neither
// starts nor ends it. Callers trim first; the rule trims nothing.
bool isValidEmail(const QString& text);
// Trimmed of white space and line breaks, lower-cased: what is sent.
QString normalizedEmail(const QString& text);
}  // namespace KelvoSignInFlow

namespace KelvoOTPCode {
// The first `length` decimal digits of a text, in order, as ASCII 0–9: digits
// of other scripts count (and are converted), other "numeric" characters
// (fractions, circled or superscript numbers) and everything else are dropped.
QString sanitize(const QString& text, int length);
}  // namespace KelvoOTPCode

struct KelvoOTPResendCooldown {
  static constexpr int kWaitSeconds = 60;
  std::optional<QDateTime> availableAt;

  int remainingSeconds(const QDateTime& at) const;
  bool isReady(const QDateTime& at) const { return remainingSeconds(at) < 1; }
  void arm(const QDateTime& now) { availableAt = now.addSecs(kWaitSeconds); }
};

struct KelvoOTPResendAffordance {
  bool enabled = false;
  QString title;
  static KelvoOTPResendAffordance make(const KelvoOTPResendCooldown& cooldown, const QDateTime& at, bool isBusy);
  friend bool operator==(const KelvoOTPResendAffordance&, const KelvoOTPResendAffordance&) = default;
};

namespace KelvoOnboardingErrors {
inline const QString fallback = QStringLiteral("Could not sign in. Check the code and try again.");
// The fallback when the text names the keychain, the backend, a platform
// status or -34018; the text unchanged otherwise.
QString sanitizedAuthError(const QString& message, const QString& fallback);
// The sentence shown for a failed account request. Backend errors on a known
// list and a failed connection (no connection, a time-out) are told in our
// words, every other service error in the service's own, sanitised; decoding
// errors give the fallback.
QString userFacingAuthError(const AccountError& error);
}  // namespace KelvoOnboardingErrors

// The columns of a two-column onboarding screen for a content size.
struct KelvoOnboardingSplitLayout {
  double leftColumnWidth = 0;
  double leftContentWidth = 0;
  QSizeF previewSize;
  double gutter = 0;
  static KelvoOnboardingSplitLayout make(const QSizeF& size, double preferredLeftContentWidth,
                                         double minimumLeftContentWidth);
};

namespace KelvoOnboardingMetrics {
inline bool isNarrow(double width) { return width < 960; }
inline bool isShort(double height) { return height < 600; }
// Side padding of the sign-in card: a tenth of its width within 16…40.
double signInCardSidePadding(double width);
// The six code boxes in an offered width: spacing and box width.
double codeBoxSpacing(double width);
double codeBoxWidth(double width);
// The box that shows the caret, or -1 when none is active.
int activeCodeBox(int codeLength, bool focused, bool disabled);
// The caret blinks in step with the clock: on for 0.55 s, off for 0.55 s,
// counted from 1 January 2001 UTC.
bool isCaretVisible(const QDateTime& at);
}  // namespace KelvoOnboardingMetrics

// The browser list of the permissions step: how many rows of each kind fit in
// `maxVisibleRows` places, the last place going to a "more browsers" row when
// not everything fits. A place count below one shows nothing but that row.
struct KelvoOnboardingBrowserListLayout {
  int visibleRows = 0;
  int visibleUnsupported = 0;
  int hiddenCount = 0;
  static KelvoOnboardingBrowserListLayout make(int rowCount, int unsupportedCount, int maxVisibleRows);
  static QString moreBrowsersTitle(int hiddenCount);
  friend bool operator==(const KelvoOnboardingBrowserListLayout&, const KelvoOnboardingBrowserListLayout&) = default;
};

namespace KelvoOnboardingPermissionTexts {
// The line under "Browser Automation", by the refresh's outcome and what it found.
QString browserSectionSubtitle(bool refreshFailed, bool hasLoaded, bool hasRows, bool hasUnsupported);
}  // namespace KelvoOnboardingPermissionTexts
