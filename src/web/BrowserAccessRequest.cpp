/*
 * Decides, without keeping any state, what follows from asking for access to a browser and what
 * that browser's row then shows. A permission status becomes an outcome, and the outcome gives
 * both the next request state and the new denial count. rowState merges status, request state and
 * count into one row state, which rowMessage and rowGuide turn into text and controls. The outcome
 * has to be worked out from the count as it stood before this request, because outcome() adds the
 * current refusal itself.
 */
#include "web/BrowserAccessRequest.h"

#include "platform/BrowserRefusalWording.h"
#include "platform/PlatformWording.h"

using Status = AutomationPermissionStatus::Kind;

QString BrowserAutomationRequestState::toString() const {
  // Indexed by the numeric value of kind, so the names must stand in the enumeration's order, and
  // a new kind needs its name at the same position.
  static const char* names[] = {"failed", "idle", "requesting", "granted", "denied", "blocked", "unavailable"};
  const QString name = QString::fromLatin1(names[int(kind)]);
  return kind == Kind::failed ? name + QStringLiteral("(%1)").arg(code) : name;
}

QString AutomationGrantOutcome::toString() const {
  // The same order rule applies here. Only a failure carries its code into the text, as in
  // failed(-1712).
  static const char* names[] = {"failed", "granted", "denied", "blocked", "browserUnavailable", "alreadyRunning"};
  const QString name = QString::fromLatin1(names[int(kind)]);
  return kind == Kind::failed ? name + QStringLiteral("(%1)").arg(code) : name;
}

bool BrowserAccessRequest::countsAsDenial(const AutomationPermissionStatus& status) {
  // Dismissing the dialog leaves the browser undecided; that is a refusal too.
  return status.kind == Status::denied || status.kind == Status::notDetermined;
}

AutomationGrantOutcome BrowserAccessRequest::outcome(const AutomationPermissionStatus& status,
                                                     qint64 storedDenialCount) {
  switch (status.kind) {
    case Status::granted:
      return AutomationGrantOutcome::granted();
    case Status::notRunning:
    case Status::notInstalled:
      return AutomationGrantOutcome::browserUnavailable();
    case Status::denied:
    case Status::notDetermined:
      // The stored count does not yet include this refusal, hence the + 1. If the limit were 2, a
      // stored 0 would give 1 < 2 and denied, while a stored 1 would give 2 and blocked.
      return storedDenialCount + 1 < kDenialLimit ? AutomationGrantOutcome::denied()
                                                  : AutomationGrantOutcome::blocked();
    // An unrecognised code is passed on as a failure, so a check that timed out ends as
    // failed(-1712) and not as a refusal.
    case Status::unknown:
      break;
  }
  return AutomationGrantOutcome::failed(status.code);
}

BrowserAutomationRequestState BrowserAccessRequest::requestState(const AutomationGrantOutcome& outcome,
                                                                 const BrowserAutomationRequestState& previous) {
  using Kind = AutomationGrantOutcome::Kind;
  switch (outcome.kind) {
    case Kind::granted:
      return BrowserAutomationRequestState::granted();
    case Kind::denied:
      return BrowserAutomationRequestState::denied();
    case Kind::blocked:
      return BrowserAutomationRequestState::blocked();
    case Kind::browserUnavailable:
      return BrowserAutomationRequestState::unavailable();
    case Kind::failed:
      return BrowserAutomationRequestState::failed(outcome.code);
    // This outcome says nothing new about the browser, so the row keeps the state it had before.
    case Kind::alreadyRunning:
      break;
  }
  return previous;
}

qint64 BrowserAccessRequest::denialCountAfter(const AutomationGrantOutcome& outcome, bool countsAsDenial,
                                              qint64 storedDenialCount) {
  using Kind = AutomationGrantOutcome::Kind;
  switch (outcome.kind) {
    case Kind::granted:
      // A grant clears the history, so later refusals count from zero again.
      return 0;
    case Kind::denied:
    case Kind::blocked:
      // outcome() compared this same sum with the limit, so a blocked outcome stores a count that
      // has reached it, and rowState then shows instructions from the count alone.
      return storedDenialCount + 1;
    case Kind::failed:
      // A failure raises the count only when the caller judged the underlying status to be a
      // refusal; a mere timeout leaves it alone.
      return countsAsDenial ? storedDenialCount + 1 : storedDenialCount;
    // Here the user has refused nothing, so the count stays as it is.
    case Kind::browserUnavailable:
    case Kind::alreadyRunning:
      break;
  }
  return storedDenialCount;
}

