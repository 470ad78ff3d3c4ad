#include "ui/kit/KelvoAccessibleReach.h"

#include <QAccessible>
#include <QPointer>
#include <QAccessibleObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>

#include "ui/kit/KelvoAccessibleBuilding.h"
#include "ui/kit/KelvoInertLayer.h"
#include "ui/kit/KelvoModal.h"
#include "ui/kit/KelvoTextFieldElement.h"
#include "ui/kit/KelvoValueTextElement.h"

namespace KelvoAccessibleReach {
namespace {

// How long the element of a control disabled under the keys is kept as it was.
constexpr int kHeldMs = 2000;

// The element of the nearest item up that has one, or the window's.
QAccessibleInterface* parentElementOf(const QQuickItem* item) {
  QQuickWindow* const window = item ? item->window() : nullptr;
  for (QQuickItem* up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
    if (window && up == window->contentItem()) return QAccessible::queryAccessibleInterface(window);
    if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(up)) return element;
  }
  return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
}

// An element of ours for a Qt Quick item: no children.
class ItemElement : public QAccessibleObject {
 public:
  using QAccessibleObject::QAccessibleObject;
  QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }
  QWindow* window() const override { return item() ? item()->window() : nullptr; }
  QAccessibleInterface* parent() const override { return parentElementOf(item()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

// What assistive technologies meet for an item out of reach.
class OutOfReachElement : public ItemElement {
 public:
  explicit OutOfReachElement(QQuickItem* item) : ItemElement(item) { live().insert(this); }
  ~OutOfReachElement() override { live().remove(this); }

  // Every such element there is, so those that are no longer out of reach can be dropped.
  static QSet<OutOfReachElement*>& live() {
    static QSet<OutOfReachElement*> elements;
    return elements;
  }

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

// The `Accessible` attached object of an item, if it has one.
QObject* accessibleAttached(const QQuickItem* item) {
  for (QObject* child : item->children())
    if (child->inherits("QQuickAccessibleAttached")) return child;
  return nullptr;
}

bool isControlRole(int role) {
  switch (QAccessible::Role(role)) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Dial:
    case QAccessible::ComboBox:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::ListItem:
    case QAccessible::HotkeyField:
      return true;
    default:
      return false;
  }
}

// An item Qt Quick shows assistive technologies.
bool isAccessibleItem(const QQuickItem* item) {
  QObject* attached = accessibleAttached(item);
  return attached && !attached->property("ignored").toBool();
}

// A disabled control: its role, name and description, disabled, no action.
class DisabledElement : public ItemElement {
 public:
  DisabledElement(QQuickItem* item, QAccessible::Role role) : ItemElement(item), role_(role) { live().insert(this); }
  ~DisabledElement() override { live().remove(this); }

  static QSet<DisabledElement*>& live() {
    static QSet<DisabledElement*> elements;
    return elements;
  }

  QString text(QAccessible::Text t) const override {
    QQuickItem* const item = this->item();
    QObject* const attached = item ? accessibleAttached(item) : nullptr;
    if (!attached) return {};
    if (t == QAccessible::Name) {
      const QString name = attached->property("name").toString();
      return name.isEmpty() ? item->property("text").toString() : name;
    }
    if (t == QAccessible::Description) return attached->property("description").toString();
    return {};
  }
  QRect rect() const override {
    QQuickItem* const item = this->item();
    if (!item || !item->window()) return {};
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return QRect(item->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
  }
  QAccessible::Role role() const override { return role_; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.disabled = true;
    QQuickItem* const item = this->item();
    if (!item || !item->isVisible()) state.invisible = true;
    if (!item) return state;
    // What else it says of itself (checked, selected...) it still says.
    QObject* const attached = accessibleAttached(item);
    const auto says = [&](const char* name) {
      return (attached && attached->property(name).toBool()) || item->property(name).toBool();
    };
    state.checkable = says("checkable");
    state.checked = says("checked");
    state.selected = says("selected");
    state.selectable = attached && attached->property("selectable").toBool();
    state.checkStateMixed = attached && attached->property("checkStateMixed").toBool();
    return state;
  }

 private:
  // A control's role is Qt Quick's to say (a Controls button's is not in its attached object).
  QAccessible::Role role_;
};

// True while the elements Qt Quick made (or makes) are looked for.
bool lookingForQuickElements = false;

// The element cached for the item, or Qt Quick's made now: never one of ours made anew.
QAccessibleInterface* existingOrQuickElement(QQuickItem* item) {
  const bool looking = lookingForQuickElements;
  lookingForQuickElements = true;
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(item);
  lookingForQuickElements = looking;
  return element;
}

void dropElement(QAccessibleInterface* element) {
  QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(element));
}

// The role Qt Quick gives an item that has no element yet: its element is made, read and dropped.
QAccessible::Role quickRoleOf(QQuickItem* item) {
  QAccessibleInterface* element = existingOrQuickElement(item);
  const QAccessible::Role role = element ? element->role() : QAccessible::NoRole;
  if (element) dropElement(element);
  return role;
}

// The control the keys left last (Qt takes them from a control as it is disabled).
QPointer<QQuickItem>& keysLeft() {
  static QPointer<QQuickItem> item;
  return item;
}

// A control disabled since its element was made, or enabled again: the factory answers anew.
void enabledChanged(QQuickItem* item) {
  if (isOutOfReach(item)) return;  // what put it out of reach drops its elements
  if (!item->isEnabled() && keysLeft() == item) {
    // Disabled under the keys (Send while it sends, a stepper at its bound): a
    // screen reader still holds its element as the focus it leaves, and a
    // dropped element's place on the bus answers no more, which stalls the
    // screen reader. It is made anew, disabled, once the reader has moved on.
    keysLeft() = nullptr;
    QTimer::singleShot(kHeldMs, item, [item] {
      if (!item->isEnabled()) enabledChanged(item);
    });
    return;
  }
  if (item->isEnabled()) {
    const QSet<DisabledElement*> elements = DisabledElement::live();
    for (DisabledElement* element : elements)
      if (element->item() == item) dropElement(element);
  } else {
    QAccessibleInterface* element = existingOrQuickElement(item);
    if (!element || dynamic_cast<DisabledElement*>(element)) return;
    if (isControlRole(element->role())) {
      dropElement(element);
    } else {
      // Disabled while it is still being made (its element asked for before then), its role may
      // come later in the making: it is looked at again once made.
      QMetaObject::invokeMethod(
          item,
          [item] {
            if (item->isEnabled() || isOutOfReach(item)) return;
            QAccessibleInterface* made = existingOrQuickElement(item);
            if (made && !dynamic_cast<DisabledElement*>(made) && isControlRole(made->role())) dropElement(made);
          },
          Qt::QueuedConnection);
    }
  }
}

bool isNotification(const QQuickItem* item) {
  QObject* const attached = accessibleAttached(item);
  return attached && attached->property("role").toInt() == QAccessible::Notification;
}

// A notification taken out of its window (its dialog closing, a pop-up put
// away) is reported showing as it goes, for Qt Quick reckons an item without
// a parent visible, and a screen reader speaks a notification that shows.
// Out of a window its element is an empty, hidden one: the element made for
// where it was is dropped as it leaves or comes back. Every item with an
// element is watched, ignored ones too: an item may be made a notification
// (its role set, its words given) after its element was made.
void watchWindow(QQuickItem* item) {
  static QSet<QQuickItem*> watched;
  if (watched.contains(item)) return;
  watched.insert(item);
  QObject::connect(item, &QQuickItem::windowChanged, item, [item] {
    if (isNotification(item)) {
      if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(item)) dropElement(element);
      return;
    }
    // Its element made before it came into a window under a card (a row built
    // anew there): it is out of reach there as what was there before.
    if (item->window() && isOutOfReach(item)) {
      QAccessibleInterface* element = existingOrQuickElement(item);
      if (element && !dynamic_cast<OutOfReachElement*>(element)) dropElement(element);
    }
  });
  QObject::connect(item, &QObject::destroyed, [item] { watched.remove(item); });
}

void watchEnabled(QQuickItem* item) {
  static QSet<QQuickItem*> watched;
  if (watched.contains(item)) return;
  watched.insert(item);
  QObject::connect(item, &QQuickItem::activeFocusChanged, item, [item] {
    if (!item->hasActiveFocus()) keysLeft() = item;
    else if (keysLeft() == item) keysLeft() = nullptr;
  });
  QObject::connect(item, &QQuickItem::enabledChanged, item, [item] { enabledChanged(item); });
  QObject::connect(item, &QObject::destroyed, [item] { watched.remove(item); });
}

// Asked before Qt Quick's own factory (the last installed is asked first).
QAccessibleInterface* factory(const QString&, QObject* object) {
  auto* item = qobject_cast<QQuickItem*>(object);
  // A field's element is never Qt Quick's own, which hands out a password's text.
  if (lookingForQuickElements)
    return item && KelvoTextFieldElement::wants(item) ? KelvoTextFieldElement::make(item) : nullptr;
  if (!item) return nullptr;
  watchWindow(item);
  if (isOutOfReach(item) || (!item->window() && isNotification(item))) return new OutOfReachElement(item);
  if (!isAccessibleItem(item)) return nullptr;
  watchEnabled(item);
  // A field says itself disabled, and its text stays masked as it is enabled again.
  if (KelvoTextFieldElement::wants(item)) return KelvoTextFieldElement::make(item);
  if (item->isEnabled()) return KelvoValueTextElement::wants(item) ? KelvoValueTextElement::make(item) : nullptr;
  const QAccessible::Role role = quickRoleOf(item);
  return isControlRole(role) ? new DisabledElement(item, role) : nullptr;
}

}  // namespace

void install() {
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    KelvoAccessibleBuilding::install();
    return true;
  }();
  (void)installed;
}

