#pragma once
// The keys that sheets and pickers handle themselves, as commands. A key with
// any other modifier combination is no command and goes on untouched.
// Command on the keyboards this was made for is Control here.
#include <QObject>
#include <Qt>
#include <optional>

namespace SessionKeyboardNavigation {
Q_NAMESPACE

enum class Command { moveUp, moveDown, toggleSelection, focusNext, focusPrevious, submitFocusedItem, apply, cancel };
Q_ENUM_NS(Command)

inline std::optional<Command> command(int key, Qt::KeyboardModifiers modifiers) {
  const Qt::KeyboardModifiers considered =
      modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const bool alone = considered == Qt::NoModifier;
  switch (key) {
    case Qt::Key_Up: return alone ? std::optional(Command::moveUp) : std::nullopt;
    case Qt::Key_Down: return alone ? std::optional(Command::moveDown) : std::nullopt;
    case Qt::Key_Space: return alone ? std::optional(Command::toggleSelection) : std::nullopt;
    case Qt::Key_Tab: return alone ? std::optional(Command::focusNext) : std::nullopt;
    // Shift-Tab arrives as Backtab, with Shift still held.
    case Qt::Key_Backtab:
      return considered == Qt::ShiftModifier || alone ? std::optional(Command::focusPrevious) : std::nullopt;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (alone) return Command::submitFocusedItem;
      if (considered == Qt::ControlModifier) return Command::apply;
      return std::nullopt;
    case Qt::Key_Escape: return alone ? std::optional(Command::cancel) : std::nullopt;
    default: return std::nullopt;
  }
}

}  // namespace SessionKeyboardNavigation
