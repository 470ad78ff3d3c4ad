/*
 * Turns a window's key presses into navigation commands and offers them to the monitors attached
 * to that window until one accepts. An active monitor registers with its window's filter and
 * leaves it when it goes inactive, changes window or is destroyed. For a key press, the filter
 * looks up the chord, reads what the focused item says about text entry, and puts both through the
 * gate before a monitor is asked. An unmatched, withheld or unaccepted key continues to the window
 * as usual.
 */
#include "ui/presets/SessionKeyboardNavigation.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QWindow>

std::optional<KeyboardCommand> keyboardCommandForChord(int key, Qt::KeyboardModifiers modifiers) {
  using C = KeyboardCommand;
  Qt::KeyboardModifiers mods =
      modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  // Shift+Tab arrives as Backtab, usually with shift still set.
  if (key == Qt::Key_Backtab) {
    // Both forms of the chord, with or without the shift flag, end as Tab plus shift and so give
    // FocusPrevious. Ctrl+Shift+Tab keeps its control bit and matches nothing.
    key = Qt::Key_Tab;
    mods |= Qt::ShiftModifier;
  }
  const bool none = mods == Qt::NoModifier;
  switch (key) {
    case Qt::Key_Up: return none ? std::optional(C::MoveUp) : std::nullopt;
    case Qt::Key_Down: return none ? std::optional(C::MoveDown) : std::nullopt;
    case Qt::Key_Space: return none ? std::optional(C::ToggleSelection) : std::nullopt;
    case Qt::Key_Tab:
      if (none) return C::FocusNext;
      if (mods == Qt::ShiftModifier) return C::FocusPrevious;
      return std::nullopt;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (none) return C::SubmitFocusedItem;
      // The comparison is exact: Ctrl+Shift+Return still carries shift, equals neither case and
      // gives no command.
      if (mods == Qt::ControlModifier) return C::Apply;
      return std::nullopt;
    case Qt::Key_Escape: return none ? std::optional(C::Cancel) : std::nullopt;
    default: return std::nullopt;
  }
}

bool keyboardGateOffers(KeyboardCommand command, const KeyboardGateInput& in) {
  if (!in.monitorExists || !in.isActive || !in.inWindow || !in.eventWindowIsMonitoredKeyWindow) return false;
  // While an input method is composing, every command is withheld, so Return, Escape or the arrows
  // can finish or steer the composition instead of acting on the screen.
  if (in.focusHasPreeditText) return false;
  // Return keeps its meaning in text entry; Ctrl+Return (apply) does not.
  if (command == KeyboardCommand::SubmitFocusedItem && in.focusIsTextEntry) return false;
  return in.hasHandler;
}

KeyboardFocusTextState keyboardFocusTextState(const QWindow* window) {
  KeyboardFocusTextState state;
  const auto* quick = qobject_cast<const QQuickWindow*>(window);
  QQuickItem* focus = quick ? quick->activeFocusItem() : nullptr;
  // No window, a window that is not a Qt Quick one, or no focused item leaves both flags false, so
  // the gate treats the focus as ordinary.
  if (!focus) return state;
  // Either test is enough: the class-name check still counts a text item that reports input
  // methods as disabled.
  state.isTextEntry = focus->inputMethodQuery(Qt::ImEnabled).toBool() ||
                      focus->inherits("QQuickTextInput") || focus->inherits("QQuickTextEdit");
  // An item without this property yields an invalid variant, which converts to an empty string and
  // so to false.
  state.hasPreeditText = !focus->property("preeditText").toString().isEmpty();
  return state;
}

// --- SessionKeyboardNavigationMonitor -------------------------------------------

SessionKeyboardNavigationMonitor::SessionKeyboardNavigationMonitor(QQuickItem* parent) : QQuickItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  setFlag(ItemHasContents, false);
}

SessionKeyboardNavigationMonitor::~SessionKeyboardNavigationMonitor() { detach(); }

void SessionKeyboardNavigationMonitor::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  emit activeChanged();
  // Runs after activeChanged, so a listener to that signal still sees the old monitoring state.
  synchronize();
}

