#pragma once
// The main menu's commands. Linux desktops show no application menu bar, so
// they are the keyboard shortcuts of the program's windows, with the same keys
// (Ctrl where the menu has Command). Services, Hide Others and Show All have no
// counterpart here; the Edit commands are the text fields' own.
#include <QKeySequence>
#include <QList>
#include <QString>
#include <optional>

class QKeyEvent;

namespace MainMenu {

enum class Command {
  openHome,
  openSessions,
  openSettings,
  openSupport,
  openHelp,
  hide,
  minimize,
  closeWindow,
  toggleFullScreen,
  quit,
};

struct Item {
  QString title;
  QKeySequence keys;  // empty: no shortcut
  Command command;
};

QList<Item> items(const QString& displayName);
// The command a key press stands for, if any. While a text field has the
// keyboard only Quit and Help are taken: the field keeps the Ctrl keys it edits with.
std::optional<Command> commandFor(const QList<Item>& items, const QKeyEvent& event, bool isTyping = false);

}  // namespace MainMenu
