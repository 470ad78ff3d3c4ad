/*
 * Bridges the onboarding QML to the C++ rules: layout questions go straight to the rule functions,
 * and results with several values come back as a QVariantMap keyed by name. The link half holds
 * the terms and privacy addresses and hands accepted ones to a replaceable opener. Apart from that
 * opener and the two cached addresses nothing is kept between calls, so layout answers depend on
 * the arguments, or on the clock for the caret.
 */
#include "ui/onboarding/OnboardingQml.h"

#include "ui/onboarding/OnboardingRules.h"

#include <QDesktopServices>

namespace {
// The product's web site; the two documents are pages on it.
const char* const kSite = "https://kelvo.app";
}  // namespace

QUrl KelvoOnboardingLinks::termsURL() {
  static const QUrl url(QString::fromLatin1(kSite) + QStringLiteral("/terms/"));
  return url;
}

QUrl KelvoOnboardingLinks::privacyURL() {
  static const QUrl url(QString::fromLatin1(kSite) + QStringLiteral("/privacy/"));
  return url;
}

// Returns a reference to one process-wide function, so assigning through it changes what later
// open() calls do until it is assigned again.
std::function<void(const QUrl&)>& KelvoOnboardingLinks::opener() {
  static std::function<void(const QUrl&)> open = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  return open;
}

// True means the address was accepted, not that a browser opened: the opener returns nothing, and
// an empty opener is skipped with the result still true. An http address, or an https one without
// a host, gives false.
bool KelvoOnboardingLinks::open(const QUrl& url) {
  if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty()) return false;
  if (opener()) opener()(url);
  return true;
}

QVariantMap KelvoOnboardingLayout::splitLayout(double width, double height, double preferred, double minimum) {
  const auto l = KelvoOnboardingSplitLayout::make(QSizeF(width, height), preferred, minimum);
  return {{QStringLiteral("leftColumnWidth"), l.leftColumnWidth},
          {QStringLiteral("leftContentWidth"), l.leftContentWidth},
          {QStringLiteral("previewWidth"), l.previewSize.width()},
          {QStringLiteral("previewHeight"), l.previewSize.height()},
          {QStringLiteral("gutter"), l.gutter}};
}

bool KelvoOnboardingLayout::isNarrow(double width) { return KelvoOnboardingMetrics::isNarrow(width); }
bool KelvoOnboardingLayout::isShort(double height) { return KelvoOnboardingMetrics::isShort(height); }
double KelvoOnboardingLayout::signInCardSidePadding(double width) {
  return KelvoOnboardingMetrics::signInCardSidePadding(width);
}
double KelvoOnboardingLayout::codeBoxSpacing(double width) { return KelvoOnboardingMetrics::codeBoxSpacing(width); }
double KelvoOnboardingLayout::codeBoxWidth(double width) { return KelvoOnboardingMetrics::codeBoxWidth(width); }
int KelvoOnboardingLayout::activeCodeBox(int codeLength, bool focused, bool disabled) {
  return KelvoOnboardingMetrics::activeCodeBox(codeLength, focused, disabled);
}
// Samples the clock on each call and emits no signal, so QML has to call again to see the caret
// change.
bool KelvoOnboardingLayout::isCaretVisibleNow() {
  return KelvoOnboardingMetrics::isCaretVisible(QDateTime::currentDateTimeUtc());
}

QString KelvoOnboardingLayout::spokenCode(const QString& code) {
  if (code.isEmpty()) return QStringLiteral("Empty");
  QStringList digits;
  for (const QChar c : code) digits << QString(c);
  return digits.join(u' ');
}

// Six matches the six boxes that codeBoxWidth and activeCodeBox count on.
QString KelvoOnboardingLayout::sanitizeCode(const QString& text) { return KelvoOTPCode::sanitize(text, 6); }

QVariantMap KelvoOnboardingLayout::browserListLayout(int rowCount, int unsupportedCount, int maxVisibleRows) {
  const auto layout = KelvoOnboardingBrowserListLayout::make(rowCount, unsupportedCount, maxVisibleRows);
  return {{QStringLiteral("visibleRows"), layout.visibleRows},
          {QStringLiteral("visibleUnsupported"), layout.visibleUnsupported},
          {QStringLiteral("hiddenCount"), layout.hiddenCount},
          {QStringLiteral("moreTitle"), KelvoOnboardingBrowserListLayout::moreBrowsersTitle(layout.hiddenCount)}};
}
