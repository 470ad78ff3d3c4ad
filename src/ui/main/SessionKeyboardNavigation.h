#pragma once
// The program's one keyboard-command table and the keyboard layer of its
// screens: while its owner says it is active and its window is the active one,
// eight key chords become commands for the owner, and a key the owner handled
// goes no further; a focused item that claims Tab for itself keeps it. Sheets and pickers that take keys themselves ask
// `commandFor` too, so every screen reads a chord the same way.
//
// In QML: SessionKeyboardNavigationMonitor { isActive: ...; handler: function(command) { return handled } }
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QKeyEvent;
#include <QQuickWindow>

namespace SessionKeyboardNavigationCommand {
Q_NAMESPACE
QML_ELEMENT
enum Command { moveUp, moveDown, toggleSelection, focusNext, focusPrevious, submitFocusedItem, apply, cancel };
Q_ENUM_NS(Command)
}  // namespace SessionKeyboardNavigationCommand

namespace SessionKeyboardNavigation {
using Command = SessionKeyboardNavigationCommand::Command;
// The chord table. Only Shift, Control, Alt and Meta count; Control plays the
// Mac's Command. Keypad, Caps Lock and the like never matter.
std::optional<Command> commandFor(int key, Qt::KeyboardModifiers modifiers);

// What the focused item of the window says about typing.
struct TextFocus {
  bool isTextEntry = false;       // a field or text area holds the keyboard
  bool hasMarkedText = false;     // an input method is composing
};
TextFocus textFocusOf(QQuickItem* item);

// Whether a command reaches the owner, given the text focus.
bool isDeliverable(Command command, const TextFocus& focus);
}  // namespace SessionKeyboardNavigation

class SessionKeyboardNavigationMonitor : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isActive READ isActive WRITE setActive NOTIFY isActiveChanged)
  // A function taking the command and answering whether it was handled.
  Q_PROPERTY(QJSValue handler READ onCommandFunction WRITE setOnCommandFunction NOTIFY handlerChanged)
  Q_PROPERTY(bool isMonitoring READ isMonitoring NOTIFY isMonitoringChanged)

 public:
  explicit SessionKeyboardNavigationMonitor(QQuickItem* parent = nullptr);
  ~SessionKeyboardNavigationMonitor() override;

  bool isActive() const { return isActive_; }
  void setActive(bool active);
  QJSValue onCommandFunction() const { return onCommandJs_; }
  void setOnCommandFunction(const QJSValue& function);
  // For C++ owners; takes the place of a QML function.
  std::function<bool(SessionKeyboardNavigation::Command)> onCommand;
  bool isMonitoring() const { return monitoredWindow_ != nullptr; }

 signals:
  void isActiveChanged();
  void handlerChanged();
  void isMonitoringChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& data) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void synchronizeMonitor();
  void removeKeyboardMonitor();
  bool handle(QKeyEvent* event);

  bool isActive_ = false;
  QJSValue onCommandJs_;
  QPointer<QQuickWindow> monitoredWindow_;
};
