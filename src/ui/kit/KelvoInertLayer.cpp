#include "ui/kit/KelvoInertLayer.h"

#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickWindow>

#include "ui/kit/KelvoAccessibleReach.h"

KelvoInertLayer::KelvoInertLayer(QQuickItem* parent) : QQuickItem(parent) { KelvoAccessibleReach::install(); }

bool KelvoInertLayer::isInert(const QQuickItem* item) {
  for (const QQuickItem* up = item; up; up = up->parentItem())
    if (const auto* layer = qobject_cast<const KelvoInertLayer*>(up); layer && layer->inert_) return true;
  return false;
}

void KelvoInertLayer::setInert(bool inert) {
  if (inert_ == inert) return;
  inert_ = inert;
  setEnabled(!inert);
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
