/*
 * Turns key presses of a window into commands for the screen that owns the monitor. While active
 * and placed in a window, the monitor filters that window's events, so it sees a key before the
 * window hands it to the focused item. A press passes the chord table, the window and modal
 * checks, the text focus and the Tab claim before it reaches the owner's handler. Only a true from
 * the handler stops the key; a refusal at any step leaves it to its normal delivery.
 */
#include "ui/main/SessionKeyboardNavigation.h"

#include "ui/kit/KelvoModal.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickWindow>

namespace SessionKeyboardNavigation {

std::optional<Command> commandFor(int key, Qt::KeyboardModifiers modifiers) {
  // Ctrl with the keypad's Enter arrives as Control plus Keypad; the mask leaves Control alone, so
  // it matches `apply` below.
  const Qt::KeyboardModifiers m =
      modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  switch (key) {
    case Qt::Key_Up:
      if (!m) return SessionKeyboardNavigationCommand::moveUp;
      break;
    case Qt::Key_Down:
      if (!m) return SessionKeyboardNavigationCommand::moveDown;
      break;
    case Qt::Key_Space:
      if (!m) return SessionKeyboardNavigationCommand::toggleSelection;
      break;
    // Chords match exactly: Ctrl-Tab passes neither test and ends as nullopt, so it stays an
    // ordinary key.
    case Qt::Key_Tab:
      if (!m) return SessionKeyboardNavigationCommand::focusNext;
      if (m == Qt::ShiftModifier) return SessionKeyboardNavigationCommand::focusPrevious;
      break;
    case Qt::Key_Backtab:  // Shift-Tab as X delivers it; some input methods drop the Shift
      if (!m || m == Qt::ShiftModifier) return SessionKeyboardNavigationCommand::focusPrevious;
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!m) return SessionKeyboardNavigationCommand::submitFocusedItem;
      if (m == Qt::ControlModifier) return SessionKeyboardNavigationCommand::apply;
      break;
    case Qt::Key_Escape:
      if (!m) return SessionKeyboardNavigationCommand::cancel;
      break;
    default:
      break;
  }
  return std::nullopt;
}

// No focused item gives both flags false, which holds no command back.
TextFocus textFocusOf(QQuickItem* item) {
  TextFocus focus;
  if (!item) return focus;
  focus.isTextEntry = item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
  focus.hasMarkedText = focus.isTextEntry && !item->property("preeditText").toString().isEmpty();
  return focus;
}

bool isDeliverable(Command command, const TextFocus& focus) {
  // While text is being composed even Escape and the arrows are held back, since the input method
  // may need them.
  if (focus.hasMarkedText) return false;
  // Return keeps its meaning in a field (its own submit); Ctrl-Return does not.
  if (command == SessionKeyboardNavigationCommand::submitFocusedItem && focus.isTextEntry) return false;
  return true;
}

}  // namespace SessionKeyboardNavigation

SessionKeyboardNavigationMonitor::SessionKeyboardNavigationMonitor(QQuickItem* parent) : QQuickItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptHoverEvents(false);
}

SessionKeyboardNavigationMonitor::~SessionKeyboardNavigationMonitor() { removeKeyboardMonitor(); }

void SessionKeyboardNavigationMonitor::setActive(bool active) {
  if (isActive_ == active) return;
  isActive_ = active;
  emit isActiveChanged();
  // Runs after the signal, so a directly connected listener of isActiveChanged still reads the old
  // isMonitoring.
  synchronizeMonitor();
}

void SessionKeyboardNavigationMonitor::setOnCommandFunction(const QJSValue& function) {
  onCommandJs_ = function;
  emit handlerChanged();
}

void SessionKeyboardNavigationMonitor::itemChange(ItemChange change, const ItemChangeData& data) {
  QQuickItem::itemChange(change, data);
  // Moving to another window moves the filter along; leaving the scene takes it off.
  if (change == ItemSceneChange) synchronizeMonitor();
}

void SessionKeyboardNavigationMonitor::synchronizeMonitor() {
  QQuickWindow* current = window();
  if (isActive_ && current) {
    if (monitoredWindow_ == current) return;  // cheap on every update
    // At most one window is filtered, so the old one is released first; a switch therefore emits
    // isMonitoringChanged twice, first with false, then with true.
    removeKeyboardMonitor();
    monitoredWindow_ = current;
    current->installEventFilter(this);
    emit isMonitoringChanged();
    return;
  }
  removeKeyboardMonitor();
}

void SessionKeyboardNavigationMonitor::removeKeyboardMonitor() {
  // The QPointer is also null once the window is destroyed, and then there is no filter to take
  // off.
  if (!monitoredWindow_) return;
  monitoredWindow_->removeEventFilter(this);
  monitoredWindow_ = nullptr;
  emit isMonitoringChanged();
}

bool SessionKeyboardNavigationMonitor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched == monitoredWindow_)
    return handle(static_cast<QKeyEvent*>(event));
  return QQuickItem::eventFilter(watched, event);
}

bool SessionKeyboardNavigationMonitor::handle(QKeyEvent* event) {
  using namespace SessionKeyboardNavigation;
  const auto command = commandFor(event->key(), event->modifiers());
  if (!command) return false;
  QQuickWindow* own = window();
  if (!isActive_ || !own || own != monitoredWindow_ || !own->isActive()) return false;
  // A card over the screen (an alert, a dialog) has the keys: the screen behind keeps none.
  if (KelvoModal::covers(this)) return false;
  if (!isDeliverable(*command, textFocusOf(own->activeFocusItem()))) return false;
  // A focused item that claims Tab for itself (accepts its ShortcutOverride,
  // as the window's sidebar rows do while they hold the keys) keeps it.
  if (*command == SessionKeyboardNavigationCommand::focusNext ||
      *command == SessionKeyboardNavigationCommand::focusPrevious) {
    QQuickItem* focused = own->activeFocusItem();
    if (focused && focused != own->contentItem()) {
      QKeyEvent claim(QEvent::ShortcutOverride, event->key(), event->modifiers(), event->text());
      // A new event starts out accepted; without this, an item that ignores the probe would seem
      // to claim Tab.
      claim.ignore();
      QCoreApplication::sendEvent(focused, &claim);
      if (claim.isAccepted()) return false;
    }
  }
  // When set, the C++ handler's answer is final: the QML function is not asked, even after a
  // false.
  if (onCommand) return onCommand(*command);
  // The command goes over as its enum number, moveUp as 0 up to cancel as 7. A function that
  // returns nothing counts as not handled.
  if (onCommandJs_.isCallable()) return onCommandJs_.call({QJSValue(int(*command))}).toBool();
  return false;
}