bool isOutOfReach(const QQuickItem* item) { return KelvoInertLayer::isInert(item) || KelvoModal::covers(item); }

QQuickItem* logicalParent(const QQuickItem* item) {
  if (!item) return nullptr;
  // A pop-up's item is a child of the window's overlay; it belongs where the pop-up is declared.
  if (item->inherits("QQuickPopupItem") && item->parent() && item->parent()->inherits("QQuickPopup")) {
    QObject* const popup = item->parent();
    for (QObject* up = popup->parent(); up; up = up->parent())
      if (auto* holder = qobject_cast<QQuickItem*>(up)) return holder;
    if (auto* holder = popup->property("parent").value<QQuickItem*>()) return holder;
  }
  return item->parentItem();
}

bool isInside(const QQuickItem* item, const QQuickItem* ancestor) {
  if (!ancestor) return false;
  for (const QQuickItem* up = item; up; up = logicalParent(up))
    if (up == ancestor) return true;
  return false;
}

namespace {
bool holdsTheKeys(const QQuickItem* item) {
  const QQuickItem* keys = item->window() ? item->window()->activeFocusItem() : nullptr;
  for (const QQuickItem* up = keys; up; up = up->parentItem())
    if (up == item) return true;
  return false;
}

// Out-of-reach items whose elements are kept while a screen reader moves on.
QSet<const QQuickItem*>& held() {
  static QSet<const QQuickItem*> items;
  return items;
}
}  // namespace