BrowserAccessRowState BrowserAccessRequest::rowState(const AutomationPermissionStatus& status,
                                                     const BrowserAutomationRequestState& requestState,
                                                     qint64 denialCount) {
  using Request = BrowserAutomationRequestState::Kind;
  // The order of these tests is the rule: the first match wins. A running request shows as working
  // even if the status already reads granted.
  if (requestState.kind == Request::requesting) return BrowserAccessRowState::working;
  // Either source is enough, and it is tested before the denial count, so a browser that now has
  // access shows as allowed however often it was refused before.
  if (status.kind == Status::granted || requestState.kind == Request::granted) return BrowserAccessRowState::allowed;
  if (status.kind == Status::notInstalled) return BrowserAccessRowState::unavailable;
  if (requestState.kind == Request::unavailable) return BrowserAccessRowState::unavailable;
  if (requestState.kind == Request::blocked) return BrowserAccessRowState::instructions;
  // Looks at the count without regard to the request state, so a browser refused often enough
  // earlier shows instructions while idle. Standing before the retry test, it also turns a failed
  // request at the limit into instructions.
  if (denialCount >= kDenialLimit) return BrowserAccessRowState::instructions;
  // An unknown status, such as a timed-out check, offers another try just as a refusal below the
  // limit does.
  if (requestState.kind == Request::failed || status.kind == Status::denied || status.kind == Status::unknown ||
      requestState.kind == Request::denied)
    return BrowserAccessRowState::retry;
  // What remains is an idle request with a status of notDetermined or notRunning.
  return BrowserAccessRowState::allow;
}

namespace {

QString extensionsPage(const QString& browserName) {
  return browserName + QStringLiteral("'s extensions page (") +
         QLatin1String(BrowserExtensionGuide::kExtensionsPageAddress) + QStringLiteral(" in its address bar)");
}

// The one thing the user does next in the browser to add the extension, or to
// turn it back on where it connected before.
QString nextStep(const QString& browserName, const BrowserExtensionGuidance& guidance) {
  // The cases run from the most specific to the most general. An extension held off until
  // Developer mode is on may also have connected before, and the plain advice to turn it back on
  // would then leave out the Developer mode step.
  if (guidance.offUntilDeveloperMode)
    return QStringLiteral("Turn on Developer mode on ") + extensionsPage(browserName) + QStringLiteral(", or restart ") +
           browserName + QStringLiteral(". This row turns to Allowed when the extension connects.");
  if (guidance.connectedBefore)
    return QStringLiteral("Open ") + extensionsPage(browserName) +
           QStringLiteral(" and turn Kelvo back on. This row turns to Allowed when the extension connects.");
  // The package supplies the extension here, so the user restarts the browser instead of loading a
  // folder by hand.
  if (guidance.offeredByPackage)
    return QStringLiteral("Restart ") + browserName +
           QStringLiteral(" (quit it and open it again) and accept the Kelvo extension if it asks. This row turns to "
                          "Allowed when the extension connects.");
  // The folder below is the one rowGuide puts in extensionFolder from the same unpackedFolder.
  // When that is empty the text describes the folder instead of pointing at nothing.
  return QStringLiteral("Open ") + extensionsPage(browserName) +
         QStringLiteral(", turn on Developer mode, choose Load unpacked and pick ") +
         (guidance.unpackedFolder.isEmpty() ? QStringLiteral("Kelvo's browser-extension folder.")
                                            : QStringLiteral("the folder below."));
}

// As written; rowMessage() adapts the platform words. Browsers are reached
// through Kelvo's extension here: asking for access means adding it, and the
// wait is for the extension to connect from that browser.
QString writtenRowMessage(BrowserAccessRowState state, const QString& browserName,
                          const BrowserExtensionGuidance& guidance) {
  // A problem with the runtime folder replaces the usual advice, since adding the extension is not
  // the step to take then. Allowed rows already work, and unavailable rows have their own message
  // about opening the browser.
  if (guidance.runtimeFolderProblem && state != BrowserAccessRowState::allowed &&
      state != BrowserAccessRowState::unavailable)
    return BrowserExtensionGuide::runtimeFolderSentence(*guidance.runtimeFolderProblem);
  switch (state) {
    case BrowserAccessRowState::allow:
      if (guidance.offeredByPackage)
        return QStringLiteral("Kelvo opens ") + browserName +
               QStringLiteral(", which adds the Kelvo extension installed with Kelvo. Accept it if ") + browserName +
               QStringLiteral(" asks.");
      return QStringLiteral("Kelvo opens ") + browserName +
             QStringLiteral(". Add the Kelvo extension there to block websites in it.");
    case BrowserAccessRowState::working:
      return QStringLiteral("Waiting for the Kelvo extension in ") + browserName + QStringLiteral(". ") +
             nextStep(browserName, guidance);
    case BrowserAccessRowState::allowed:
      return QStringLiteral("Website blocking can read and redirect this browser's active tab.");
    case BrowserAccessRowState::retry:
    case BrowserAccessRowState::instructions:
      // Tests the same conditions in the same order as nextStep, so the reason given first and the
      // step that follows describe the same situation.
      if (guidance.offUntilDeveloperMode)
        return browserName + QStringLiteral(" turned the Kelvo extension off when it was allowed in private windows. ") +
               nextStep(browserName, guidance);
      if (guidance.connectedBefore)
        return QStringLiteral("The Kelvo extension is off in ") + browserName + QStringLiteral(". ") +
               nextStep(browserName, guidance);
      // Retry and instructions differ only here, in the opening sentence; the next step is the
      // same for both.
      if (state == BrowserAccessRowState::retry)
        return QStringLiteral("The Kelvo extension did not connect from ") + browserName + QStringLiteral(". ") +
               nextStep(browserName, guidance);
      return QStringLiteral("Add the Kelvo extension to ") + browserName + QStringLiteral(". ") +
             nextStep(browserName, guidance);
    case BrowserAccessRowState::unavailable:
      return QStringLiteral("Kelvo could not open ") + browserName + QStringLiteral(". Open it yourself, then try again.");
  }
  return {};
}
}  // namespace

