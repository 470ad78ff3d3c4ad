/*
 * Decides what onboarding shows from the arguments it is given: a step's field and progress,
 * cleaned emails and codes, error wording, and the sizes of columns, code boxes and lists. Time
 * comes in as a QDateTime instead of being read here, so the resend countdown and the caret give
 * the same answer for the same moment. Account errors go through a table of known codes first,
 * then through a filter that swaps technical messages for a fallback.
 */
#include "ui/onboarding/OnboardingRules.h"

#include "account/AccountErrors.h"
#include "platform/PlatformWording.h"

#include <QHash>
#include <QNetworkReply>
#include <algorithm>
#include <cmath>

namespace KelvoOnboardingSteps {

// Accepts 0 up to the value of video, so video has to stay the highest step: one numbered after it
// would come back as nullopt.
std::optional<KelvoOnboardingFlowStep> fromRawValue(int raw) {
  if (raw < 0 || raw > int(KelvoOnboardingFlowStep::video)) return std::nullopt;
  return KelvoOnboardingFlowStep(raw);
}

bool supportsCodeResend(KelvoOnboardingFlowStep step) {
  using S = KelvoOnboardingFlowStep;
  return step == S::otp || step == S::signInCode || step == S::resetOTP;
}

// A range test on the enum's numbers, so reordering the steps around email or resetPassword
// changes the answer.
bool isAccountStep(KelvoOnboardingFlowStep step) {
  return int(step) >= int(KelvoOnboardingFlowStep::email) && int(step) <= int(KelvoOnboardingFlowStep::resetPassword);
}

std::optional<KelvoOnboardingAuthField> focusedField(KelvoOnboardingFlowStep step) {
  using S = KelvoOnboardingFlowStep;
  switch (step) {
    case S::email: return KelvoOnboardingAuthField::email;
    case S::loginPassword:
    case S::password:
    case S::resetPassword: return KelvoOnboardingAuthField::password;
    case S::otp:
    case S::signInCode:
    case S::resetOTP: return KelvoOnboardingAuthField::otp;
    default: return std::nullopt;
  }
}

// Sign-up counts six stages, any other setup three, where welcome and the email, password and code
// steps share the first. So permissions is 5/6 in sign-up and 2/3 otherwise, and otp is 4/6
// against 1/3.
std::optional<double> progress(KelvoOnboardingFlowStep step, KelvoOnboardingAccountSetup setup) {
  using S = KelvoOnboardingFlowStep;
  const bool signUp = setup == KelvoOnboardingAccountSetup::emailSignUp;
  int numerator = 1;
  switch (step) {
    case S::welcome: numerator = 1; break;
    case S::email: numerator = signUp ? 2 : 1; break;
    case S::loginPassword:
    case S::password: numerator = signUp ? 3 : 1; break;
    case S::otp:
    case S::signInCode:
    case S::resetOTP:
    case S::resetPassword: numerator = signUp ? 4 : 1; break;
    case S::permissions: numerator = signUp ? 5 : 2; break;
    case S::preferences: numerator = signUp ? 6 : 3; break;
    case S::intro:
    case S::video: return std::nullopt;
  }
  return double(numerator) / (signUp ? 6.0 : 3.0);
}

}  // namespace KelvoOnboardingSteps

namespace KelvoSignInFlow {

bool isValidEmail(const QString& text) {
  // Empty parts are kept so that a doubled sign is noticed: "a@@b.c" splits in three and fails,
  // where skipping them would leave two good pieces.
  const QStringList pieces = text.split(u'@', Qt::KeepEmptyParts);
  if (pieces.size() != 2) return false;
  const QString& local = pieces.at(0);
  const QString& domain = pieces.at(1);
  if (local.isEmpty()) return false;
  if (!domain.contains(u'.')) return false;
  return !domain.startsWith(u'.') && !domain.endsWith(u'.');
}

QString normalizedEmail(const QString& text) { return text.trimmed().toLower(); }

}  // namespace KelvoSignInFlow

namespace KelvoOTPCode {

QString sanitize(const QString& text, int length) {
  QString out;
  if (length <= 0) return out;
  // Walks code points, so a digit stored as a surrogate pair is seen whole. Digits of other
  // scripts become ASCII and separators drop out: "12 3-4" gives "1234".
  for (const char32_t c : text.toUcs4()) {
    if (out.size() >= length) break;
    // Decimal digits only: a fraction or a circled number can never verify.
    if (QChar::category(c) != QChar::Number_DecimalDigit) continue;
    const int value = QChar::digitValue(c);
    if (value < 0 || value > 9) continue;
    out.append(QChar(u'0' + value));
  }
  return out;
}

}  // namespace KelvoOTPCode

