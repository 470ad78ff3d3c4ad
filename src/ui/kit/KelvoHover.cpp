/*
 * Watches the hover events of the parent item through an event filter and turns them into hovered
 * and position state. Property changes and completion both end in apply(), which brings the item's
 * hover and cursor settings in line with that state.
 */
#include "ui/kit/KelvoHover.h"

#include <QHoverEvent>

KelvoHover::KelvoHover(QObject* parent) : QObject(parent) {}

void KelvoHover::componentComplete() {
  item_ = qobject_cast<QQuickItem*>(parent());
  if (!item_) return;
  // Read before apply() overwrites it, so that disabling can put the item's own choice back.
  itemAcceptedHover_ = item_->acceptHoverEvents();
  item_->installEventFilter(this);
  apply();
}

void KelvoHover::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  emit enabledChanged();
  apply();
}

void KelvoHover::setCursorShape(Qt::CursorShape shape) {
  // The flag lets a first assignment of the default arrow through.
  if (cursorShapeSet_ && cursorShape_ == shape) return;
  cursorShape_ = shape;
  cursorShapeSet_ = true;
  emit cursorShapeChanged();
  apply();
}

// The item takes hover events (and shows the cursor) only while this is on;
// off, it is as it was.
void KelvoHover::apply() {
  // Setters may run before completion, which then applies what they stored.
  if (!item_) return;
  item_->setAcceptHoverEvents(enabled_ || itemAcceptedHover_);
#if QT_CONFIG(cursor)
  if (cursorShapeSet_ && enabled_) item_->setCursor(QCursor(cursorShape_));
  else if (cursorShapeSet_) item_->unsetCursor();
#endif
  // The filter ignores events while disabled, so no HoverLeave would clear this.
  if (!enabled_) setHovered(false);
}

bool KelvoHover::eventFilter(QObject* watched, QEvent* event) {
  if (watched != item_ || !enabled_) return false;
  switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
      setHovered(true);
      if (const QPointF at = static_cast<QHoverEvent*>(event)->position(); at != position_) {
        position_ = at;
        emit positionChanged();
      }
      break;
    case QEvent::HoverLeave:
      setHovered(false);
      break;
    default:
      break;
  }
  return false;  // the item handles its events as before
}

void KelvoHover::setHovered(bool hovered) {
  if (hovered_ == hovered) return;
  hovered_ = hovered;
  emit hoveredChanged();
}
