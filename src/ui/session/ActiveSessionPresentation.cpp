/*
 * Decides what the running-session screen says and where Tab goes, keeping no state: callers pass
 * in the session state, times, notices and counts and get back text, a filtered notice or the next
 * focus target. From the notice and warning functions, an empty result means the line is hidden.
 * Refused browsers take two steps: automationRefusedBrowsers orders and names them, then one of
 * the text functions words each row according to whether the session is paused.
 */
#include "ui/session/ActiveSessionPresentation.h"

#include "enforcement/BlockFeedback.h"
#include "platform/BrowserRefusalWording.h"
#include "platform/OwnIdentity.h"
#include "platform/PlatformWording.h"
#include "session/SessionDisplayFormatter.h"
#include "web/PermissionsManager.h"

#include <algorithm>
#include <array>

namespace ActiveSessionPresentation {

qint64 displayedSeconds(qint64 totalDurationSeconds, qint64 elapsedSeconds, qint64 remainingSeconds) {
  // With a total of 1500, 600 elapsed and 900 remaining, this gives 900; with a total of 0 and 600
  // elapsed, it gives 600.
  return totalDurationSeconds < 1 ? elapsedSeconds : remainingSeconds;
}

QString clockText(qint64 totalDurationSeconds, qint64 elapsedSeconds, qint64 remainingSeconds) {
  return SessionDisplayFormatter::clockString(displayedSeconds(totalDurationSeconds, elapsedSeconds, remainingSeconds));
}

QString pauseResumeTitle(State state) {
  return state == State::paused ? QStringLiteral("Resume") : QStringLiteral("Pause");
}

std::optional<FocusEnforcementNotice> visibleBlockedAppNotice(State state,
                                                              const std::optional<FocusEnforcementNotice>& notice) {
  if (state == State::paused || !notice || notice->kind != FocusEnforcementNotice::Kind::blocked) return std::nullopt;
  return notice;
}

QString blockedAppText(const QString& name) { return name + QStringLiteral(" is blocked"); }

QString accessibilityWarning(State state, const std::optional<FocusEnforcementNotice>& notice) {
  // Reads the same notice as visibleBlockedAppNotice but wants another kind, so one notice never
  // produces both lines.
  if (state == State::paused || !notice || notice->kind != FocusEnforcementNotice::Kind::activationRefused) return {};
  return PlatformWording::adapt(
      QStringLiteral("macOS didn't let Kelvo switch apps. Check that Accessibility is on for Kelvo in System Settings, "
                     "or switch to an allowed app."));
}

QString websiteWarning(const WebsiteProtectionStatus& status, const QSet<QString>& automationRefusedBundleIDs) {
  using Kind = WebsiteProtectionStatus::Kind;
  switch (status.kind) {
    case Kind::warning:
    case Kind::unavailable:
      if (status.browserBundleID && automationRefusedBundleIDs.contains(*status.browserBundleID)) return {};
      return status.message;
    case Kind::monitoring:
    case Kind::protected_:
    case Kind::inactive: return {};
  }
  // Reached only by a value outside the enumerators. Leaving out a default label lets the compiler
  // warn when a new kind is not handled above.
  return {};
}

QString refusedBrowserName(const QString& bundleID) {
  if (const auto browser = PermissionsManager::supportedAutomationBrowser(bundleID)) return browser->displayName;
  return BlockFeedbackAppName::resolve(bundleID, std::nullopt);
}

QList<RefusedBrowser> automationRefusedBrowsers(const QSet<QString>& bundleIDs, const NameResolver& name) {
  QStringList ids(bundleIDs.cbegin(), bundleIDs.cend());
  // QSet has no fixed order, so without the sort the rows could change places from one run to the
  // next.
  std::sort(ids.begin(), ids.end());  // plain code-unit order, not the locale's
  QList<RefusedBrowser> browsers;
  browsers.reserve(ids.size());
  for (const QString& id : ids) browsers.append({id, name(id)});
  return browsers;
}

QString automationRefusedText(const QString& name, BrowserRefusal why) {
  return name + QStringLiteral(" is blocked \u00b7 ") + BrowserRefusalWording::runningFix(why, name);
}

QString pausedToFixText(const QString& name, BrowserRefusal why) {
  return name + QStringLiteral(" \u00b7 ") + BrowserRefusalWording::pausedFix(why, name);
}

QString openSettingsTooltip() {
  return PlatformWording::adapt(QStringLiteral("Open Privacy & Security \u203a Automation"));
}

QString scopeCountText(qsizetype count) {
  return count < 1 ? QStringLiteral("None") : QString::number(count);
}

QString scopeAccessibleName(const QString& title, qsizetype count) {
  return title + QStringLiteral(", ") + (count < 1 ? QStringLiteral("none") : QString::number(count));
}

// A shorter list is returned whole: two items give two, five give the first three.
QStringList scopeIconItems(const QStringList& items) { return items.mid(0, kScopeIconLimit); }

namespace {
// Holds the same order as the FocusTarget enumerators. ActiveSessionViewModel::keyboardFocusOrder
// walks those by number, so a change to one order needs the other to follow.
constexpr std::array kRing{FocusTarget::activePauseResume, FocusTarget::activeEndSession, FocusTarget::activeAppScope,
                           FocusTarget::activeWebsiteScope};
}

FocusTarget nextFocusTarget(std::optional<FocusTarget> current, bool forward) {
  const int count = int(kRing.size());
  const auto at = current ? std::find(kRing.begin(), kRing.end(), *current) : kRing.end();
  // With no current target, going forward enters at the first control and going backward at the
  // last.
  if (at == kRing.end()) return forward ? kRing.front() : kRing.back();
  const int index = int(at - kRing.begin());
  // Adding count keeps the left side of % from going negative. Backward from index 0 is (0 - 1 +
  // 4) % 4 = 3, the last control; forward from 3 is (3 + 1 + 4) % 4 = 0.
  return kRing[size_t((index + (forward ? 1 : -1) + count) % count)];
}

bool handleCommand(SessionKeyboardNavigation::Command command, std::optional<FocusTarget>& current) {
  using Command = SessionKeyboardNavigation::Command;
  if (command != Command::focusNext && command != Command::focusPrevious) return false;
  current = nextFocusTarget(current, command == Command::focusNext);
  return true;
}

bool isAddableDuringSession(const QString& bundleID, const QList<FocusSessionManager::AppPair>& blockedApps) {
  if (bundleID.isEmpty()) return false;
  // The program goes by two identifiers, and a match with either one refuses it.
  if (bundleID == OwnIdentity::desktopEntryID() || bundleID == QLatin1String(OwnIdentity::kAppID)) return false;
  // With nothing blocked yet, none_of is true, so any other application may be added.
  return std::none_of(blockedApps.cbegin(), blockedApps.cend(),
                      [&](const FocusSessionManager::AppPair& app) { return app.bundleID == bundleID; });
}

}  // namespace ActiveSessionPresentation
