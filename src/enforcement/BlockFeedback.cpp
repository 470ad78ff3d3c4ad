/*
 * Decides whether a blocking event deserves a message, words it and hands it to the presenter. An
 * event needs a session context, then has to pass the summary window and the spacing per subject
 * before its text is built. The wording depends only on the event and that context, while the
 * timing state stays in the center and is renewed by beginSession. Separate helpers find a display
 * name from a supplied name, the running applications or the installed catalogue, with the bundle
 * identifier as the last resort.
 */
#include "enforcement/BlockFeedback.h"

#include "enforcement/InstalledApp.h"
#include "enforcement/InstalledAppsCatalog.h"
#include "platform/DebugLog.h"
#include "platform/BrowserProfiles.h"
#include "platform/BrowserRefusalWording.h"
#include "platform/Workspace.h"
#include "session/SessionDisplayFormatter.h"

namespace {

void debugLine(const QString& message) { DebugLog::print(DebugLog::kEnforcer, "BlockFeedback", message); }

QString timeSuffix(const BlockFeedbackContext& context) {
  if (!context.remainingSeconds) return {};
  return QStringLiteral(" \u00B7 ") + SessionDisplayFormatter::clockString(*context.remainingSeconds) +
         QStringLiteral(" left");
}

}  // namespace

namespace BlockFeedbackText {

QString refused(const QString& browserName, BrowserRefusal why) {
  QString fix = BrowserRefusalWording::runningFix(why, browserName);
  // The empty check is needed because an empty string has no first character to replace.
  if (!fix.isEmpty()) fix[0] = fix.at(0).toUpper();
  return browserName + QStringLiteral(" is blocked\n") + fix;
}

QString text(const BlockFeedbackEvent& event, const BlockFeedbackContext& context) {
  switch (event.kind) {
    case BlockFeedbackEvent::Kind::appBlocked:
      // A browser hidden because the session refuses it: why, and the way back.
      if (const auto why = context.refusedBrowsers.constFind(event.subjectKey()); why != context.refusedBrowsers.cend())
        return refused(context.refusedBrowserNames.value(event.subjectKey(), event.name), *why);
      return event.name + QStringLiteral(" is blocked") + timeSuffix(context);
    case BlockFeedbackEvent::Kind::sessionEnforced:
      // A single application is named and any other number is counted, so three names give "3 apps
      // blocked".
      if (event.hiddenAppNames.size() == 1)
        return event.hiddenAppNames.first() + QStringLiteral(" is blocked") + timeSuffix(context);
      return QString::number(event.hiddenAppNames.size()) + QStringLiteral(" apps blocked") + timeSuffix(context);
    case BlockFeedbackEvent::Kind::browserAutomationOff:
      return refused(event.name, event.refusal);
  }
  return {};
}

}  // namespace BlockFeedbackText

QString BlockFeedbackEvent::subjectKey() const {
  // An identifier that BrowserProfiles does not map stands for itself. The refusal lookup and the
  // spacing in post both use this key, so they agree on what counts as one browser.
  return BrowserProfiles::bundleID(bundleID).value_or(bundleID);
}

namespace BlockFeedbackAppName {

QString resolve(const QString& bundleID, const std::optional<QString>& runningName, Workspace& workspace,
                const QList<InstalledApp>& catalog) {
  if (runningName) {
    const QString trimmed = runningName->trimmed();
    if (!trimmed.isEmpty()) return trimmed;
  }
  const QList<RunningApplication> running = workspace.runningApplications();
  for (const RunningApplication& app : running) {
    if (app.bundleIdentifier != bundleID) continue;
    // Only the first match counts, even when it has no usable name.
    const QString trimmed = app.localizedName.value_or(QString()).trimmed();
    if (!trimmed.isEmpty()) return trimmed;
    break;
  }
  for (const InstalledApp& app : catalog) {
    if (app.bundleID != bundleID) continue;
    const QString trimmed = app.name.trimmed();
    return trimmed.isEmpty() ? bundleID : trimmed;
  }
  return bundleID;
}

QString resolve(const QString& bundleID, const std::optional<QString>& runningName) {
  // A usable name returns before the running list and the catalogue are read. Otherwise none is
  // passed on, as the name is already known to be blank.
  if (runningName && !runningName->trimmed().isEmpty()) return runningName->trimmed();
  return resolve(bundleID, std::nullopt, Workspace::shared(), InstalledAppsCatalog::shared().apps());
}

}  // namespace BlockFeedbackAppName

BlockFeedbackCenter::BlockFeedbackCenter(Now now, ContextProvider context, Present present)
    : now_(std::move(now)), context_(std::move(context)), present_(std::move(present)) {}

void BlockFeedbackCenter::beginSession() {
  lastShownUptimeByBundleID_.clear();
  // Single-application messages are held back from the start, leaving room for the summary.
  summaryOnlyUntil_ = now_() + kSummaryWindowSeconds;
}

bool BlockFeedbackCenter::post(const BlockFeedbackEvent& event) {
  const std::optional<BlockFeedbackContext> context = context_();
  // Returns before any timing state is touched, so an event without a context does not use up its
  // subject's interval.
  if (!context) return false;
  const double t = now_();

  if (event.kind == BlockFeedbackEvent::Kind::sessionEnforced) {
    // The summary is not rate limited, and it restarts the window, so hides that follow it closely
    // stay silent.
    summaryOnlyUntil_ = t + kSummaryWindowSeconds;
  } else {
    // Applies to appBlocked alone; a browserAutomationOff event can still appear during the
    // window.
    if (event.kind == BlockFeedbackEvent::Kind::appBlocked && summaryOnlyUntil_ && t < *summaryOnlyUntil_) {
      debugLine(QStringLiteral("suppressed ") + event.bundleID + QStringLiteral(" (start summary)"));
      return false;
    }
    // A browser's toasts are spaced as one, whichever id names it, so the
    // refusal's toast is not replaced by the hide that follows it.
    const QString key = event.subjectKey();
    const auto last = lastShownUptimeByBundleID_.constFind(key);
    if (last != lastShownUptimeByBundleID_.cend() && t - *last < kPerAppIntervalSeconds) {
      debugLine(QStringLiteral("suppressed ") + event.bundleID + QStringLiteral(" (rate limit)"));
      return false;
    }
    // Recorded only once the event has passed both tests, so suppressed repeats do not prolong the
    // silence.
    lastShownUptimeByBundleID_.insert(key, t);
  }

  BlockFeedbackPresentation presentation{BlockFeedbackText::text(event, *context), event.subjectBundleID()};
  // Stored before the presenter runs, and also when there is no presenter.
  lastPresentation_ = presentation;
  // One diagnostic line, whatever lines the toast has.
  debugLine(QStringLiteral("HUD \"") + QString(presentation.text).replace(QLatin1Char('\n'), QStringLiteral(" \u00B7 ")) +
            QLatin1Char('"'));
  if (present_) present_(presentation);
  return true;
}
