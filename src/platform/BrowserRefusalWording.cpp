/*
 * Turns the reason a browser is kept away into text the user can act on, in two shapes. Fragments
 * start in lower case and have no closing stop, so they can follow a row's lead-in; whole
 * sentences stand alone. One switch supplies the fix for nearly all fragments and running-session
 * sentences, while the messages for unseen windows, failing reads and Developer mode spell theirs
 * out. Nothing is stored between calls.
 */
#include "platform/BrowserRefusalWording.h"

#include "platform/PlatformWording.h"

namespace BrowserRefusalWording {

namespace {

// A browser turns an extension loaded from a folder off when it is allowed in
// private windows while Developer mode is off: the fix names the way back.
QString privateFix(const QString& browserName) {
  // The parentheses keep the Developer mode aside apart from the two real choices, allowing the
  // extension or closing the window.
  return QStringLiteral("allow the Kelvo extension in private windows (if ") + browserName +
         QStringLiteral(" then turns it off, turn on Developer mode or restart ") + browserName +
         QStringLiteral(") or close the private window");
}
QString developerModeFix(const QString& browserName) {
  return QStringLiteral("turn on Developer mode on ") + browserName + QStringLiteral("'s extensions page or restart ") +
         browserName;
}
const QString kProfileFix = QStringLiteral("add the Kelvo extension to the other instance or profile");
const QString kUpdateFix = QStringLiteral("update the Kelvo extension: restart the browser");

// The fix in the browser, lower case, to follow "pause to" or "Pause the session to".
QString fix(BrowserRefusal why, const QString& browserName) {
  // Callers put their own words before and after these fragments, so a new one needs lower case,
  // no final stop and a verb that reads well after "pause to" and before ", then resume".
  switch (why) {
    case BrowserRefusal::extensionOff: return QStringLiteral("turn the Kelvo extension back on");
    case BrowserRefusal::extensionOffUntilDeveloperMode: return developerModeFix(browserName);
    case BrowserRefusal::readsFailing:
      return QStringLiteral("turn the Kelvo extension off and on again, or restart ") + browserName;
    case BrowserRefusal::privateWindow: return privateFix(browserName);
    case BrowserRefusal::otherProfile: return kProfileFix;
    case BrowserRefusal::privateOrOtherProfile:
      // Both fixes are joined because the cause is unknown; "it" still refers to the extension
      // named at the start of the private-window fix.
      return privateFix(browserName) + QStringLiteral(", or add it to the other instance or profile");
    case BrowserRefusal::extensionOutdated: return kUpdateFix;
  }
  return {};
}

}  // namespace

// Paired with unseenWindowOf: the four window reasons survive a trip both ways. The other refusals
// do not, since readsFailing and extensionOffUntilDeveloperMode become none there and would come
// back from here as extensionOff.
BrowserRefusal refusalFor(const std::optional<UnseenWindow>& unseen) {
  if (!unseen) return BrowserRefusal::extensionOff;
  switch (*unseen) {
    case UnseenWindow::privateWindow: return BrowserRefusal::privateWindow;
    case UnseenWindow::otherProfile: return BrowserRefusal::otherProfile;
    case UnseenWindow::privateOrOtherProfile: return BrowserRefusal::privateOrOtherProfile;
    case UnseenWindow::extensionOutdated: return BrowserRefusal::extensionOutdated;
  }
  return BrowserRefusal::privateOrOtherProfile;
}

std::optional<UnseenWindow> unseenWindowOf(BrowserRefusal why) {
  switch (why) {
    case BrowserRefusal::privateWindow: return UnseenWindow::privateWindow;
    case BrowserRefusal::otherProfile: return UnseenWindow::otherProfile;
    case BrowserRefusal::privateOrOtherProfile: return UnseenWindow::privateOrOtherProfile;
    case BrowserRefusal::extensionOutdated: return UnseenWindow::extensionOutdated;
    case BrowserRefusal::extensionOff:
    case BrowserRefusal::extensionOffUntilDeveloperMode:
    case BrowserRefusal::readsFailing: break;
  }
  return std::nullopt;
}

QString runningFix(BrowserRefusal why, const QString& browserName) {
  // Only extensionOff takes the route below, because its wording goes through the platform's
  // adaptation; the others are used as written.
  if (why != BrowserRefusal::extensionOff) return QStringLiteral("pause to ") + fix(why, browserName);
  // Adapted where it stands in the sentence, so it keeps its lower case.
  const QString sentence = PlatformWording::adapt(QStringLiteral("is blocked \u00b7 turn on Automation for Kelvo"));
  // Keeps what follows the middle dot and its space. In the unadapted sentence the dot is at index
  // 11, so the cut starts at 13 and leaves "turn on Automation for Kelvo". The adapted sentence
  // must keep the dot: without it indexOf gives -1 and the cut starts at 1, losing just the first
  // letter.
  return sentence.mid(sentence.indexOf(u'\u00b7') + 2);
}

QString pausedFix(BrowserRefusal why, const QString& browserName) {
  return fix(why, browserName) + QStringLiteral(", then resume");
}

QString blockedInSession(const QString& browserName, BrowserRefusal why) {
  const QString lead = browserName + QStringLiteral(" is blocked in this focus session because ");
  switch (why) {
    case BrowserRefusal::extensionOff:
      // Worded here rather than through fix(), because the clause before has already named the
      // extension and "it" is enough.
      return lead + QStringLiteral("the Kelvo extension is off. Pause the session to turn it back on, then resume.");
    case BrowserRefusal::extensionOffUntilDeveloperMode:
      return lead + browserName + QStringLiteral(" turned the Kelvo extension off when it was allowed in private "
                                                 "windows. Pause the session to ") +
             fix(why, browserName) + QStringLiteral(", then resume.");
    case BrowserRefusal::readsFailing:
      return lead + QStringLiteral("Kelvo can't read its tabs. Pause the session to ") + fix(why, browserName) +
             QStringLiteral(", then resume.");
    case BrowserRefusal::extensionOutdated:
      return lead + QStringLiteral("its Kelvo extension is out of date. Pause the session to ") + fix(why, browserName) +
             QStringLiteral(", then resume.");
    case BrowserRefusal::privateWindow:
    case BrowserRefusal::otherProfile:
    case BrowserRefusal::privateOrOtherProfile: break;
  }
  // The three window reasons share this sentence and differ only in the fix, so otherProfile ends
  // with "Pause the session to add the Kelvo extension to the other instance or profile, then
  // resume."
  return lead + QStringLiteral("Kelvo can't see one of its windows. Pause the session to ") + fix(why, browserName) +
         QStringLiteral(", then resume.");
}

QString unseenWindowMessage(const QString& name, UnseenWindow why) {
  // Answered before the lead is built, since the cause is the extension's version and not one
  // particular window.
  if (why == UnseenWindow::extensionOutdated)
    return QStringLiteral("The Kelvo extension in ") + name +
           QStringLiteral(" is out of date, so Kelvo can't see its windows. Update the Kelvo extension: restart the browser.");
  const QString lead = QStringLiteral("Kelvo can't see a ") + name + QStringLiteral(" window on screen. ");
  // What the browser asks after "Allow in Incognito" for an extension loaded from a folder.
  const QString afterAllowing = QStringLiteral(" If ") + name +
                                QStringLiteral(" then turns the extension off, turn on Developer mode there or restart ") +
                                name + QStringLiteral(".");
  switch (why) {
    case UnseenWindow::otherProfile:
      return lead + QStringLiteral("Add the Kelvo extension to the other instance or profile it belongs to.");
    case UnseenWindow::privateWindow:
      return lead + QStringLiteral("It's a private window: allow the Kelvo extension in private windows on ") + name +
             QStringLiteral("'s extensions page, or close the private window.") + afterAllowing;
    case UnseenWindow::privateOrOtherProfile:
    case UnseenWindow::extensionOutdated: break;
  }
  // The cause is not known here, so each fix is put behind its own "if".
  return lead + QStringLiteral("If it's a private window, allow the Kelvo extension in private windows on ") + name +
         QStringLiteral("'s extensions page, or close the private window.") + afterAllowing +
         QStringLiteral(" If it belongs to another instance or profile, add the Kelvo extension there.");
}

QString readsFailingMessage(const QString& name) {
  return QStringLiteral("Kelvo can't read the tabs of ") + name +
         QStringLiteral(". Turn the Kelvo extension off and on again on its extensions page, or restart ") + name +
         QStringLiteral(".");
}

QString developerModeMessage(const QString& name) {
  return name + QStringLiteral(" turned the Kelvo extension off when it was allowed in private windows. Turn on "
                               "Developer mode on ") +
         name + QStringLiteral("'s extensions page, or restart ") + name + QStringLiteral(".");
}

}  // namespace BrowserRefusalWording
