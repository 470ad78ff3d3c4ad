#include "ui/kit/KelvoInertLayer.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QSet>

namespace {

// What assistive technologies meet for an inert layer and everything in it.
class OutOfReachElement : public QAccessibleObject {
 public:
  explicit OutOfReachElement(QQuickItem* item) : QAccessibleObject(item) { live().insert(this); }
  ~OutOfReachElement() override { live().remove(this); }

  // Every such element there is, so those that are no longer out of reach can be dropped.
  static QSet<OutOfReachElement*>& live() {
    static QSet<OutOfReachElement*> elements;
    return elements;
  }

  QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }

  QWindow* window() const override { return item() ? item()->window() : nullptr; }
  QAccessibleInterface* parent() const override {
    QQuickItem* const item = this->item();
    QQuickWindow* const window = item ? item->window() : nullptr;
    for (QQuickItem* up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
      if (window && up == window->contentItem()) return QAccessible::queryAccessibleInterface(window);
      if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(up)) return element;
    }
    return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text) const override { return {}; }
  QRect rect() const override { return {}; }
  QAccessible::Role role() const override { return QAccessible::Pane; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.invisible = true;
    state.disabled = true;
    return state;
  }
};

// True while a layer looks for the elements Qt Quick made inside it.
bool lookingForQuickElements = false;

// Asked before Qt Quick's own factory (the last installed is asked first).
QAccessibleInterface* outOfReachFactory(const QString&, QObject* object) {
  if (lookingForQuickElements) return nullptr;
  auto* item = qobject_cast<QQuickItem*>(object);
  if (!item || !KelvoInertLayer::isOutOfReach(item)) return nullptr;
  return new OutOfReachElement(item);
}

void dropElement(QAccessibleInterface* element) {
  QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(element));
}

}  // namespace

KelvoInertLayer::KelvoInertLayer(QQuickItem* parent) : QQuickItem(parent) {
  static const bool installed = [] {
    QAccessible::installFactory(outOfReachFactory);
    return true;
  }();
  (void)installed;
}

bool KelvoInertLayer::isOutOfReach(const QQuickItem* item) {
  for (const QQuickItem* up = item; up; up = up->parentItem())
    if (const auto* layer = qobject_cast<const KelvoInertLayer*>(up); layer && layer->inert_) return true;
  return false;
}

void KelvoInertLayer::setInert(bool inert) {
  if (inert_ == inert) return;
  inert_ = inert;
  setEnabled(!inert);
  applyAccessibleIgnored();
  if (inert) {
    dropElementsInside();
  } else {
    const QSet<OutOfReachElement*> elements = OutOfReachElement::live();
    for (OutOfReachElement* element : elements)
      if (!isOutOfReach(element->item())) dropElement(element);
  }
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

// Elements made while the layer was in reach would still read and press what
// they stand for: they go, and the factory answers anew.
void KelvoInertLayer::dropElementsInside() {
  lookingForQuickElements = true;
  QList<QQuickItem*> pending{this};
  while (!pending.isEmpty()) {
    QQuickItem* item = pending.takeLast();
    pending += item->childItems();
    // Made now by Qt Quick for an item it deems accessible, or made before.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(item);
    if (element && !dynamic_cast<OutOfReachElement*>(element)) dropElement(element);
  }
  lookingForQuickElements = false;
}