bool isHeldForScreenReader(const QQuickItem* item) { return held().contains(item); }

void refresh(QQuickItem* top) {
  if (!top) return;
  const QSet<OutOfReachElement*> empty = OutOfReachElement::live();
  QList<QPointer<QQuickItem>> refocused;
  for (OutOfReachElement* element : empty) {
    if (element->item() && isOutOfReach(element->item())) continue;
    // The keys came to it while a card still covered it (a closing dialog
    // giving them back as it fades): its focus was met as an element with no
    // name, so it is met again now, as what it is.
    if (element->item() && element->item()->hasActiveFocus()) refocused << element->item();
    dropElement(element);
  }
  for (const QPointer<QQuickItem>& item : refocused) {
    if (!item || !item->hasActiveFocus()) continue;
    QAccessibleEvent focus(item.data(), QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
  }
  QList<QQuickItem*> pending{top};
  bool holding = false;
  while (!pending.isEmpty()) {
    QQuickItem* item = pending.takeLast();
    pending += item->childItems();
    if (!isOutOfReach(item)) continue;
    // The control that has the keys as a card comes (the button that opened
    // it) and the items round it keep their elements a moment: a screen
    // reader still holds that control as the focus it leaves and reads up
    // from it, and a dropped element's place on the bus answers no more,
    // which stalls the screen reader and silences the card it moves on to.
    if (holdsTheKeys(item)) {
      if (!held().contains(item)) {
        held().insert(item);
        QObject::connect(item, &QObject::destroyed, [item] { held().remove(item); });
      }
      holding = true;
      continue;
    }
    held().remove(item);
    // Made now by Qt Quick for an item it deems accessible, or made before.
    QAccessibleInterface* element = existingOrQuickElement(item);
    if (element && !dynamic_cast<OutOfReachElement*>(element)) dropElement(element);
  }
  // Once the reader has moved on, what was kept goes unless it still has the keys.
  static QSet<const QQuickItem*> due;  // tops with a refresh to come
  if (holding && !due.contains(top)) {
    due.insert(top);
    QObject::connect(top, &QObject::destroyed, [top] { due.remove(top); });
    QTimer::singleShot(kHeldMs, top, [top] {
      due.remove(top);
      refresh(top);
    });
  }
}

}  // namespace KelvoAccessibleReach
