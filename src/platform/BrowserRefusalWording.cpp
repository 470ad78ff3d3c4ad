#include "platform/BrowserRefusalWording.h"

#include "platform/PlatformWording.h"

namespace BrowserRefusalWording {

namespace {

// The fix for a window the extension cannot see; none for an extension that is off.
std::optional<QString> windowFix(const std::optional<UnseenWindow>& why) {
  if (!why) return std::nullopt;
  if (*why == UnseenWindow::otherProfile) return QStringLiteral("add the Kelvo extension to that window's profile");
  return QStringLiteral("allow the Kelvo extension in private windows or close the private window");
}

}  // namespace

QString runningFix(const std::optional<UnseenWindow>& why) {
  if (const auto fix = windowFix(why)) return QStringLiteral("pause to ") + *fix;
  // Adapted where it stands in the sentence, so it keeps its lower case.
  const QString sentence = PlatformWording::adapt(QStringLiteral("is blocked \u00b7 turn on Automation for Kelvo"));
  return sentence.mid(sentence.indexOf(u'\u00b7') + 2);
}

QString pausedFix(const std::optional<UnseenWindow>& why) {
  return windowFix(why).value_or(QStringLiteral("turn the Kelvo extension back on")) + QStringLiteral(", then resume");
}

QString blockedInSession(const QString& browserName, const std::optional<UnseenWindow>& why) {
  if (const auto fix = windowFix(why))
    return browserName + QStringLiteral(" is blocked in this focus session because Kelvo can't see one of its "
                                        "windows. Pause the session to ") +
           *fix + QStringLiteral(", then resume.");
  return browserName +
         QStringLiteral(" is blocked in this focus session because the Kelvo extension is off. Pause the session to "
                        "turn it back on, then resume.");
}

}  // namespace BrowserRefusalWording
