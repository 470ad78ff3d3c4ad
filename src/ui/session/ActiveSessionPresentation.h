#pragma once
// What the running-session view shows, worked out from the engine's published
// state. Plain functions, so every rule can be checked without a window.
#include "enforcement/FocusEnforcer.h"
#include "session/FocusSessionManager.h"
#include "ui/main/SessionKeyboardNavigation.h"
#include "web/WebsiteBlocker.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ActiveSessionPresentation {

using State = FocusSessionManager::State;

// A session without a time limit (a total of zero or less) counts up.
qint64 displayedSeconds(qint64 totalDurationSeconds, qint64 elapsedSeconds, qint64 remainingSeconds);
QString clockText(qint64 totalDurationSeconds, qint64 elapsedSeconds, qint64 remainingSeconds);

QString pauseResumeTitle(State state);
inline QString endSessionTitle() { return QStringLiteral("End session"); }

// The blocked-app line: only a `blocked` notice, and never while paused.
std::optional<FocusEnforcementNotice> visibleBlockedAppNotice(State state,
                                                              const std::optional<FocusEnforcementNotice>& notice);
QString blockedAppText(const QString& name);

// The Accessibility warning, already in this desktop's words; empty when it is hidden.
QString accessibilityWarning(State state, const std::optional<FocusEnforcementNotice>& notice);

// The website protection warning, exactly as the blocker wrote it; empty when
// nothing is shown. A browser that already has its refused-Automation notice
// gets no second line.
QString websiteWarning(const WebsiteProtectionStatus& status, const QSet<QString>& automationRefusedBundleIDs);

struct RefusedBrowser {
  QString bundleID;
  QString name;
  friend bool operator==(const RefusedBrowser&, const RefusedBrowser&) = default;
};
using NameResolver = std::function<QString(const QString& bundleID)>;
// The supported-browser table's name, else the name the block feedback would use.
QString refusedBrowserName(const QString& bundleID);
// Sorted by bundle identifier in plain string order.
QList<RefusedBrowser> automationRefusedBrowsers(const QSet<QString>& bundleIDs,
                                                const NameResolver& name = refusedBrowserName);
// Worded for why the browser is refused.
QString automationRefusedText(const QString& name, BrowserRefusal why = BrowserRefusal::extensionOff);
QString openSettingsTooltip();
// Where the browser's own switch is what blocks it (its extension, inside the
// hidden browser), the way back is pausing: the row's button pauses and shows
// the steps, and while paused the row says to resume once the browser is fixed.
QString pausedToFixText(const QString& name, BrowserRefusal why = BrowserRefusal::extensionOff);
inline QString pauseToFixTitle() { return QStringLiteral("Pause to fix"); }
inline QString pauseToFixTooltip() {
  return QStringLiteral("Pause the session, then follow the browser's steps in Kelvo Settings");
}
inline QString openSettingsTitle() { return QStringLiteral("Open Settings"); }

// A segment of the bar: its count reads "None" while it holds nothing, and a
// screen reader hears the title, a comma and the count ("none" for nothing).
inline QString appsScopeTitle() { return QStringLiteral("Blocked apps"); }
inline QString websitesScopeTitle() { return QStringLiteral("Blocked websites"); }
QString scopeCountText(qsizetype count);
QString scopeAccessibleName(const QString& title, qsizetype count);
inline QString scopeAccessibleHint() { return QStringLiteral("Shows the list and adds more to this session"); }
// What a segment shows before its title: up to the first three items.
constexpr qsizetype kScopeIconLimit = 3;
QStringList scopeIconItems(const QStringList& items);

// The four controls Tab walks through, in order.
enum class FocusTarget { activePauseResume, activeEndSession, activeAppScope, activeWebsiteScope };
FocusTarget nextFocusTarget(std::optional<FocusTarget> current, bool forward);
// The view's key handler: Tab and Shift-Tab move focus (and are used); every other command goes on.
bool handleCommand(SessionKeyboardNavigation::Command command, std::optional<FocusTarget>& current);

// Whether an application may join the running session: never the program
// itself, never one already blocked, never an empty id.
bool isAddableDuringSession(const QString& bundleID, const QList<FocusSessionManager::AppPair>& blockedApps);

}  // namespace ActiveSessionPresentation
