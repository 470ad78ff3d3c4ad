#include "ui/main/KelvoArrivalKeys.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>

KelvoArrivalKeys::KelvoArrivalKeys(QQuickItem* parent) : QQuickItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptHoverEvents(false);
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
      if (focus == window_) return;
      fromOwnWindow_ = focus != nullptr;
      otherOwnFocus_ = focus;
    });
}

KelvoArrivalKeys::~KelvoArrivalKeys() {
  if (filtering_ && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

void KelvoArrivalKeys::itemChange(ItemChange change, const ItemChangeData& data) {
  QQuickItem::itemChange(change, data);
  if (change != ItemSceneChange || data.window == window_) return;
  window_ = data.window;
  wasActive_ = window_ && window_->isActive();
  setHolding(false);
  // On the application, not the window: its filters run before every
  // window's own (the keyboard layers', the main menu's) and see the
  // shortcut checks and input method text sent to the focused item too.
  if (window_ && !filtering_ && QCoreApplication::instance()) {
    QCoreApplication::instance()->installEventFilter(this);
    filtering_ = true;
  }
}

void KelvoArrivalKeys::setHolding(bool holding) {
  if (holding_ == holding) return;
  holding_ = holding;
  emit isHoldingChanged();
}

bool KelvoArrivalKeys::isForWindow(QObject* watched) const {
  if (!window_) return false;
  if (watched == window_) return true;
  const auto* item = qobject_cast<QQuickItem*>(watched);
  return item && item->window() == window_;
}

bool KelvoArrivalKeys::holdsKey(QEvent* event) {
  if (!holding_) return false;
  const double now = Clock::shared().uptime();
  // Typing stopped for a moment: this key is meant for the window.
  if (now - lastKeyAt_ >= kQuietSeconds) {
    setHolding(false);
    return false;
  }
  lastKeyAt_ = now;
  // Accepted, a shortcut check tells that no shortcut of the window takes the key.
  if (event->type() == QEvent::ShortcutOverride) event->accept();
  return true;
}

bool KelvoArrivalKeys::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowActivate:
      if (watched != window_) break;
      // The first activation is the window's first showing, the user's own launch.
      if (!std::exchange(wasActive_, true)) break;
      // Straight from another window of the program (an alert or What's New
      // answered, the tour's tray card handing the keys back): the user's own doing there.
      if (fromOwnWindow_ && otherOwnFocus_) break;
      lastKeyAt_ = Clock::shared().uptime();
      setHolding(true);
      emit arrived();
      break;
    case QEvent::WindowDeactivate:
      if (watched == window_) setHolding(false);
      break;
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
      // A press of the user's in the window: what follows is meant for it.
      if (watched == window_) setHolding(false);
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
      if (holding_ && isForWindow(watched)) return holdsKey(event);
      break;
    default: break;
  }
  return QQuickItem::eventFilter(watched, event);
}
