#pragma once
// The keyboard layer shared by the main window's screens and dialogs: eight key
// chords become navigation commands for whichever owner is active. One event
// filter per window (SessionKeyboardWindowFilter) offers each key to the monitors
// attached to that window; a monitor hands it to its owner and swallows it when
// the owner reports it handled. Depends on nothing but Qt, so any screen can use it.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QKeyEvent;
#include <QWindow>

namespace SessionKeyboardNavigationCommand {
Q_NAMESPACE
QML_ELEMENT
enum Value { MoveUp, MoveDown, ToggleSelection, FocusNext, FocusPrevious, SubmitFocusedItem, Apply, Cancel };
Q_ENUM_NS(Value)
}  // namespace SessionKeyboardNavigationCommand
using KeyboardCommand = SessionKeyboardNavigationCommand::Value;

// The chord table. Only shift, control, alt and meta count: keypad and other
// flags never matter, so the keypad's Enter and the arrows match as they come.
std::optional<KeyboardCommand> keyboardCommandForChord(int key, Qt::KeyboardModifiers modifiers);
inline std::optional<KeyboardCommand> keyboardCommandFor(const QKeyEvent& event);

// Everything the gate looks at for one key, so that its decision is a pure function.
struct KeyboardGateInput {
  bool monitorExists = true;
  bool isActive = true;
  bool inWindow = true;
  bool eventWindowIsMonitoredKeyWindow = true;
  bool focusHasPreeditText = false;
  bool focusIsTextEntry = false;
  bool hasHandler = true;
};
// Whether the owner is offered the command at all.
bool keyboardGateOffers(KeyboardCommand command, const KeyboardGateInput& input);

// What a text field with the keyboard focus tells the gate about itself.
struct KeyboardFocusTextState {
  bool isTextEntry = false;
  bool hasPreeditText = false;
};
KeyboardFocusTextState keyboardFocusTextState(const QWindow* window);

// Handed to QML owners: set `accepted` to swallow the key.
class SessionKeyboardCommandEvent : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("delivered by SessionKeyboardNavigationMonitor")
  Q_PROPERTY(SessionKeyboardNavigationCommand::Value command READ command CONSTANT)
  Q_PROPERTY(bool accepted READ accepted WRITE setAccepted)
 public:
  explicit SessionKeyboardCommandEvent(KeyboardCommand command) : command_(command) {}
  KeyboardCommand command() const { return command_; }
  bool accepted() const { return accepted_; }
  void setAccepted(bool accepted) { accepted_ = accepted; }

 private:
  KeyboardCommand command_;
  bool accepted_ = false;
};

class SessionKeyboardWindowFilter;

// One owner's attachment to the keyboard layer. In QML it is an invisible item
// placed inside the owner's view (`SessionKeyboardNavigationMonitor { active: …;
// onCommandIssued: (event) => … }`); C++ owners set `onCommand` instead. It
// attaches to its window's filter only while active and in a window.
class SessionKeyboardNavigationMonitor : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
  Q_PROPERTY(bool monitoring READ isMonitoring NOTIFY monitoringChanged)
 public:
  using Handler = std::function<bool(KeyboardCommand)>;
  explicit SessionKeyboardNavigationMonitor(QQuickItem* parent = nullptr);
  ~SessionKeyboardNavigationMonitor() override;

  bool isActive() const { return active_; }
  void setActive(bool active);
  bool isMonitoring() const { return monitoredWindow_ != nullptr; }
  QWindow* monitoredWindow() const { return monitoredWindow_; }
  void setOnCommand(Handler handler) { onCommand_ = std::move(handler); }

  // Asks the owner about one command: C++ handler first, else the QML signal.
  bool offer(KeyboardCommand command);
  bool hasHandler() const;

 signals:
  void activeChanged();
  void monitoringChanged();
  void commandIssued(SessionKeyboardCommandEvent* event);

 protected:
  void itemChange(ItemChange change, const ItemChangeData& data) override;

 private:
  void synchronize();
  void detach();

  bool active_ = false;
  Handler onCommand_;
  QPointer<QWindow> monitoredWindow_;
};

// The one key filter of a window. Created on first use, a child of the window.
class SessionKeyboardWindowFilter : public QObject {
  Q_OBJECT
 public:
  static SessionKeyboardWindowFilter* forWindow(QWindow* window);
  static int installedCount(QWindow* window);  // for tests: filters on this window

  void attach(SessionKeyboardNavigationMonitor* monitor);
  void detach(SessionKeyboardNavigationMonitor* monitor);
  int monitorCount() const { return int(monitors_.size()); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit SessionKeyboardWindowFilter(QWindow* window);
  QWindow* window_;
  QList<QPointer<SessionKeyboardNavigationMonitor>> monitors_;
};

#include <QKeyEvent>
inline std::optional<KeyboardCommand> keyboardCommandFor(const QKeyEvent& event) {
  return keyboardCommandForChord(event.key(), event.modifiers());
}
