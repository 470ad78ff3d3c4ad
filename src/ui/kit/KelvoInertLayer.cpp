#include "ui/kit/KelvoInertLayer.h"

#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickWindow>

#include "ui/kit/KelvoAccessibleReach.h"

KelvoInertLayer::KelvoInertLayer(QQuickItem* parent) : QQuickItem(parent) { KelvoAccessibleReach::install(); }

bool KelvoInertLayer::isInert(const QQuickItem* item) {
  // Through pop-ups too: their items live in the window's overlay, not under the layer.
  for (const QQuickItem* up = item; up; up = KelvoAccessibleReach::logicalParent(up))
    if (const auto* layer = qobject_cast<const KelvoInertLayer*>(up); layer && layer->inert_) return true;
  return false;
}

// A pop-up opened from inside the layer lives in the window's overlay, above
// whatever covers the layer, and would still take the pointer and the keys:
// it closes, as a click elsewhere or Escape closes it (an alert answers as
// cancelled).
void KelvoInertLayer::closePopupsInside() {
  QQuickWindow* const shown = window();
  if (!shown) return;
  QList<QObject*> popups;
  for (QQuickItem* overlay : shown->contentItem()->childItems()) {
    if (!overlay->inherits("QQuickOverlay")) continue;
    for (QQuickItem* item : overlay->childItems())
      if (item->inherits("QQuickPopupItem") && item->isVisible() && item->parent() &&
          KelvoAccessibleReach::isInside(item, this))
        popups << item->parent();
  }
  for (QObject* popup : popups) QMetaObject::invokeMethod(popup, "close");
}

void KelvoInertLayer::setInert(bool inert) {
  if (inert_ == inert) return;
  inert_ = inert;
  setEnabled(!inert);
  if (inert) closePopupsInside();
  applyAccessibleIgnored();
  // Elements made while it was in reach would still read and press what they
  // stand for; empty ones made while it was inert would hide it. A card under
  // it (KelvoModal) waits while it is inert, and covers the window again after.
  KelvoAccessibleReach::refresh(window() ? window()->contentItem() : this);
  emit inertChanged();
}

void KelvoInertLayer::componentComplete() {
  QQuickItem::componentComplete();
  applyAccessibleIgnored();
}

// Accessible is an attached type of QML only: it is set through the layer's own document.
void KelvoInertLayer::applyAccessibleIgnored() {
  if (!isComponentComplete()) return;
  if (QQmlContext* context = qmlContext(this))
    QQmlProperty(this, QStringLiteral("Accessible.ignored"), context).write(!inert_);
}
