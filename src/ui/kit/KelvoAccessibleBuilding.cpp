#include "ui/kit/KelvoAccessibleBuilding.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QMetaObject>
#include <QQuickItem>
#include <QSet>

namespace KelvoAccessibleBuilding {
namespace {

// Reads a Qt Quick item's protected completion flag.
struct Completion : QQuickItem {
  static bool of(const QQuickItem* item) { return (item->*(&Completion::isComponentComplete))(); }
};

// Items still being made, or made in this turn of the event loop, that no
// event was passed on for.
QSet<const QQuickItem*>& unmet() {
  static QSet<const QQuickItem*> items;
  return items;
}

QAccessible::UpdateHandler& before() {
  static QAccessible::UpdateHandler handler = nullptr;
  return handler;
}

bool isUnheard(QAccessibleEvent* event) {
  auto* item = qobject_cast<QQuickItem*>(event->object());
  if (!item) return false;
  const bool complete = Completion::of(item);
  const QAccessible::Event type = event->type();
  // Shown or hidden as it leaves every window (taken out, or destroyed; this
  // Qt reckons an item without a parent visible): out of every tree, it
  // shows and hides for no one. Read while its window's items are being
  // destroyed, such an element can take this Qt down.
  if ((type == QAccessible::ObjectShow || type == QAccessible::ObjectHide) && !item->window()) return true;
  if (type == QAccessible::ObjectShow || type == QAccessible::NameChanged) {
    // An announcement made as its window is built is said.
    QAccessibleInterface* element = event->accessibleInterface();
    const QAccessible::Role role = element ? element->role() : QAccessible::NoRole;
    if (role == QAccessible::Notification || role == QAccessible::AlertMessage) return false;
  }
  // Qt Quick says an item shows as its making completes: of one being built,
  // that is no news either, until the program turns back to its event loop
  // (where a screen reader's questions are answered).
  if (complete) return type == QAccessible::ObjectShow && unmet().remove(item);
  switch (type) {
    case QAccessible::ObjectCreated:
    case QAccessible::ObjectShow:
    case QAccessible::ObjectHide:
    case QAccessible::ObjectReorder:
    case QAccessible::NameChanged:
    case QAccessible::DescriptionChanged:
    case QAccessible::StateChanged:
    case QAccessible::ValueChanged:
    case QAccessible::LocationChanged:
    case QAccessible::ParentChanged:
      break;
    default:
      return false;
  }
  if (unmet().isEmpty()) QMetaObject::invokeMethod(qApp, [] { unmet().clear(); }, Qt::QueuedConnection);
  unmet().insert(item);
  return true;
}

void passOn(QAccessibleEvent* event) {
  if (isUnheard(event)) return;
  if (before()) return before()(event);
  // To the platform's bridge: the updater taken out while it is reached, then
  // put back (another may have been put in front of this one).
  const QAccessible::UpdateHandler current = QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(current);
}

}  // namespace

void install() {
  static const bool installed = [] {
    before() = QAccessible::installUpdateHandler(&passOn);
    return true;
  }();
  (void)installed;
}

}  // namespace KelvoAccessibleBuilding
