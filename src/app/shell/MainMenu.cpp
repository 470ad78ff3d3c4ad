#include "app/shell/MainMenu.h"

#include <QKeyEvent>

QList<MainMenu::Item> MainMenu::items(const QString& displayName) {
  const auto keys = [](const char* text) { return QKeySequence(QString::fromLatin1(text)); };
  return {
      {QStringLiteral("Settings…"), keys("Ctrl+,"), Command::openSettings},
      {QStringLiteral("Hide ") + displayName, keys("Ctrl+H"), Command::hide},
      {QStringLiteral("Quit ") + displayName, keys("Ctrl+Q"), Command::quit},
      {QStringLiteral("Open ") + displayName, keys("Ctrl+O"), Command::openHome},
      {QStringLiteral("Close Window"), keys("Ctrl+W"), Command::closeWindow},
      {QStringLiteral("Focus"), keys("Ctrl+1"), Command::openHome},
      {QStringLiteral("Presets"), keys("Ctrl+2"), Command::openSessions},
      {QStringLiteral("Settings"), keys("Ctrl+3"), Command::openSettings},
      {QStringLiteral("Enter Full Screen"), keys("Ctrl+F"), Command::toggleFullScreen},
      {QStringLiteral("Minimize"), keys("Ctrl+M"), Command::minimize},
      {displayName + QStringLiteral(" Help"), keys("Ctrl+?"), Command::openHelp},
      {QStringLiteral("Support…"), QKeySequence(), Command::openSupport},
  };
}

std::optional<MainMenu::Command> MainMenu::commandFor(const QList<Item>& items, const QKeyEvent& event,
                                                     bool isTyping) {
  const QKeyCombination pressed = event.keyCombination();
  // "?", "," and the digits come with or without Shift depending on the
  // layout; on a letter Shift makes another combination (Ctrl+Shift+F is not Ctrl+F).
  const bool letter = pressed.key() >= Qt::Key_A && pressed.key() <= Qt::Key_Z;
  const QKeyCombination withoutShift(pressed.keyboardModifiers() & ~Qt::ShiftModifier, pressed.key());
  for (const Item& item : items) {
    if (item.keys.isEmpty()) continue;
    if (item.keys[0] != pressed && (letter || item.keys[0] != withoutShift)) continue;
    if (isTyping && item.command != Command::quit && item.command != Command::openHelp) return std::nullopt;
    return item.command;
  }
  return std::nullopt;
}
