#include "ui/main/KelvoWindowScrollbarSuppressor.h"

#include "ui/kit/KelvoUI.h"

#include <QQuickWindow>
#include <QTimer>

namespace {

// The Quick Controls values of ScrollBar.policy.
constexpr int kAsNeeded = 0;
constexpr int kAlwaysOff = 1;
constexpr int kAlwaysOn = 2;

bool isScrollView(const QQuickItem* item) {
  return item->inherits("QQuickScrollView") || item->inherits("QQuickFlickable");
}

// The scroll view a bar belongs to: the nearest one above it.
const QQuickItem* ownerOf(const QQuickItem* bar) {
  for (const QQuickItem* up = bar->parentItem(); up; up = up->parentItem())
    if (isScrollView(up)) return up;
  return nullptr;
}

// Written only when it differs, so a walk over a window that is right causes no new layout.
int writePolicy(QQuickItem* bar, int wanted) {
  if (bar->property("policy").toInt() == wanted) return 0;
  bar->setProperty("policy", wanted);
  return 1;
}

int walk(QQuickItem* item) {
  int written = 0;
  // Pop-ups open on the window's overlay layer, above the window's own views:
  // their lists set their bars themselves.
  if (item->inherits("QQuickOverlay")) return 0;
  if (item->inherits("QQuickScrollBar")) {
    const QQuickItem* owner = ownerOf(item);
    const bool keep = owner && owner->objectName() == KelvoUI::visibleScrollbarIdentifier();
    const bool vertical = item->property("orientation").toInt() == Qt::Vertical;
    const bool shown = vertical && keep;
    written += writePolicy(item, shown ? kAlwaysOn : kAlwaysOff);
  }
  const auto children = item->childItems();
  for (QQuickItem* child : children) written += walk(child);
  return written;
}

}  // namespace

KelvoWindowScrollbarSuppressor::KelvoWindowScrollbarSuppressor(QQuickItem* parent) : QQuickItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  setEnabled(false);
  Q_UNUSED(kAsNeeded);
}

int KelvoWindowScrollbarSuppressor::suppressScrollbars(QQuickItem* root) { return root ? walk(root) : 0; }

void KelvoWindowScrollbarSuppressor::runNow() {
  QQuickWindow* w = window();
  if (!w || !w->contentItem()) return;
  suppressScrollbars(w->contentItem());
  ++runs_;
  emit runsChanged();
}

void KelvoWindowScrollbarSuppressor::windowDidUpdate() {
  if (isSuppressionQueued_) return;
  isSuppressionQueued_ = true;
  emit runsChanged();
  QPointer<KelvoWindowScrollbarSuppressor> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self) return;
        self->isSuppressionQueued_ = false;
        self->runNow();
      },
      Qt::QueuedConnection);
}

void KelvoWindowScrollbarSuppressor::scheduleSuppression() {
  runNow();
  QPointer<KelvoWindowScrollbarSuppressor> self(this);
  QMetaObject::invokeMethod(this, [self] { if (self) self->runNow(); }, Qt::QueuedConnection);
  QTimer::singleShot(200, this, [self] { if (self) self->runNow(); });
}

void KelvoWindowScrollbarSuppressor::observe(QQuickWindow* window) {
  if (observedWindow_ == window) return;
  disconnect(windowUpdates_);
  observedWindow_ = window;
  // Once per frame the window draws: new or changed items are in the scene by then.
  if (window)
    windowUpdates_ = connect(window, &QQuickWindow::afterAnimating, this,
                             &KelvoWindowScrollbarSuppressor::windowDidUpdate);
}

void KelvoWindowScrollbarSuppressor::itemChange(ItemChange change, const ItemChangeData& data) {
  QQuickItem::itemChange(change, data);
  if (change == ItemSceneChange) {
    observe(data.window);
    if (data.window) scheduleSuppression();
  } else if (change == ItemParentHasChanged) {
    scheduleSuppression();
  }
}

void KelvoWindowScrollbarSuppressor::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  runNow();
}