void SessionKeyboardNavigationMonitor::itemChange(ItemChange change, const ItemChangeData& data) {
  QQuickItem::itemChange(change, data);
  // Covers entering, leaving and changing windows; synchronize reads window() afresh, and null
  // there means detach.
  if (change == ItemSceneChange) synchronize();
}

void SessionKeyboardNavigationMonitor::synchronize() {
  QWindow* current = window();
  if (active_ && current) {
    if (monitoredWindow_ == current) return;  // cheap and idempotent on every update
    // A move straight from one window to another leaves the old filter first, so monitoringChanged
    // fires twice, once for each step.
    detach();
    monitoredWindow_ = current;
    SessionKeyboardWindowFilter::forWindow(current)->attach(this);
    emit monitoringChanged();
  } else {
    detach();
  }
}

void SessionKeyboardNavigationMonitor::detach() {
  if (!monitoredWindow_) return;
  // Looks the filter up directly instead of calling forWindow, which would create one just to
  // leave it.
  if (auto* filter = monitoredWindow_->findChild<SessionKeyboardWindowFilter*>(QString(), Qt::FindDirectChildrenOnly))
    filter->detach(this);
  monitoredWindow_ = nullptr;
  emit monitoringChanged();
}

bool SessionKeyboardNavigationMonitor::hasHandler() const {
  return bool(onCommand_) || isSignalConnected(QMetaMethod::fromSignal(&SessionKeyboardNavigationMonitor::commandIssued));
}

bool SessionKeyboardNavigationMonitor::offer(KeyboardCommand command) {
  if (onCommand_) return onCommand_(command);
  // The event lives on the stack, so a receiver must set accepted during the emit and must not
  // keep the pointer.
  SessionKeyboardCommandEvent event(command);
  emit commandIssued(&event);
  return event.accepted();
}

// --- SessionKeyboardWindowFilter -----------------------------------------

SessionKeyboardWindowFilter::SessionKeyboardWindowFilter(QWindow* window) : QObject(window), window_(window) {
  window->installEventFilter(this);
}

SessionKeyboardWindowFilter* SessionKeyboardWindowFilter::forWindow(QWindow* window) {
  if (auto* existing = window->findChild<SessionKeyboardWindowFilter*>(QString(), Qt::FindDirectChildrenOnly))
    return existing;
  return new SessionKeyboardWindowFilter(window);
}

int SessionKeyboardWindowFilter::installedCount(QWindow* window) {
  return int(window->findChildren<SessionKeyboardWindowFilter*>(QString(), Qt::FindDirectChildrenOnly).size());
}

void SessionKeyboardWindowFilter::attach(SessionKeyboardNavigationMonitor* monitor) {
  if (!monitors_.contains(monitor)) monitors_.append(monitor);
}

void SessionKeyboardWindowFilter::detach(SessionKeyboardNavigationMonitor* monitor) { monitors_.removeAll(monitor); }

bool SessionKeyboardWindowFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || watched != window_) return false;
  const auto command = keyboardCommandFor(*static_cast<QKeyEvent*>(event));
  if (!command) return false;
  const KeyboardFocusTextState text = keyboardFocusTextState(window_);
  // Each attached owner is offered the key in turn; screens keep one active at a time.
  const auto monitors = monitors_;
  // Walks a copy, because a handler may close its screen and change monitors_ midway. A monitor
  // destroyed meanwhile reads as null here.
  for (const QPointer<SessionKeyboardNavigationMonitor>& monitor : monitors) {
    KeyboardGateInput in;
    in.monitorExists = !monitor.isNull();
    if (in.monitorExists) {
      in.isActive = monitor->isActive();
      in.inWindow = monitor->window() != nullptr;
      in.eventWindowIsMonitoredKeyWindow = monitor->window() == window_ && window_->isActive();
      in.hasHandler = monitor->hasHandler();
    }
    in.focusHasPreeditText = text.hasPreeditText;
    in.focusIsTextEntry = text.isTextEntry;
    // The gate goes first: it refuses a null monitor, so offer is never called through one.
    if (keyboardGateOffers(*command, in) && monitor->offer(*command)) return true;
  }
  return false;
}
