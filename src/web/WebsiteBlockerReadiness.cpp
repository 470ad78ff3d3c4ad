// Whether website blocking may start now, and the words the user sees when it may not.
#include "platform/BrowserExtensionGuide.h"
#include "platform/PlatformWording.h"
#include "web/WebsiteBlocker.h"
#include "platform/BrowserRefusalWording.h"

namespace {

using Readiness = WebsiteBlocker::StartReadiness;
using Kind = AutomationPermissionStatus::Kind;

// Any other status counts as not granted, including a browser that isn't running or whose status
// is unknown.
bool isGranted(const BrowserPermissionSnapshot& entry) { return entry.status.kind == Kind::granted; }

// A warning rather than a refusal: blocking may still start, since only an unavailable answer
// holds it back.
Readiness switchBrowserWarning(const UnsupportedWebsiteBrowser& browser) {
  return Readiness::warning(browser.displayName, QStringLiteral("Websites aren't blocked in ") + browser.displayName +
                                                     QStringLiteral(". Switch to a supported browser to block them."));
}

}  // namespace

// Turns one browser's permission status into the start's answer. The status picks the sentence,
// the browser's name fills it in, and its id goes along so the caller can tell which browser is
// the cause.
Readiness WebsiteBlocker::unavailableReadiness(const BrowserPermissionSnapshot& snapshot,
                                               const std::optional<RuntimeFolderProblem>& runtimeFolderProblem) {
  const QString& name = snapshot.browser.displayName;
  const QString& id = snapshot.browser.bundleID;
  QString sentence;
  switch (snapshot.status.kind) {
    case Kind::granted:
      // Returns before the runtime folder is looked at, so a granted browser is ready even when a
      // folder problem is passed in.
      return Readiness::ready();
    case Kind::notDetermined:
      sentence = PlatformWording::adapt(QStringLiteral("Allow Browser Automation for ") + name +
                                        QStringLiteral(" before starting this session."));
      break;
    case Kind::notRunning:
      sentence = PlatformWording::adapt(QStringLiteral("Open ") + name +
                                        QStringLiteral(", allow Browser Automation, then start the session again."));
      break;
    case Kind::notInstalled:
      // Returns directly instead of breaking, so the runtime folder sentence is never added here:
      // the browser has to be installed first.
      return Readiness::unavailable(
          name, QStringLiteral("Install ") + name + QStringLiteral(" before starting a session that blocks websites."),
          id);
    case Kind::denied:
      sentence = PlatformWording::adapt(QStringLiteral("Turn on Kelvo for ") + name +
                                        QStringLiteral(" in Privacy & Security \u203a Automation."));
      break;
    case Kind::unknown:
      sentence = PlatformWording::adapt(QStringLiteral("Review Browser Automation access for ") + name +
                                        QStringLiteral(" before starting this session."));
      break;
  }
  // Nothing the user does in the browser helps while the extension cannot reach Kelvo: say why.
  if (runtimeFolderProblem)
    sentence += QLatin1Char(' ') + BrowserExtensionGuide::runtimeFolderSentence(*runtimeFolderProblem);
  // The refusal field keeps its default, extensionOff; an answer with another reason has to set it
  // afterwards.
  return Readiness::unavailable(name, sentence, id);
}

std::optional<RuntimeFolderProblem> WebsiteBlocker::runtimeFolderProblem() const {
  // An injected function has the last word, even when it reports no problem; the live check runs
  // only when none was set.
  return collaborators_.runtimeFolderProblem ? collaborators_.runtimeFolderProblem()
                                             : BrowserExtensionGuide::liveRuntimeFolderProblem();
}

