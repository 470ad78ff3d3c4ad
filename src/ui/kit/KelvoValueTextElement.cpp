#include "ui/kit/KelvoValueTextElement.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace KelvoValueTextElement {
namespace {

const char* const kValueText = "accessibleValueText";

QObject* accessibleAttached(const QQuickItem* item) {
  for (QObject* child : item->children())
    if (child->inherits("QQuickAccessibleAttached")) return child;
  return nullptr;
}

class Element : public QAccessibleObject,
                public QAccessibleValueInterface,
                public QAccessibleTextInterface,
                public QAccessibleActionInterface {
 public:
  explicit Element(QQuickItem* item) : QAccessibleObject(item) {}
  QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }

  void* interface_cast(QAccessible::InterfaceType type) override {
    switch (type) {
      case QAccessible::ValueInterface: return static_cast<QAccessibleValueInterface*>(this);
      case QAccessible::TextInterface: return static_cast<QAccessibleTextInterface*>(this);
      case QAccessible::ActionInterface: return static_cast<QAccessibleActionInterface*>(this);
      default: return nullptr;
    }
  }

  // ---- the element
  QWindow* window() const override { return item() ? item()->window() : nullptr; }
  QAccessibleInterface* parent() const override {
    QQuickItem* const it = item();
    QQuickWindow* const window = it ? it->window() : nullptr;
    for (QQuickItem* up = it ? it->parentItem() : nullptr; up; up = up->parentItem()) {
      if (window && up == window->contentItem()) return QAccessible::queryAccessibleInterface(window);
      if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(up)) return element;
    }
    return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::SpinBox; }
  QString text(QAccessible::Text t) const override {
    QQuickItem* const it = item();
    QObject* const attached = it ? accessibleAttached(it) : nullptr;
    switch (t) {
      case QAccessible::Name: return attached ? attached->property("name").toString() : QString();
      case QAccessible::Description: return attached ? attached->property("description").toString() : QString();
      case QAccessible::Value: return valueText();
      default: return {};
    }
  }
  QRect rect() const override {
    QQuickItem* const it = item();
    if (!it || !it->window()) return {};
    const QRectF scene = it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
    return QRect(it->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    QQuickItem* const it = item();
    state.invisible = !it || !it->isVisible() || !it->window() || !it->window()->isVisible();
    state.focusable = true;
    state.focused = it && it->hasActiveFocus();
    state.disabled = it && !it->isEnabled();
    return state;
  }

  // ---- the value: the number
  QVariant currentValue() const override { return item() ? item()->property("value") : QVariant(); }
  void setCurrentValue(const QVariant& value) override {
    if (item()) item()->setProperty("value", value.toInt());
  }
  QVariant maximumValue() const override { return item() ? item()->property("maximumValue") : QVariant(); }
  QVariant minimumValue() const override { return item() ? item()->property("minimumValue") : QVariant(); }
  QVariant minimumStepSize() const override { return item() ? item()->property("stepSize") : QVariant(); }

  // ---- the text: the value as the screen shows it, read only
  QString valueText() const { return item() ? item()->property(kValueText).toString() : QString(); }
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override {
    const QString all = valueText();
    start = qBound(0, start, int(all.size()));
    end = end < 0 ? int(all.size()) : qBound(start, end, int(all.size()));
    return all.mid(start, end - start);
  }
  int characterCount() const override { return int(valueText().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

  // ---- the actions
  QStringList actionNames() const override {
    if (!item() || !item()->isEnabled()) return {};
    return {increaseAction(), decreaseAction(), setFocusAction()};
  }
  void doAction(const QString& name) override {
    QQuickItem* const it = item();
    if (!it || !it->isEnabled()) return;
    if (name == increaseAction()) QMetaObject::invokeMethod(it, "accessibleIncreaseAction");
    else if (name == decreaseAction()) QMetaObject::invokeMethod(it, "accessibleDecreaseAction");
    else if (name == setFocusAction()) it->forceActiveFocus(Qt::OtherFocusReason);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

}  // namespace

bool wants(const QQuickItem* item) {
  if (!item || item->metaObject()->indexOfProperty(kValueText) < 0) return false;
  QObject* const attached = accessibleAttached(item);
  return attached && !attached->property("ignored").toBool();
}

QAccessibleInterface* make(QQuickItem* item) { return new Element(item); }

}  // namespace KelvoValueTextElement