QString BrowserAccessRequest::rowMessage(BrowserAccessRowState state, const QString& browserName,
                                         const BrowserExtensionGuidance& guidance) {
  // The adaptation runs over the finished sentence, so the inserted browser name passes through it
  // too.
  return PlatformWording::adapt(writtenRowMessage(state, browserName, guidance));
}

BrowserAccessRowGuide BrowserAccessRequest::rowGuide(BrowserAccessRowState state, const QString& browserName,
                                                     const BrowserExtensionGuidance& guidance) {
  BrowserAccessRowGuide guide;
  guide.message = rowMessage(state, browserName, guidance);
  // These are the states in which the user still has something to do in the browser; the others
  // need only the message.
  const bool waiting = state == BrowserAccessRowState::working || state == BrowserAccessRowState::retry ||
                       state == BrowserAccessRowState::instructions;
  // With a runtime folder problem the message no longer speaks of the extensions page or the
  // folder, so neither is offered.
  if (!waiting || guidance.runtimeFolderProblem) return guide;
  // Turning the extension back on happens on the extensions page whatever added it.
  if (guidance.connectedBefore) {
    guide.opensExtensionsPage = true;
  } else if (!guidance.offeredByPackage) {
    // Reached only when the extension has not connected before and no package offers it. An
    // offered one that never connected gets neither folder nor page, as its usual step is a
    // restart.
    guide.extensionFolder = guidance.unpackedFolder;
    guide.opensExtensionsPage = true;
  }
  return guide;
}

// Only builds the note. The caller must have put the address on the clipboard for the text to be
// true.
QString BrowserAccessRequest::extensionsPageNote(const QString& browserName) {
  return QStringLiteral("Copied ") + QLatin1String(BrowserExtensionGuide::kExtensionsPageAddress) +
         QStringLiteral(". Paste it into ") + browserName + QStringLiteral("'s address bar and press Enter.");
}

QString BrowserAccessRequest::blockedInSessionMessage(const QString& browserName, BrowserRefusal why) {
  return BrowserRefusalWording::blockedInSession(browserName, why);
}

// Expects a complete sentence, as rowMessage() returns, because a second sentence is simply
// appended after a space.
QString BrowserAccessRequest::pausedToFixMessage(const QString& rowMessage) {
  return rowMessage + QStringLiteral(" Then resume the session.");
}