// The order of the checks decides the answer: nothing to block, an unreadable tab window, a
// snapshot not loaded yet, the browser in front, then a grant in any browser. The first that
// applies returns.
Readiness WebsiteBlocker::startReadiness(const QSet<QString>& domains, bool refusedBrowserInFrontMayProceed) {
  // Tested after normalizing, so a set whose entries all drop out counts as empty and no browser
  // has to be permitted.
  if (normalized(domains).isEmpty()) return Readiness::ready();

  // Kept in a local for the whole call, because the pointers below point into its lists.
  const BrowserPermissionSnapshotState snapshot = automation_.sessionPermissionSnapshot();
  const std::optional<QString> front = frontmostApplication().bundleID;

  const UnsupportedWebsiteBrowser* unsupportedInFront = nullptr;
  const BrowserPermissionSnapshot* supportedInFront = nullptr;
  if (front) {
    for (const UnsupportedWebsiteBrowser& browser : snapshot.unsupportedBrowsers)
      if (browser.bundleID == *front) {
        unsupportedInFront = &browser;
        break;
      }
    for (const BrowserPermissionSnapshot& entry : snapshot.supportedBrowsers)
      if (entry.browser.bundleID == *front) {
        supportedInFront = &entry;
        break;
      }
  }
  // One grant anywhere is enough: with one browser denied and another granted this is true.
  const bool anyGranted = std::any_of(snapshot.supportedBrowsers.cbegin(), snapshot.supportedBrowsers.cend(), isGranted);

  // A tab window nobody can read is not protected, in front or beside it; a
  // resume goes on, as the session keeps such a browser away itself.
  if (!refusedBrowserInFrontMayProceed)
    for (const BrowserPermissionSnapshot& entry : snapshot.supportedBrowsers)
      if (const auto why = automation_.unseenTabWindow(entry.browser)) return unseenWindowReadiness(entry.browser, *why);
  // A browser refused for such a window says so, not what a refused consent would.
  const auto refusal = [this](const BrowserPermissionSnapshot& entry) {
    if (const auto why = automation_.unseenWindowRefusal(entry.browser)) return unseenWindowReadiness(entry.browser, *why);
    // Only a denied status is looked at for this reason; the other statuses get their own sentence
    // from unavailableReadiness.
    if (entry.status.kind == AutomationPermissionStatus::Kind::denied &&
        automation_.extensionOffUntilDeveloperMode(entry.browser)) {
      Readiness readiness = Readiness::unavailable(
          entry.browser.displayName, BrowserRefusalWording::developerModeMessage(entry.browser.displayName),
          entry.browser.bundleID);
      readiness.refusal = BrowserRefusal::extensionOffUntilDeveloperMode;
      return readiness;
    }
    return unavailableReadiness(entry, runtimeFolderProblem());
  };

  // A supported browser in front that lacks a grant isn't held against the start yet; that check
  // needs a loaded snapshot.
  if (!snapshot.hasLoaded) {
    // Before the first probe only remembered grants count; without one there is nothing to go on yet.
    if (!anyGranted)
      return Readiness::unavailable(genericBrowserName, PlatformWording::adapt(QStringLiteral(
                                                            "Kelvo is still checking Browser Automation access. Try again in a moment.")));
    return unsupportedInFront ? switchBrowserWarning(*unsupportedInFront) : Readiness::ready();
  }

  // The browser in front outweighs grants elsewhere: if it is denied while another is granted, a
  // fresh start is still refused.
  if (supportedInFront && !isGranted(*supportedInFront)) {
    // The allowance needs a grant in some other browser; without one, even a resume gets the
    // refusal.
    if (refusedBrowserInFrontMayProceed && anyGranted) return Readiness::ready();
    const Readiness readiness = refusal(*supportedInFront);
    // The refresh serves a later attempt; this answer is already made from the snapshot read
    // above.
    if (readiness.kind == Readiness::Kind::unavailable) automation_.requestPermissionSnapshotRefresh();
    return readiness;
  }

  // By now the application in front is a granted browser, an unsupported one, or no listed browser
  // at all. Only the unsupported one earns a warning.
  if (anyGranted) return unsupportedInFront ? switchBrowserWarning(*unsupportedInFront) : Readiness::ready();

  // No supported browser is granted from here on, so one of them has to speak for the refusal.
  if (!snapshot.supportedBrowsers.isEmpty()) {
    // The browser refused for a window speaks first: its fix is the one that lets the session go on.
    const BrowserPermissionSnapshot* first = &snapshot.supportedBrowsers.first();
    for (const BrowserPermissionSnapshot& entry : snapshot.supportedBrowsers)
      if (automation_.unseenWindowRefusal(entry.browser)) {
        first = &entry;
        break;
      }
    const Readiness readiness = refusal(*first);
    if (readiness.kind == Readiness::Kind::unavailable) automation_.requestPermissionSnapshotRefresh();
    return readiness;
  }

  // No supported browser is listed at all, so the answer carries the generic name and no browser
  // id; the sentence depends on whether unsupported ones were found.
  automation_.requestPermissionSnapshotRefresh();
  return Readiness::unavailable(
      genericBrowserName,
      snapshot.unsupportedBrowsers.isEmpty()
          ? PlatformWording::adapt(
                QStringLiteral("Install a supported browser and allow Browser Automation before blocking websites."))
          : QStringLiteral("Installed browsers need an extension before Kelvo can block websites."));
}