int KelvoOTPResendCooldown::remainingSeconds(const QDateTime& at) const {
  if (!availableAt) return 0;
  const qint64 ms = at.msecsTo(*availableAt);
  if (ms <= 0) return 0;
  // Rounds up, so the count reaches 0 only when the wait is over: 1 ms left still gives 1, and
  // 1500 ms gives 2.
  return int((ms + 999) / 1000);
}

KelvoOTPResendAffordance KelvoOTPResendAffordance::make(const KelvoOTPResendCooldown& cooldown, const QDateTime& at,
                                                        bool isBusy) {
  const int seconds = cooldown.remainingSeconds(at);
  KelvoOTPResendAffordance a;
  a.title = seconds == 0 ? QStringLiteral("Resend code")
                         : QStringLiteral("Resend code in %1:%2")
                               .arg(seconds / 60)
                               .arg(seconds % 60, 2, 10, QLatin1Char('0'));
  a.enabled = cooldown.isReady(at) && !isBusy;
  return a;
}

namespace KelvoOnboardingErrors {

// One matching fragment replaces the whole message. Fragments have to be written in lower case,
// because they are searched for in the lowered copy.
QString sanitizedAuthError(const QString& message, const QString& fallback) {
  const QString lowered = message.toLower();
  for (const char* fragment : {"keychain", "supabase", "osstatus", "status:", "-34018"})
    if (lowered.contains(QLatin1String(fragment))) return fallback;
  return message;
}

namespace {
// Backend errors the user can act on, by the backend's error code, in our
// own words; any other error is told in the backend's words, sanitised.
const QHash<QString, QString>& knownBackendErrors() {
  // Keys have to be lower case: userFacingAuthError lowers the code before the lookup.
  static const QHash<QString, QString> table{
      {QStringLiteral("otp_expired"), QStringLiteral("This code is wrong or has expired. Check it or send a new one.")},
      {QStringLiteral("over_email_send_rate_limit"),
       QStringLiteral("Too many emails were sent. Wait a moment, then try again.")},
      {QStringLiteral("over_request_rate_limit"), QStringLiteral("Too many attempts. Wait a moment, then try again.")},
      {QStringLiteral("email_address_invalid"), QStringLiteral("Enter a valid email.")},
      {QStringLiteral("weak_password"), QStringLiteral("Choose a stronger password.")},
      {QStringLiteral("same_password"), QStringLiteral("Choose a password you haven't used before.")},
      {QStringLiteral("email_not_confirmed"), QStringLiteral("Confirm your email first. Check your inbox for the code.")},
      {QStringLiteral("signup_disabled"), QStringLiteral("New accounts can't be created right now.")},
  };
  return table;
}
}  // namespace

// The system's words for a transport failure name the host or say only
// "Operation canceled" (a time-out): ours say the connection failed.
QString transportDescription(const AccountError& error) {
  switch (QNetworkReply::NetworkError(error.networkError())) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:  // the transfer time-out aborts the request
      return QStringLiteral("The connection timed out. Check your internet connection and try again.");
    default:
      return QStringLiteral("Could not connect. Check your internet connection and try again.");
  }
}

// A transport failure is worded from its network code. A remote error with a listed code returns
// our text directly; an unlisted code or another kind of service error falls through to the
// service's description, which gives way to the fallback when blank or filtered.
QString userFacingAuthError(const AccountError& error) {
  if (error.source() == AccountError::Source::transport)
    return sanitizedAuthError(transportDescription(error), fallback);
  const KelvoSupabaseError* service = error.service();
  if (!service) return fallback;  // decoding, encoding, cancellation
  if (service->kind == KelvoSupabaseError::Case::remote && service->code) {
    const auto known = knownBackendErrors().constFind(service->code->toLower());
    if (known != knownBackendErrors().cend()) return *known;
  }
  const QString text = service->errorDescription();
  if (text.trimmed().isEmpty()) return fallback;
  return sanitizedAuthError(text, fallback);
}

}  // namespace KelvoOnboardingErrors

