#include "platform/KeyHold.h"

#include "platform/Clock.h"
#include "platform/linux/ScreenReaderKeys.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

KeyHold& KeyHold::shared() {
  static KeyHold* hold = new KeyHold;
  return *hold;
}

void KeyHold::install() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app || installedOn_ == app) return;
  installedOn_ = app;
  // Ahead of every window's own filters (the keyboard layers', the main
  // menu's), and it sees the shortcut checks and input method text sent to the
  // focused item too.
  app->installEventFilter(this);
  connect(app, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
    // The keys left the program, or went to another window by no move of the
    // program's (the user's answer closed a dialog): what comes is the user's.
    if (!focus || (focus != heldWindow_ && !isArmed(focus))) setHolding(false);
  });
}

void KeyHold::installBehind(QObject* filter) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || !filter) return;
  // The last installed runs first: the hold goes again after the filter, and
  // the screen reader's keys (which act on nothing and tell the screen reader
  // of every key) again ahead of the hold.
  app->installEventFilter(filter);
  if (shared().installedOn_ == app) {
    app->installEventFilter(&shared());
    ScreenReaderKeys::keepAhead();
  }
}

void KeyHold::programMoves(QWindow* into) {
  // Already in front: no activation is coming to wait for, and a word kept
  // would hold the user's own switch later on.
  if (!into && QGuiApplication::focusWindow()) return;
  armedAt_ = Clock::shared().uptime();
  armedForOne_ = into != nullptr;
  armedFor_ = into;
}

bool KeyHold::isArmed(QWindow* activated) const {
  if (armedAt_ < 0 || Clock::shared().uptime() - armedAt_ >= kArmSeconds) return false;
  return !armedForOne_ || (activated && activated == armedFor_);
}

void KeyHold::setHolding(bool holding) {
  if (holding_ == holding) return;
  holding_ = holding;
  emit holdingChanged();
}

bool KeyHold::passes(const QKeyEvent& key) {
  switch (key.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return !(key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    default: return false;
  }
}

bool KeyHold::holds(QEvent* event) {
  if (event->type() != QEvent::InputMethod && passes(*static_cast<QKeyEvent*>(event))) return false;
  const double now = Clock::shared().uptime();
  // Typing stopped for a moment: this key is meant for the program.
  if (now - lastKeyAt_ >= kQuietSeconds) {
    setHolding(false);
    return false;
  }
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod) lastKeyAt_ = now;
  // Accepted, a shortcut check tells that no shortcut takes the key.
  if (event->type() == QEvent::ShortcutOverride) event->accept();
  return true;
}

bool KeyHold::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowActivate: {
      // A widget window (an alert) is told as its widget, a Qt Quick one as itself.
      QWindow* window = qobject_cast<QWindow*>(watched);
      if (!window && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
        window = static_cast<QWidget*>(watched)->windowHandle();
      if (!window || !isArmed(window)) break;
      armedAt_ = -1;
      heldWindow_ = window;
      lastKeyAt_ = Clock::shared().uptime();
      setHolding(true);
      emit started(window);
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
      // A press of the user's in a window: what follows is meant for it.
      if (qobject_cast<QWindow*>(watched)) setHolding(false);
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
      if (holding_) return holds(event);
      break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}
