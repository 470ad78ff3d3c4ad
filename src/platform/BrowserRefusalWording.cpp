#include "platform/BrowserRefusalWording.h"

#include "platform/PlatformWording.h"

namespace BrowserRefusalWording {

namespace {

const QString kPrivateFix = QStringLiteral("allow the Kelvo extension in private windows or close the private window");
const QString kProfileFix = QStringLiteral("add the Kelvo extension to that window's profile");
const QString kUpdateFix = QStringLiteral("update the Kelvo extension: restart the browser");

// The fix in the browser, lower case, to follow "pause to" or "Pause the session to".
QString fix(BrowserRefusal why, const QString& browserName) {
  switch (why) {
    case BrowserRefusal::extensionOff: return QStringLiteral("turn the Kelvo extension back on");
    case BrowserRefusal::readsFailing:
      return QStringLiteral("turn the Kelvo extension off and on again, or restart ") + browserName;
    case BrowserRefusal::privateWindow: return kPrivateFix;
    case BrowserRefusal::otherProfile: return kProfileFix;
    case BrowserRefusal::privateOrOtherProfile:
      return kPrivateFix + QStringLiteral(", or add it to that window's profile");
    case BrowserRefusal::extensionOutdated: return kUpdateFix;
  }
  return {};
}

}  // namespace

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
    case BrowserRefusal::readsFailing: break;
  }
  return std::nullopt;
}

QString runningFix(BrowserRefusal why, const QString& browserName) {
  if (why != BrowserRefusal::extensionOff) return QStringLiteral("pause to ") + fix(why, browserName);
  // Adapted where it stands in the sentence, so it keeps its lower case.
  const QString sentence = PlatformWording::adapt(QStringLiteral("is blocked \u00b7 turn on Automation for Kelvo"));
  return sentence.mid(sentence.indexOf(u'\u00b7') + 2);
}

QString pausedFix(BrowserRefusal why, const QString& browserName) {
  return fix(why, browserName) + QStringLiteral(", then resume");
}

QString blockedInSession(const QString& browserName, BrowserRefusal why) {
  const QString lead = browserName + QStringLiteral(" is blocked in this focus session because ");
  switch (why) {
    case BrowserRefusal::extensionOff:
      return lead + QStringLiteral("the Kelvo extension is off. Pause the session to turn it back on, then resume.");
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
  return lead + QStringLiteral("Kelvo can't see one of its windows. Pause the session to ") + fix(why, browserName) +
         QStringLiteral(", then resume.");
}

QString unseenWindowMessage(const QString& name, UnseenWindow why) {
  if (why == UnseenWindow::extensionOutdated)
    return QStringLiteral("The Kelvo extension in ") + name +
           QStringLiteral(" is out of date, so Kelvo can't see its windows. Update the Kelvo extension: restart the browser.");
  const QString lead = QStringLiteral("Kelvo can't see a ") + name + QStringLiteral(" window on screen. ");
  switch (why) {
    case UnseenWindow::otherProfile:
      return lead + QStringLiteral("Add the Kelvo extension to that window's profile.");
    case UnseenWindow::privateWindow:
      return lead + QStringLiteral("It's a private window: allow the Kelvo extension in private windows on ") + name +
             QStringLiteral("'s extensions page, or close the private window.");
    case UnseenWindow::privateOrOtherProfile:
    case UnseenWindow::extensionOutdated: break;
  }
  return lead + QStringLiteral("If it's a private window, allow the Kelvo extension in private windows on ") + name +
         QStringLiteral("'s extensions page, or close the private window. If it belongs to another profile, add the "
                        "Kelvo extension there.");
}

QString readsFailingMessage(const QString& name) {
  return QStringLiteral("Kelvo can't read the tabs of ") + name +
         QStringLiteral(". Turn the Kelvo extension off and on again on its extensions page, or restart ") + name +
         QStringLiteral(".");
}

}  // namespace BrowserRefusalWording
