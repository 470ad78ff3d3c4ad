#include "ui/kit/KelvoTextFieldElement.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace KelvoTextFieldElement {
namespace {

// TextInput.EchoMode
enum EchoMode { normal = 0, noEcho = 1, password = 2, passwordEchoOnEdit = 3 };
// What a password field shows for each character when it names none.
constexpr char16_t kMask = u'\u25CF';

QObject* accessibleAttached(const QQuickItem* item) {
  for (QObject* child : item->children())
    if (child->inherits("QQuickAccessibleAttached")) return child;
  return nullptr;
}

bool isSecret(const QQuickItem* item) { return item && item->property("echoMode").toInt() != normal; }

QString masked(const QQuickItem* item, const QString& text) {
  if (item->property("echoMode").toInt() == noEcho) return {};
  const QString character = item->property("passwordCharacter").toString();
  return QString(text.size(), character.isEmpty() ? QChar(kMask) : character.at(0));
}

// The text as the field shows it: a password field's masked, whatever it shows
// for a moment as it is typed.
QString shown(const QQuickItem* item) {
  if (!item) return {};
  const QString text = item->property("text").toString();
  return isSecret(item) ? masked(item, text) : text;
}

class Element : public QAccessibleObject, public QAccessibleTextInterface, public QAccessibleActionInterface {
 public:
  explicit Element(QQuickItem* item) : QAccessibleObject(item) {}
  QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }

  // Made before its role was set, it takes the role given then.
  bool isField() const { return role() == QAccessible::EditableText; }

  void* interface_cast(QAccessible::InterfaceType type) override {
    switch (type) {
      case QAccessible::TextInterface: return isField() ? static_cast<QAccessibleTextInterface*>(this) : nullptr;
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
  QAccessible::Role role() const override {
    QObject* const attached = item() ? accessibleAttached(item()) : nullptr;
    const int role = attached ? attached->property("role").toInt() : QAccessible::NoRole;
    return role == QAccessible::NoRole ? QAccessible::EditableText : QAccessible::Role(role);
  }
  QString text(QAccessible::Text t) const override {
    QQuickItem* const it = item();
    QObject* const attached = it ? accessibleAttached(it) : nullptr;
    switch (t) {
      case QAccessible::Name: return attached ? attached->property("name").toString() : QString();
      case QAccessible::Description: return attached ? attached->property("description").toString() : QString();
      case QAccessible::Value: return isField() ? shown(it) : QString();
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
    if (!it) {
      state.invisible = true;
      return state;
    }
    const bool readOnly = it->property("readOnly").toBool();
    state.invisible = !it->isVisible() || qFuzzyIsNull(it->opacity()) || !it->window() || !it->window()->isVisible();
    state.disabled = !it->isEnabled();
    state.focusable = true;
    state.focused = it->hasActiveFocus();
    state.editable = !readOnly;
    state.readOnly = readOnly;
    state.selectableText = true;
    state.passwordEdit = isField() && isSecret(it);
    return state;
  }

  // ---- the text, as shown
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || !item()) return;
    *start = item()->property("selectionStart").toInt();
    *end = item()->property("selectionEnd").toInt();
  }
  int selectionCount() const override {
    return item() && item()->property("selectionStart").toInt() != item()->property("selectionEnd").toInt() ? 1 : 0;
  }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int) override {
    if (item()) QMetaObject::invokeMethod(item(), "deselect");
  }
  void setSelection(int, int start, int end) override {
    if (item()) QMetaObject::invokeMethod(item(), "select", Q_ARG(int, start), Q_ARG(int, end));
  }
  int cursorPosition() const override { return item() ? item()->property("cursorPosition").toInt() : 0; }
  void setCursorPosition(int position) override {
    if (item()) item()->setProperty("cursorPosition", position);
  }
  QString text(int start, int end) const override {
    const QString all = shown(item());
    start = qBound(0, start, int(all.size()));
    end = end < 0 ? int(all.size()) : qBound(start, end, int(all.size()));
    return all.mid(start, end - start);
  }
  int characterCount() const override { return int(shown(item()).size()); }
  QRect characterRect(int offset) const override {
    QQuickItem* const it = item();
    if (!it || !it->window()) return {};
    QRectF at;
    if (!QMetaObject::invokeMethod(it, "positionToRectangle", Q_RETURN_ARG(QRectF, at), Q_ARG(int, offset))) return {};
    const QRectF scene = it->mapRectToScene(at);
    return QRect(it->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
  }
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
    return {setFocusAction()};
  }
  void doAction(const QString& name) override {
    if (item() && item()->isEnabled() && name == setFocusAction()) item()->forceActiveFocus(Qt::OtherFocusReason);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

}  // namespace

bool wants(const QQuickItem* item) {
  if (!item || !item->inherits("QQuickTextInput")) return false;
  QObject* const attached = accessibleAttached(item);
  if (!attached || attached->property("ignored").toBool()) return false;
  // Its element may be asked for as it is made, before its role is set.
  const int role = attached->property("role").toInt();
  return role == QAccessible::EditableText || role == QAccessible::NoRole;
}

QAccessibleInterface* make(QQuickItem* item) { return new Element(item); }

}  // namespace KelvoTextFieldElement
