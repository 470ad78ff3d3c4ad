#include "platform/PlatformWording.h"

namespace PlatformWording {

namespace {

bool opensSentence(const QString& text, qsizetype at) {
  qsizetype i = at;
  while (i > 0 && text.at(i - 1).isSpace()) --i;
  if (i == 0) return true;
  const QChar before = text.at(i - 1);
  return i < at && (before == u'.' || before == u'!' || before == u'?');
}

// Whole words only: a name such as "Macaw" keeps its letters.
bool isWholeWord(const QString& text, qsizetype at, qsizetype length) {
  const auto word = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
  if (at > 0 && word(text.at(at)) && word(text.at(at - 1))) return false;
  const qsizetype end = at + length;
  return !(end < text.size() && word(text.at(end - 1)) && word(text.at(end)));
}

}  // namespace

const QList<Term>& table() {
  static const QList<Term> terms{
      // No Linux desktop has a setting that lets one program control another's
      // windows: on X11 the window manager allows it or not.
      {QStringLiteral("macOS didn't let Kelvo switch apps. Check that Accessibility is on for Kelvo in System "
                      "Settings, or switch to an allowed app."),
       QStringLiteral("The window manager didn't let Kelvo switch apps. Switch to an allowed app yourself.")},
      {QStringLiteral("Kelvo lost Accessibility permission. Turn it on for Kelvo in System Settings, then resume."),
       QStringLiteral("The window manager stopped letting Kelvo hide and switch apps. Resume once it allows it "
                      "again.")},
      // Browsers that exist here: the Chromium family, driven through our extension.
      {QStringLiteral("Safari, Chrome, Edge, Arc, Dia, ChatGPT Atlas, Brave, Vivaldi, Opera, or Comet"),
       QStringLiteral("Chromium, Chrome, Brave, Edge, Vivaldi, or Opera")},
      {QStringLiteral("Safari and installed Chromium browsers"), QStringLiteral("installed Chromium browsers")},
      {QStringLiteral("in Safari and Chrome"), QStringLiteral("in Chrome and Chromium")},
      {QStringLiteral("macOS Automation permission"), QStringLiteral("the Kelvo extension in each browser")},
      // The status item sits in the panel's tray; its sound list is in the tray's menu.
      {QStringLiteral("Selected in menu bar"), QStringLiteral("Selected in the tray menu")},
      {QStringLiteral("appear in the menu bar"), QStringLiteral("appear in the tray menu")},
      {QStringLiteral("the menu bar timer"), QStringLiteral("the tray timer")},
      {QStringLiteral("menu bar"), QStringLiteral("system tray")},
      // Modifier keys by their names on a PC keyboard.
      {QStringLiteral("Command, Control, or Option"), QStringLiteral("Ctrl, Super, or Alt")},
      // Browsers are reached through Kelvo's own extension here: their "Automation" is that extension, added
      // to the browser and connected, and a browser that refuses it is one running with the extension off.
      // Its switch is inside the browser the session hides, so the way to it is a pause.
      {QStringLiteral("turn on Automation for Kelvo"), QStringLiteral("pause to turn the Kelvo extension back on")},
      {QStringLiteral("Kelvo checks again when you leave System Settings."),
       QStringLiteral("Pause the session to do it, then resume.")},
      {QStringLiteral("Turn on Kelvo for "), QStringLiteral("Turn the Kelvo extension back on in ")},
      {QStringLiteral(" in Privacy & Security \u203a Automation to keep blocking websites"),
       QStringLiteral(" to keep blocking websites")},
      {QStringLiteral(" in Privacy & Security \u203a Automation."), QStringLiteral(", on its extensions page.")},
      // The running session's button opens Kelvo's own browser rows, which say what to do in each browser.
      {QStringLiteral("Open Privacy & Security \u203a Automation"), QStringLiteral("Open the browser rows in Kelvo Settings")},
      {QStringLiteral("Allow Browser Automation for "), QStringLiteral("Add and connect the Kelvo extension in ")},
      {QStringLiteral("allow Browser Automation"), QStringLiteral("let the Kelvo extension connect")},
      {QStringLiteral("Review Browser Automation access for "),
       QStringLiteral("Check that the Kelvo extension is connected in ")},
      {QStringLiteral("checking Browser Automation access"), QStringLiteral("checking the Kelvo extension in your browsers")},
      {QStringLiteral("Automation is needed only in browsers"),
       QStringLiteral("The Kelvo extension is needed only in browsers")},
      {QStringLiteral("local app and Automation status"), QStringLiteral("local apps and browser extensions")},
      {QStringLiteral("Browser Automation"), QStringLiteral("Browser extension")},
      {QStringLiteral("in Privacy & Security \u203a Automation"), QStringLiteral("on its extensions page")},
      // Linux has no one place for these; the desktop's own settings are the nearest.
      {QStringLiteral("System Settings > Privacy & Security > Automation"), QStringLiteral("your desktop's settings")},
      {QStringLiteral("Privacy & Security \u203a Automation"), QStringLiteral("your desktop's settings")},
      {QStringLiteral("Login Items in System Settings"), QStringLiteral("Startup Applications in your desktop's settings")},
      {QStringLiteral("System Settings"), QStringLiteral("your desktop's settings")},
      {QStringLiteral("Kelvo and macOS versions"), QStringLiteral("Kelvo and system versions")},
      {QStringLiteral("app and macOS versions"), QStringLiteral("app and system versions")},
      {QStringLiteral("app and macOS version"), QStringLiteral("app and system version")},
      {QStringLiteral("the macOS "), QStringLiteral("your desktop's ")},
      {QStringLiteral("macOS"), QStringLiteral("your desktop")},
      {QStringLiteral("this Mac"), QStringLiteral("this computer")},
  };
  return terms;
}

QString adapt(const QString& text) {
  QString out = text;
  for (const Term& term : table()) {
    qsizetype from = 0;
    while ((from = out.indexOf(term.mac, from)) >= 0) {
      if (!isWholeWord(out, from, term.mac.size())) {
        from += term.mac.size();
        continue;
      }
      QString replacement = term.here;
      if (!replacement.isEmpty() && opensSentence(out, from)) replacement[0] = replacement.at(0).toUpper();
      out.replace(from, term.mac.size(), replacement);
      from += replacement.size();
    }
  }
  return out;
}

QString operatingSystemName() { return QStringLiteral("Linux"); }

QString orList(const QStringList& names) {
  if (names.size() <= 1) return names.value(0);
  if (names.size() == 2) return names.at(0) + QStringLiteral(" or ") + names.at(1);
  return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(", or ") + names.last();
}

}  // namespace PlatformWording