KelvoOnboardingSplitLayout KelvoOnboardingSplitLayout::make(const QSizeF& size, double preferred, double minimum) {
  const bool narrow = KelvoOnboardingMetrics::isNarrow(size.width());
  const double available = std::max(size.width() - (narrow ? 68 : 92), 0.0);
  KelvoOnboardingSplitLayout l;
  // The share of the width caps the column even below its floor. With the wide numbers and 1400
  // available, the floor of 640 beats 616 and stays under 672, so it is used; with 1000 available
  // the cap of 480 wins.
  l.leftColumnWidth =
      std::min(available * (narrow ? 0.5 : 0.48), std::max(available * (narrow ? 0.46 : 0.44), narrow ? 360.0 : 640.0));
  // The preferred width is applied last, so it wins if it is smaller than the minimum.
  l.leftContentWidth = std::min(std::max(l.leftColumnWidth, minimum), preferred);
  l.gutter = narrow ? 30 : 70;
  const double remaining = std::max(available - l.leftColumnWidth - l.gutter, 0.0);
  // The space left is the final limit, ahead of the minimum width: with 1400 available, 1400 - 640
  // - 70 leaves 690, less than the 700 wanted.
  const double previewWidth = std::min(
      remaining, std::min(std::max(available * (narrow ? 0.42 : 0.5), narrow ? 330.0 : 620.0), narrow ? 430.0 : 940.0));
  const double floor = narrow ? 460 : 620;
  // Height follows the width times 1.02 but yields to the window height less 104. Both are raised
  // to the floor first, so the result can't drop below it, even in a lower window.
  const double previewHeight = std::min(std::max(size.height() - 104, floor), std::max(previewWidth * 1.02, floor));
  l.previewSize = QSizeF(previewWidth, previewHeight);
  return l;
}

namespace KelvoOnboardingMetrics {

double signInCardSidePadding(double width) { return std::min(std::max(width / 10, 16.0), 40.0); }

double codeBoxSpacing(double width) { return std::min(std::max(width / 20, 0.0), 10.0); }

// Six boxes share what five gaps leave, up to 52 each: 300 wide gives gaps of 10 and boxes of 250
// / 6, about 41.7.
double codeBoxWidth(double width) {
  return std::min(std::max((width - 5 * codeBoxSpacing(width)) / 6, 0.0), 52.0);
}

// The active box is the one for the next digit; a full code of 6 stays on index 5, the last box.
// -1 means no box.
int activeCodeBox(int codeLength, bool focused, bool disabled) {
  if (!focused || disabled) return -1;
  return std::min(std::max(codeLength, 0), 5);
}

bool isCaretVisible(const QDateTime& at) {
  static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
  const double seconds = double(reference.msecsTo(at)) / 1000.0;
  // Even slots of 0.55 s show the caret: 0.3 s is slot 0, 1.0 s is slot 1 and hidden. floor keeps
  // slots equal before the reference too, where a cast would make slot 0 twice as long.
  const auto n = static_cast<long long>(std::floor(seconds / 0.55));
  return n % 2 == 0;
}

}  // namespace KelvoOnboardingMetrics

KelvoOnboardingBrowserListLayout KelvoOnboardingBrowserListLayout::make(int rowCount, int unsupportedCount,
                                                                        int maxVisibleRows) {
  rowCount = std::max(0, rowCount);
  unsupportedCount = std::max(0, unsupportedCount);
  const int total = rowCount + unsupportedCount;
  // When the browsers don't all fit, one place is given up for the line counting the hidden ones.
  // With 3 rows, 4 unsupported and a limit of 5, 4 places remain: 3 rows and 1 unsupported show, 3
  // are hidden.
  const int places = std::max(0, total <= maxVisibleRows ? maxVisibleRows : maxVisibleRows - 1);
  KelvoOnboardingBrowserListLayout layout;
  layout.visibleRows = std::min(rowCount, places);
  layout.visibleUnsupported = std::min(unsupportedCount, std::max(0, places - layout.visibleRows));
  layout.hiddenCount = std::max(0, total - layout.visibleRows - layout.visibleUnsupported);
  return layout;
}

QString KelvoOnboardingBrowserListLayout::moreBrowsersTitle(int hiddenCount) {
  return QString::number(hiddenCount) + QStringLiteral(" more browser") + (hiddenCount == 1 ? "" : "s");
}

QString KelvoOnboardingPermissionTexts::browserSectionSubtitle(bool refreshFailed, bool hasLoaded, bool hasRows,
                                                               bool hasUnsupported) {
  // The first match wins, so a failed first check asks for another try instead of still saying
  // that it is checking.
  if (refreshFailed && hasLoaded)
    return QStringLiteral("Couldn\u2019t refresh browser access. Showing the last known status.");
  if (refreshFailed) return QStringLiteral("Couldn\u2019t check browser access. Try again.");
  if (!hasLoaded)
    return PlatformWording::adapt(QStringLiteral("Checking installed browsers and macOS Automation permission."));
  if (hasRows)
    return PlatformWording::adapt(QStringLiteral("Automation is needed only in browsers where a preset blocks websites."));
  if (hasUnsupported) return QStringLiteral("None of your installed browsers support website blocking yet.");
  return PlatformWording::adapt(
      QStringLiteral("Install Safari, Chrome, Edge, Arc, Dia, ChatGPT Atlas, Brave, Vivaldi, Opera, or Comet."));
}
