#pragma once
// What a keyboard or screen-reader user meets on a screen of the real windows,
// checked from the window: the screen shows something; everything a mouse can
// press has an accessible object with a name and an action, each offered once;
// every action a control offers does something (a slider's Decrease as well as
// its Increase); a control a mouse cannot reach (under a card) is not offered;
// a Tab walk keeps the focus ring on the item that has the keys, where Space
// does what a click does and Return does it on a button; Shift+Tab walks the
// same ring back; the arrows move a slider and along a list; Escape closes a
// card or pop-over and gives the keys back; and every control a click or a
// screen reader presses, the keys reach (Tab, Shift+Tab, F6 to the sidebar,
// the arrows in a list).
//
// A screen is given as a function that opens it afresh (a press changes the
// screen, so each one that did is reopened before the next). What a press (or
// a text typed and sent) brings onto the screen is walked too, as a second
// level opened by the same press.
#include <QAccessible>
#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>

#include "support/UrlLog.h"
#include "ui/kit/KelvoAccessibleReach.h"
#include "ui/kit/KelvoModal.h"

namespace KeyboardWalk {

// ---- items

// "sessionPanel/launchBar/KelvoPrimaryButton(startFocus)": the nearest named items above it, then its own type and name.
inline QString pathOf(const QObject* object) {
  if (!object) return QStringLiteral("(none)");
  QStringList parts;
  const QString type = QString::fromLatin1(object->metaObject()->className()).section(QLatin1String("_QML"), 0, 0);
  parts << (object->objectName().isEmpty() ? type : type + QLatin1Char('(') + object->objectName() + QLatin1Char(')'));
  const auto* item = qobject_cast<const QQuickItem*>(object);
  for (QQuickItem* up = item ? item->parentItem() : nullptr; up && parts.size() < 4; up = up->parentItem())
    if (!up->objectName().isEmpty()) parts.prepend(up->objectName());
  return parts.join(QLatin1Char('/'));
}

// The first lines two snapshots differ in, for the report.
inline QString changeOf(const QString& before, const QString& after) {
  const QStringList a = before.split(QLatin1Char('\n')), b = after.split(QLatin1Char('\n'));
  QStringList gone, came;
  for (const QString& line : a)
    if (!b.contains(line) && gone.size() < 2) gone << line.trimmed().left(60);
  for (const QString& line : b)
    if (!a.contains(line) && came.size() < 2) came << line.trimmed().left(60);
  return QStringLiteral("[-%1 +%2]").arg(gone.join(QLatin1String(" / ")), came.join(QLatin1String(" / ")));
}

// Shown: visible, not faded out along the way up.
inline bool isShown(const QQuickItem* item) {
  if (!item || !item->isVisible() || item->width() <= 0 || item->height() <= 0) return false;
  for (const QQuickItem* up = item; up; up = up->parentItem())
    if (up->opacity() <= 0.01) return false;
  return true;
}

inline QRectF sceneRect(const QQuickItem* item) {
  return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

inline bool isAncestorOf(const QQuickItem* up, const QQuickItem* item) {
  for (const QQuickItem* i = item ? item->parentItem() : nullptr; i; i = i->parentItem())
    if (i == up) return true;
  return false;
}

inline bool isTextEntry(const QObject* o) {
  return o && (o->inherits("QQuickTextInput") || o->inherits("QQuickTextEdit"));
}

// Whether a QML handler (or any receiver) listens to the signal.
struct SignalPeek : QObject {
  static bool connected(const QObject* object, const char* signature) {
    const int index = object->metaObject()->indexOfSignal(signature);
    if (index < 0) return false;
    return (object->*(&SignalPeek::isSignalConnected))(object->metaObject()->method(index));
  }
};

// Anything that does something with a click: a mouse area or pointer handler
// that is listened to, or a Qt Quick control that takes presses itself (a
// button, a switch, a slider...).
inline bool takesClicks(const QObject* o) {
  if (!o->property("enabled").toBool() && (o->inherits("QQuickItem") || o->inherits("QQuickPointerHandler")))
    return false;
  for (const char* control : {"QQuickAbstractButton", "QQuickSlider", "QQuickRangeSlider", "QQuickDial", "QQuickComboBox",
                              "QQuickSpinBox", "QQuickScrollBar"})
    if (o->inherits(control)) return true;
  if (o->inherits("QQuickDragHandler")) {
    if (o->property("target").value<QObject*>()) return true;
    for (const char* s : {"activeChanged()", "translationChanged(QVector2D)", "centroidChanged()"})
      if (SignalPeek::connected(o, s)) return true;
    return false;
  }
  if (o->inherits("QQuickPointHandler") || o->inherits("QQuickPinchHandler")) {
    for (const char* s : {"activeChanged()", "pointChanged()", "translationChanged(QVector2D)"})
      if (SignalPeek::connected(o, s)) return true;
    return false;
  }
  if (o->inherits("QQuickMouseArea")) {
    const auto buttons = o->property("acceptedButtons").value<Qt::MouseButtons>();
    if (!(buttons & Qt::LeftButton) || !o->property("enabled").toBool()) return false;
    for (const char* s : {"clicked(QQuickMouseEvent*)", "pressed(QQuickMouseEvent*)", "released(QQuickMouseEvent*)",
                          "doubleClicked(QQuickMouseEvent*)", "pressAndHold(QQuickMouseEvent*)"})
      if (SignalPeek::connected(o, s)) return true;
    const QObject* drag = o->property("drag").value<QObject*>();
    return drag && drag->property("target").value<QObject*>();
  }
  if (o->inherits("QQuickTapHandler")) {
    if (!o->property("enabled").toBool()) return false;
    for (const char* s : {"tapped(QEventPoint,Qt::MouseButton)", "singleTapped(QEventPoint,Qt::MouseButton)",
                          "doubleTapped(QEventPoint,Qt::MouseButton)", "longPressed()"})
      if (SignalPeek::connected(o, s)) return true;
  }
  return false;
}

// ---- accessibility

inline bool isControlRole(QAccessible::Role role) {
  switch (role) {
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

// The action a screen reader takes to work the control, if it offers one.
inline QString workingAction(QAccessibleInterface* node) {
  QAccessibleActionInterface* actions = node ? node->actionInterface() : nullptr;
  if (!actions) return {};
  const QStringList names = actions->actionNames();
  for (const QString& a : {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction(),
                           QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::showMenuAction()})
    if (names.contains(a)) return a;
  return {};
}

inline QString nameOf(QAccessibleInterface* node) {
  QString name = node->text(QAccessible::Name).trimmed();
  if (name.isEmpty() && node->object() && !node->object()->inherits("QQuickText"))
    name = node->object()->property("text").toString().trimmed();
  return name;
}

// A control a screen reader can work: a name and an action.
inline bool isWorkable(QQuickItem* item) {
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
  if (!node || !node->isValid() || node->state().invisible) return false;
  if (!isControlRole(node->role()) && !isTextEntry(item)) return false;
  return !nameOf(node).isEmpty() && (!workingAction(node).isEmpty() || isTextEntry(item));
}

// The accessible nodes of a window: shown, with a control role.
inline void collectControls(QAccessibleInterface* node, QList<QAccessibleInterface*>& out, int depth = 0) {
  if (!node || !node->isValid() || depth > 200 || node->state().invisible) return;
  if (isControlRole(node->role())) out << node;
  for (int i = 0; i < node->childCount(); ++i) collectControls(node->child(i), out, depth + 1);
}

inline int countShownNodes(QAccessibleInterface* node, int depth = 0) {
  if (!node || !node->isValid() || depth > 200 || node->state().invisible) return 0;
  int n = node->text(QAccessible::Name).trimmed().isEmpty() ? 0 : 1;
  for (int i = 0; i < node->childCount(); ++i) n += countShownNodes(node->child(i), depth + 1);
  return n;
}

// ---- words said

// A name composed of a label and a part left empty ("Chromium: ", "Maps, "):
// the label is said, what it labels is not.
inline bool isHollowName(const QString& name) {
  const QString n = name.trimmed();
  if (n.isEmpty()) return false;
  for (const QChar c : {QLatin1Char(':'), QLatin1Char(',')})
    if (n.endsWith(c) || n.startsWith(c)) return true;
  return n.contains(QLatin1String(", ,")) || n.contains(QLatin1String(": ,"));
}

// Words as said, for comparing: letters and digits in lower case.
inline QString spokenForm(const QString& text) {
  QString out;
  for (const QChar c : text) out += c.isLetterOrNumber() ? c.toLower() : QLatin1Char(' ');
  return out.simplified();
}

// A part said twice in one element's name, or its name's last part said again
// as its value ("news.example.org, news.example.org"; "Maps, allowed" valued "Allowed").
inline QString saidTwiceIn(QAccessibleInterface* node) {
  const QStringList parts = node->text(QAccessible::Name).split(QStringLiteral(", "), Qt::SkipEmptyParts);
  QStringList seen;
  for (const QString& part : parts) {
    const QString said = spokenForm(part);
    if (said.isEmpty()) continue;
    if (seen.contains(said)) return part.trimmed();
    seen << said;
  }
  const QString value = spokenForm(node->text(QAccessible::Value));
  if (!value.isEmpty() && !seen.isEmpty() && seen.last() == value) return node->text(QAccessible::Value).trimmed();
  return {};
}

// Two items drawn as one piece (a picture and its words in a row, a button
// and its words): one holds the other, or they lie in one holder a few levels up.
inline bool drawnTogether(const QQuickItem* a, const QQuickItem* b) {
  if (!a || !b) return false;
  const auto ancestors = [](const QQuickItem* item) {
    QList<const QQuickItem*> up;
    for (int level = 0; item && level <= 3; ++level, item = item->parentItem()) up << item;
    return up;
  };
  const QList<const QQuickItem*> ofA = ancestors(a);
  for (const QQuickItem* up : ancestors(b))
    if (ofA.contains(up)) return true;
  return false;
}

// Whether an item draws anything a user reads as its label: words, a picture or an icon.
inline bool drawsALabel(const QQuickItem* item, int depth = 0) {
  for (const QQuickItem* child : item->childItems()) {
    if (!isShown(child) || depth > 8) continue;
    if (child->inherits("QQuickText") && !spokenForm(child->property("text").toString()).isEmpty()) return true;
    if (child->inherits("QQuickImageBase") || child->inherits("QQuickPaintedItem") || child->inherits("QQuickShape") ||
        child->inherits("QQuickCanvasItem"))
      return true;
    if (drawsALabel(child, depth + 1)) return true;
  }
  return false;
}

// ---- what a press changed

inline void dumpTree(QAccessibleInterface* node, QStringList& out, int depth = 0) {
  if (!node || !node->isValid() || depth > 200) return;
  const QAccessible::State s = node->state();
  if (s.invisible) return;
  QString line = QString(depth, QLatin1Char(' ')) + QString::number(int(node->role())) + QLatin1Char(' ') +
                 node->text(QAccessible::Name) + QLatin1Char('|') + node->text(QAccessible::Value) +
                 QLatin1Char('|') + node->text(QAccessible::Description);
  if (s.checked) line += QStringLiteral(" checked");
  if (s.disabled) line += QStringLiteral(" disabled");
  if (s.expanded) line += QStringLiteral(" expanded");
  if (s.selected) line += QStringLiteral(" selected");
  if (isTextEntry(node->object())) line += QStringLiteral(" text=") + node->object()->property("text").toString();
  out << line;
  for (int i = 0; i < node->childCount(); ++i) dumpTree(node->child(i), out, depth + 1);
}

// An item a user stops on with Tab: one that asks for Tab focus, a text entry,
// or anything named for a screen reader; not a pop-up's own frame.
inline bool isStop(QQuickItem* item) {
  if (item->activeFocusOnTab() || isTextEntry(item)) return true;
  if (item->inherits("QQuickPopupItem")) return false;
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
  return node && (isControlRole(node->role()) || !node->text(QAccessible::Name).isEmpty());
}

// ---- hit testing: what a click at a point reaches

// Qt's overlay layer, where every pop-up opens, takes a press only while a modal
// pop-up is open: a press beside a non-modal one (closed on a press outside its
// parent) goes on to what lies under it.
inline bool hasModalPopupOpen(QQuickItem* overlay) {
  for (QQuickItem* child : overlay->childItems()) {
    const QObject* popup = child->inherits("QQuickPopupItem") ? child->parent() : nullptr;
    if (popup && popup->property("visible").toBool() && popup->property("modal").toBool()) return true;
  }
  return false;
}

// The pop-over a hit lands in, when it is a non-modal one: a transient panel
// over part of the screen, not a card. What it covers stays the user's (a
// screen reader reaches it, a press beside the pop-over closes it).
inline const QQuickItem* transientPopupOf(const QQuickItem* hit) {
  for (const QQuickItem* up = hit; up; up = up->parentItem())
    if (up->inherits("QQuickPopupItem")) {
      const QObject* popup = up->parent();
      return popup && !popup->property("modal").toBool() ? up : nullptr;
    }
  return nullptr;
}

// The non-modal pop-over open in the window, if any.
inline const QQuickItem* openTransientPopup(QQuickWindow* window) {
  for (QQuickItem* child : window->contentItem()->childItems()) {
    if (!child->inherits("QQuickOverlay")) continue;
    for (QQuickItem* item : child->childItems()) {
      const QObject* popup = item->inherits("QQuickPopupItem") ? item->parent() : nullptr;
      if (popup && popup->property("visible").toBool() && !popup->property("modal").toBool()) return item;
    }
  }
  return nullptr;
}

inline bool takesMouse(QQuickItem* item) {
  if (item->inherits("QQuickOverlay")) return hasModalPopupOpen(item);
  if (item->acceptedMouseButtons() & Qt::LeftButton) return true;
  for (QObject* child : item->children())
    if (child->inherits("QQuickPointerHandler") && child->property("enabled").toBool() &&
        !child->inherits("QQuickHoverHandler"))
      return true;
  return false;
}

inline QQuickItem* itemAt(QQuickItem* item, const QPointF& scene) {
  if (!item->isVisible() || !item->isEnabled() || item->opacity() <= 0.01) return nullptr;
  const QPointF local = item->mapFromScene(scene);
  const bool inside = QRectF(0, 0, item->width(), item->height()).contains(local);
  if (item->clip() && !inside) return nullptr;
  QList<QQuickItem*> children = item->childItems();
  std::stable_sort(children.begin(), children.end(), [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
  for (auto it = children.crbegin(); it != children.crend(); ++it)
    if (QQuickItem* hit = itemAt(*it, scene)) return hit;
  return inside && takesMouse(item) ? item : nullptr;
}

// A control's own click lands on it, inside it, on what holds it, or on a
// sibling's area laid over it (a text with an area beside it).
inline bool reaches(QQuickItem* hit, QQuickItem* control) {
  if (hit == control || isAncestorOf(control, hit) || isAncestorOf(hit, control)) return true;
  QQuickItem* up = control->parentItem();
  for (int level = 0; up && level < 2; ++level, up = up->parentItem())
    if (isAncestorOf(up, hit)) return true;
  return false;
}

// ---- the focus ring: a bordered rectangle whose border comes with focus

struct Border {
  bool shown = false;
  QString look;
};

inline Border borderOf(QQuickItem* rect) {
  Border b;
  const QObject* pen = rect->property("border").value<QObject*>();
  if (!pen) return b;
  const qreal width = pen->property("width").toReal();
  const QColor color = pen->property("color").value<QColor>();
  b.shown = isShown(rect) && width > 0 && color.alpha() > 0;
  b.look = b.shown ? QStringLiteral("%1 %2").arg(width).arg(color.name(QColor::HexArgb)) : QString();
  return b;
}

// How strongly a look draws: its width, then its colour's alpha (none when hidden).
inline std::pair<qreal, int> strengthOf(const QString& look) {
  if (look.isEmpty()) return {0, 0};
  return {look.section(QLatin1Char(' '), 0, 0).toDouble(), QColor(look.section(QLatin1Char(' '), 1, 1)).alpha()};
}

// Hidden ones too: a ring is often a rectangle that shows with the focus.
inline void collectRects(QQuickItem* item, QHash<QQuickItem*, QString>& out) {
  if (item->inherits("QQuickRectangle")) {
    const Border b = borderOf(item);
    out.insert(item, b.look);
  }
  for (QQuickItem* child : item->childItems()) collectRects(child, out);
}

// The ring marks the focused item when one holds the other's middle.
inline bool marks(QQuickItem* ring, QQuickItem* focused) {
  const QRectF r = sceneRect(ring).adjusted(-6, -6, 6, 6);
  const QRectF f = sceneRect(focused);
  return r.contains(f.center()) || f.adjusted(-6, -6, 6, 6).contains(sceneRect(ring).center());
}

// A ring drawn round the item itself: each edge within a few pixels of the item's.
inline bool hugs(QQuickItem* ring, QQuickItem* item) {
  const QRectF r = sceneRect(ring), f = sceneRect(item);
  return qAbs(r.left() - f.left()) <= 6 && qAbs(r.top() - f.top()) <= 6 && qAbs(r.right() - f.right()) <= 6 &&
         qAbs(r.bottom() - f.bottom()) <= 6;
}

// A rectangle well inside a bigger item (a field of a page that has the keys)
// is not that item's ring.
inline bool isWellInside(QQuickItem* rect, QQuickItem* item) {
  const QRectF r = sceneRect(rect), f = sceneRect(item);
  return f.contains(r) && (r.width() + 12 < f.width() || r.height() + 12 < f.height());
}

// A list row's highlight (the row Return in its field would take) keeps its
// accent border wherever the keys are: a mark of the highlight, not a ring.
inline bool isHighlightMark(QQuickItem* rect) {
  return rect->property("isHighlighted").toBool() && !rect->hasActiveFocus();
}

// Outlines that stay are thin; a ring is drawn at least 2 wide.
inline bool isRingWide(QQuickItem* rect) {
  const QObject* pen = rect->property("border").value<QObject*>();
  return pen && pen->property("width").toReal() >= 2;
}

// Follows rectangles whose border changes with Tab. A rectangle's first change
// tells its look at rest: the look it left, unless it left a stronger one (a
// wider or more opaque border), or it marks the item that had the keys before
// the first Tab (its ring was lit then and goes out now, whatever its colours).
// It is lit (a ring) while its look is not its rest look.
class RingTracker {
 public:
  explicit RingTracker(QQuickWindow* window) : window_(window), startFocus_(window->activeFocusItem()) {
    collectRects(window->contentItem(), last_);
    if (startFocus_ && startFocus_ != window->contentItem())
      for (auto it = last_.cbegin(); it != last_.cend(); ++it)
        if (!it.value().isEmpty() && hugs(it.key(), startFocus_) && isRingWide(it.key()))
          startLit_.insert(it.key(), it.value());
  }
  void step() {
    QHash<QQuickItem*, QString> now;
    collectRects(window_->contentItem(), now);
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
      QQuickItem* rect = it.key();
      if (rest_.contains(rect) || !last_.contains(rect) || last_.value(rect) == it.value()) continue;
      const QString& before = last_.value(rect);
      // Coming into sight (a page that showed, an entry that became enabled)
      // is not the focus arriving, unless it marks the item with the keys.
      QQuickItem* focused = window_->activeFocusItem();
      if (before.isEmpty() && !(focused && focused != window_->contentItem() && marks(rect, focused))) continue;
      const bool wasLitAtStart = !before.isEmpty() && startFocus_ && startFocus_ != window_->contentItem() &&
                                 marks(rect, startFocus_) && !isWellInside(rect, startFocus_);
      const bool weaker = strengthOf(it.value()) < strengthOf(before);
      rest_.insert(rect, weaker || wasLitAtStart ? it.value() : before);
    }
    lit_.clear();
    for (auto it = now.cbegin(); it != now.cend(); ++it)
      if (!it.value().isEmpty() && rest_.contains(it.key()) && rest_.value(it.key()) != it.value())
        lit_ << it.key();
    // A card whose one stop had the keys, ring and all, before the first Tab:
    // Tab leaves them there, so its ring never changes and is taken as it was.
    if (window_->activeFocusItem() == startFocus_)
      for (auto it = startLit_.cbegin(); it != startLit_.cend(); ++it)
        if (!rest_.contains(it.key()) && now.value(it.key()) == it.value() && !lit_.contains(it.key()))
          lit_ << it.key();
    last_ = now;
  }
  QList<QQuickItem*> rings() const { return lit_; }

 private:
  QQuickWindow* window_;
  QPointer<QQuickItem> startFocus_;
  QHash<QQuickItem*, QString> last_;
  QHash<QQuickItem*, QString> rest_;  // rectangle -> its look without the focus
  QHash<QQuickItem*, QString> startLit_;  // shown around the start's focus before any Tab
  QList<QQuickItem*> lit_;
};

// The control a ring belongs to, for the report: the first item up that takes focus or has a control's role.
inline QQuickItem* ownerOf(QQuickItem* ring) {
  for (QQuickItem* up = ring->parentItem(); up; up = up->parentItem()) {
    if (up->activeFocusOnTab()) return up;
    if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(up); node && isControlRole(node->role()))
      return up;
  }
  return ring->parentItem();
}

inline QString describe(QQuickItem* item) {
  if (!item) return QStringLiteral("(nothing)");
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
  const QString name = node ? nameOf(node) : QString();
  return name.isEmpty() ? pathOf(item) : QStringLiteral("\"%1\" (%2)").arg(name, pathOf(item));
}

// A stop of the Tab walk that a user reaches again by the same Tabs.
struct Stop {
  int tabs = 0;
  QString key;
  // Its accessible role, and whether controls of the same role stand beside it (a list, a segmented control).
  int role = -1;
  bool grouped = false;
  // It came with a press (a second level): the walk presses only what is new there.
  bool isNew = true;
};

// ---- what the keys reach

// Finds a control again in another opening of the screen: its place and name.
inline QString controlKey(QAccessibleInterface* node) {
  return pathOf(node->object()) + QLatin1Char('|') + nameOf(node);
}

// Shown controls in an item (not those inside another control), a few levels down.
inline void controlsInside(QQuickItem* item, QList<QAccessibleInterface*>& out, int depth) {
  for (QQuickItem* child : item->childItems()) {
    if (!child->isVisible() || child->opacity() <= 0.01 || child->width() <= 0 || child->height() <= 0) continue;
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(child);
    if (node && node->isValid() && isControlRole(node->role())) {
      out << node;
      continue;
    }
    if (depth > 0) controlsInside(child, out, depth - 1);
  }
}

// The controls an item with the keys works: those it lies in (itself too),
// and the one control inside it when it holds just one (a row that takes the
// keys for its box).
inline void noteHeld(QQuickItem* focused, QSet<QString>& out) {
  if (!focused || !focused->window() || focused == focused->window()->contentItem()) return;
  for (QQuickItem* up = focused; up; up = up->parentItem())
    if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(up);
        node && node->isValid() && isControlRole(node->role()))
      out.insert(controlKey(node));
  QList<QAccessibleInterface*> inside;
  controlsInside(focused, inside, 6);
  if (inside.size() == 1) out.insert(controlKey(inside.first()));
}

// Rows the arrows highlight while their field keeps the keys, and a focused list's current row.
inline void noteHighlights(QQuickItem* item, QSet<QString>& out) {
  if (!item->isVisible() || item->opacity() <= 0.01) return;
  if (item->property("isHighlighted").toBool()) noteHeld(item, out);
  if (item->inherits("QQuickItemView") && item->hasActiveFocus())
    if (auto* current = item->property("currentItem").value<QQuickItem*>()) noteHeld(current, out);
  for (QQuickItem* child : item->childItems()) noteHighlights(child, out);
}

// Controls a screen reader hears as selected (a page's dot, a tab): one the
// arrows select is worked by them, as a page control is by its arrow keys.
inline void noteSelected(QQuickItem* item, QSet<QString>& out) {
  if (!item->isVisible() || item->opacity() <= 0.01) return;
  if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
      node && node->isValid() && isControlRole(node->role()) && node->state().selected)
    out.insert(controlKey(node));
  for (QQuickItem* child : item->childItems()) noteSelected(child, out);
}

// Controls of the same role beside the item: in its holder or the holder's holder.
inline bool hasLikeBeside(QQuickItem* item, QAccessible::Role role) {
  QQuickItem* up = item->parentItem();
  for (int level = 0; up && level < 2; ++level, up = up->parentItem()) {
    QList<QAccessibleInterface*> inside;
    controlsInside(up, inside, 2);
    const int likes = int(std::count_if(inside.cbegin(), inside.cend(), [&](QAccessibleInterface* n) { return n->role() == role; }));
    if (likes > 1) return true;
  }
  return false;
}

// ---- the walk

// A tooltip shown for the control under the pointer (`popupItem`, a popup's
// item): it shows what the pointer rests on, never what a key brought.
inline bool isPointerTip(const QQuickItem* popupItem) {
  const QObject* popup = popupItem && popupItem->inherits("QQuickPopupItem") ? popupItem->parent() : nullptr;
  if (!popup || !popup->inherits("QQuickToolTip")) return false;
  const auto* owner = popup->property("parent").value<QQuickItem*>();
  return owner && owner->property("hovered").toBool();
}
inline bool inPointerTip(const QQuickItem* item) {
  for (const QQuickItem* up = item; up; up = up->parentItem())
    if (isPointerTip(up)) return true;
  return false;
}

// Clicks at `at` as a user would, then takes the pointer off the window: no
// hover outlives the click (a tooltip timed to open under the pointer) into
// what the keys do next.
inline void click(QQuickWindow* window, QPoint at) {
  QTest::mouseClick(window, Qt::LeftButton, {}, at);
  QTest::mouseMove(window, QPoint(-1, -1));
}

// The card or pop-over on top of the window, if one is open.
inline QQuickItem* openLayerItem(QQuickWindow* window) {
  if (QQuickItem* root = KelvoModal::topRoot(window); root && isShown(root)) return root;
  for (QQuickItem* child : window->contentItem()->childItems()) {
    if (!child->inherits("QQuickOverlay")) continue;
    for (QQuickItem* item : child->childItems()) {
      const QObject* popup = item->inherits("QQuickPopupItem") ? item->parent() : nullptr;
      if (popup && popup->property("visible").toBool() && !isPointerTip(item)) return item;
    }
  }
  return nullptr;
}

class Walker {
 public:
  // Opens the screen afresh and gives its window (null when it did not open).
  using Open = std::function<QQuickWindow*()>;
  // What else a press can change that a window does not show (a store, the engine).
  using World = std::function<QString()>;
  // Moves time on until the screen is still.
  using Settle = std::function<void()>;
  // Puts back what a press stored where a reopened screen finds it again
  // (the presets, the running session); may be empty.
  using Reset = std::function<void()>;

  Walker(QString screen, Open open, World world, Settle settle, Reset reset = {})
      : screen_(std::move(screen)),
        open_(std::move(open)),
        world_(std::move(world)),
        settle_(std::move(settle)),
        reset_(std::move(reset)) {}

  QStringList faults;
  // Moves the program's clock on past a card's leaving (its fade out); may be empty.
  std::function<void()> letTimePass;

  void run() {
    QQuickWindow* window = reopen();
    if (!window) {
      // A press that opened the second level once and not again is told by the first.
      if (level_ == 1) fault(QStringLiteral("did not open"));
      return;
    }
    if (countShownNodes(QAccessible::queryAccessibleInterface(window)) == 0) {
      fault(QStringLiteral("did not load: its accessibility tree is empty"));
      return;
    }
    startKeys_ = shownKeys(window);
    startLayer_ = openLayer(window);
    checkKeysShown(QStringLiteral("as it opens"));
    // KELVO_WALK_TIMES=1 tells how long each part of the walk takes.
    QElapsedTimer clock;
    clock.start();
    const auto timed = [&](const char* part) {
      if (qEnvironmentVariableIntValue("KELVO_WALK_TIMES") == 1)
        qInfo().noquote() << screen_ << part << clock.restart() << "ms";
    };
    checkPressables(window);
    checkWordsSaidOnce(window);
    checkReach(window);
    pressEveryAction();
    timed("actions");
    // A window that never takes the focus (the tray's tour panel) has no Tab
    // order: a keyboard does not reach it, a screen reader does.
    if (takesFocus(window_)) {
      checkFocusActions();
      tabWalk();
      timed("tab walk");
      if (level_ == 1) backWalk();
      checkEscape();
      timed("back walk, escape");
      checkKeyReach();
      timed("reach");
    }
    walkNext();
    timed("second level");
  }
  static bool takesFocus(const QWindow* window) {
    return window && !(window->flags() & Qt::WindowDoesNotAcceptFocus);
  }

  // Presses already tried in the same state (a screen of the run) of the same run.
  static QSet<QString>& tried() {
    static QSet<QString> keys;
    return keys;
  }

 private:
  QString screen_;
  Open open_;
  World world_;
  Settle settle_;
  Reset reset_;
  QPointer<QQuickWindow> window_;
  bool dirty_ = false;
  bool opened_ = false;
  std::unique_ptr<UrlLog> urls_ = std::make_unique<UrlLog>();

  // 1 on the screen as opened; 2 on what a press there brought (walked for what is new only).
  int level_ = 1;
  QSet<QString> known_;          // on the second level: the controls the screen had before the press
  QStringList parentFaults_;     // on the second level: what the screen itself was found to do wrong
  QStringList faultTexts_;
  QSet<QString> startKeys_;      // the controls and entries of the screen as opened
  QString startLayer_;           // the card or pop-over open on it
  QSet<QString> inert_;          // controls whose actions and click all do nothing (a "Soon" row)
  QSet<QString> reached_;        // the controls the keys reached
  QList<Stop> stops_;            // the Tab ring from the start
  bool cycled_ = false;          // Tab came round to a stop already met
  // Presses that brought new controls, walked after the screen's own.
  struct Next {
    QString name;
    std::function<bool(QQuickWindow*)> act;
  };
  QList<Next> next_;
  QSet<QString> nextKeys_;

  void fault(const QString& text) {
    if (parentFaults_.contains(text)) return;
    const QString line = screen_ + QStringLiteral(": ") + text;
    if (!faults.contains(line)) faults << line;
    faultTexts_ << text;
  }
  QString triedKey(const QString& what) const { return screen_ + QLatin1Char('|') + what; }

  // The shown, enabled controls and text entries of a window, by key.
  static QSet<QString> shownKeys(QQuickWindow* window) {
    QSet<QString> keys;
    const std::function<void(QAccessibleInterface*, int)> gather = [&](QAccessibleInterface* node, int depth) {
      if (!node || !node->isValid() || depth > 200 || node->state().invisible) return;
      auto* item = qobject_cast<QQuickItem*>(node->object());
      if ((isControlRole(node->role()) || isTextEntry(item)) && !node->state().disabled && (!item || isShown(item)))
        keys.insert(controlKey(node));
      for (int i = 0; i < node->childCount(); ++i) gather(node->child(i), depth + 1);
    };
    gather(QAccessible::queryAccessibleInterface(window), 0);
    return keys;
  }

  // What a press brought: walked as a second level when it opened a card or
  // pop-over, or added controls and left the others (not a way to another
  // screen, walked as a screen of its own).
  void noteRevealed(const QString& name, std::function<bool(QQuickWindow*)> act) {
    if (level_ > 1 || !window_) return;
    const QSet<QString> now = shownKeys(window_);
    const QSet<QString> added = now - startKeys_;
    const qsizetype gone = (startKeys_ - now).size();
    const QString layer = openLayer(window_);
    // A whole page that came (Settings over Home) is a screen of its own.
    if (added.isEmpty() || added.size() > 12 || (gone > 2 && (layer.isEmpty() || layer == startLayer_))) return;
    if (next_.size() >= 4) return;  // the time limit of a group
    if ((added - nextKeys_).isEmpty()) return;  // met after another press
    nextKeys_ += added;
    next_ << Next{name, std::move(act)};
  }

  void walkNext() {
    for (const Next& next : std::as_const(next_)) {
      const Open open = [open = open_, settle = settle_, act = next.act]() -> QQuickWindow* {
        QQuickWindow* window = open();
        if (!window) return nullptr;
        if (takesFocus(window)) {
          window->requestActivate();
          (void)QTest::qWaitForWindowActive(window, 2000);
        }
        settle();
        if (!act(window)) return nullptr;
        settle();
        return window;
      };
      Walker second(screen_ + QStringLiteral(" > ") + next.name, open, world_, settle_, reset_);
      second.level_ = 2;
      second.letTimePass = letTimePass;
      second.known_ = startKeys_;
      second.parentFaults_ = faultTexts_;
      second.run();
      for (const QString& line : std::as_const(second.faults))
        if (!faults.contains(line)) faults << line;
      urls_ = std::make_unique<UrlLog>();  // the second level's log let the links go
    }
  }

  // Each opening after the first starts from the world the screen opened in:
  // what a press stored (a shortcut cleared) is put back first, or the walks
  // that follow (Shift+Tab's ring against Tab's) would meet another state.
  QQuickWindow* reopen() {
    if (reset_ && (opened_ || level_ > 1)) reset_();
    opened_ = true;
    window_ = open_();
    dirty_ = false;
    if (window_) {
      if (takesFocus(window_)) {
        window_->requestActivate();
        (void)QTest::qWaitForWindowActive(window_, 2000);
      }
      settle_();
    }
    return window_;
  }
  QQuickWindow* fresh() { return dirty_ || !window_ ? reopen() : window_.data(); }

  QString snapshot() {
    QStringList lines;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
      if (!w->isVisible()) continue;
      lines << QStringLiteral("window ") + w->title();
      dumpTree(QAccessible::queryAccessibleInterface(w), lines);
    }
    lines << QStringLiteral("urls ") + urls_->opened.join(QLatin1Char(' '));
    lines << QStringLiteral("clipboard ") + QGuiApplication::clipboard()->text();
    if (world_) lines << world_();
    return lines.join(QLatin1Char('\n'));
  }

  // The state a press starts from. The links opened and the clipboard keep
  // what earlier presses put there; each press is judged by what it adds.
  QString pressStart() {
    urls_->opened.clear();
    QGuiApplication::clipboard()->clear();
    return snapshot();
  }

  // (b) What a mouse presses, a screen reader finds with a name and an action.
  void checkPressables(QQuickWindow* window) {
    QList<QQuickItem*> items;
    const std::function<void(QQuickItem*)> gather = [&](QQuickItem* item) {
      if (!isShown(item) || !item->isEnabled()) return;
      items << item;
      for (QQuickItem* child : item->childItems()) gather(child);
    };
    gather(window->contentItem());
    for (QQuickItem* item : items) {
      QList<QObject*> takers;
      if (takesClicks(item)) takers << item;
      for (QObject* child : item->children())
        if (child->inherits("QQuickPointerHandler") && takesClicks(child)) takers << child;
      // Under the card on top (KelvoModal) the card's backdrop takes the click, not the area.
      if (takers.isEmpty() || isModalBackdrop(item) || KelvoModal::covers(item)) continue;
      if (!hasWorkableNear(item))
        fault(QStringLiteral("%1 takes clicks but no accessible control with a name and an action holds it")
                  .arg(pathOf(takers.first())));
    }
    QList<QAccessibleInterface*> controls;
    collectControls(QAccessible::queryAccessibleInterface(window), controls);
    for (QAccessibleInterface* node : controls) {
      if (node->state().disabled) continue;
      auto* item = qobject_cast<QQuickItem*>(node->object());
      if (item && !isShown(item)) continue;
      if (nameOf(node).isEmpty())
        fault(QStringLiteral("%1 (role %2) has no name").arg(pathOf(node->object())).arg(int(node->role())));
      else if (isHollowName(node->text(QAccessible::Name)))
        fault(QStringLiteral("%1 (role %2) has a name with a part left empty: \"%3\"")
                  .arg(pathOf(node->object()))
                  .arg(int(node->role()))
                  .arg(node->text(QAccessible::Name)));
      else if (workingAction(node).isEmpty() && node->role() != QAccessible::HotkeyField)
        fault(QStringLiteral("%1 (role %2) has no press, toggle or increase action").arg(describe(item)).arg(int(node->role())));
      // A button with words of its own shows them: one drawn with none is an empty box to see.
      if (item && node->role() == QAccessible::Button && item->property("text").typeId() == QMetaType::QString &&
          spokenForm(item->property("text").toString()).isEmpty() && !drawsALabel(item))
        fault(QStringLiteral("%1 is a button that shows no label").arg(describe(item)));
      // A screen reader lists each action as offered: one offered twice reads as two.
      if (QAccessibleActionInterface* actions = node->actionInterface()) {
        const QStringList names = actions->actionNames();
        for (const QString& name : names)
          if (names.count(name) > 1) {
            fault(QStringLiteral("%1 offers its %2 action twice").arg(describe(item), name));
            break;
          }
      }
    }
  }

  // (b) Each element says its words once, and no element says again what the
  // one beside it (or the one it lies in) just said: a screen reader reads
  // them one after the other.
  void checkWordsSaidOnce(QQuickWindow* window) {
    const std::function<void(QAccessibleInterface*, int)> visit = [&](QAccessibleInterface* node, int depth) {
      if (!node || !node->isValid() || depth > 200 || node->state().invisible) return;
      auto* item = qobject_cast<QQuickItem*>(node->object());
      const bool shown = !item || isShown(item);
      if (shown && depth > 0) {
        if (const QString twice = saidTwiceIn(node); !twice.isEmpty())
          fault(QStringLiteral("%1 says \"%2\" twice").arg(describe(item), twice));
      }
      // Beside each other: a child after its holder, a sibling after a sibling.
      QString before = shown && depth > 0 ? spokenForm(node->text(QAccessible::Name)) : QString();
      QAccessibleInterface* beforeNode = node;
      for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child || !child->isValid() || child->state().invisible) continue;
        auto* childItem = qobject_cast<QQuickItem*>(child->object());
        if (childItem && !isShown(childItem)) continue;
        const QString said = spokenForm(child->text(QAccessible::Name));
        if (said.isEmpty()) continue;
        // (A control named by the label before it is how a labelled field reads.)
        if (said == before && !isControlRole(child->role()) && !isTextEntry(childItem) &&
            drawnTogether(qobject_cast<QQuickItem*>(beforeNode->object()), childItem))
          fault(QStringLiteral("%1 says \"%2\" again after %3")
                    .arg(describe(childItem), child->text(QAccessible::Name).trimmed(),
                         describe(qobject_cast<QQuickItem*>(beforeNode->object()))));
        before = said;
        beforeNode = child;
      }
      for (int i = 0; i < node->childCount(); ++i) visit(node->child(i), depth + 1);
    };
    visit(QAccessible::queryAccessibleInterface(window), 0);
  }

  // The backdrop of the card on top (KelvoModal) closes the card on a click; the
  // keyboard and a screen reader close it with Escape or the card's own Cancel
  // or Close control, so it needs no element of its own. It fills the card's
  // root, which holds a control a screen reader can work, or the card shows in
  // a window of its own (the tour's menu-bar step).
  static bool isModalBackdrop(QQuickItem* area) {
    QQuickItem* root = area->window() ? KelvoModal::topRoot(area->window()) : nullptr;
    if (!root || !isAncestorOf(root, area)) return false;
    const QRectF card = sceneRect(root).adjusted(1, 1, -1, -1);
    return sceneRect(area).contains(card) && (hasWorkableInside(root, 12) || hasWorkableElsewhere(area->window()));
  }
  static bool hasWorkableElsewhere(QQuickWindow* window) {
    for (QWindow* w : QGuiApplication::topLevelWindows())
      if (auto* other = qobject_cast<QQuickWindow*>(w); other && other != window && other->isVisible() &&
                                                        hasWorkableInside(other->contentItem(), 12))
        return true;
    return false;
  }

  // The area's own item, what holds it (a few levels up), or what lies beside it in the same holder.
  static bool hasWorkableNear(QQuickItem* area) {
    if (isWorkable(area)) return true;
    QQuickItem* up = area->parentItem();
    for (int level = 0; up && level < 4; ++level, up = up->parentItem()) {
      if (isWorkable(up)) return true;
      if (level < 1)
        for (QQuickItem* sibling : up->childItems())
          if (sibling != area && isShown(sibling) && (isWorkable(sibling) || hasWorkableInside(sibling, 2))) return true;
    }
    return hasWorkableInside(area, 3);
  }
  static bool hasWorkableInside(QQuickItem* item, int depth) {
    for (QQuickItem* child : item->childItems()) {
      if (!isShown(child)) continue;
      if (isWorkable(child) || (depth > 0 && hasWorkableInside(child, depth - 1))) return true;
    }
    return false;
  }

  // A control offered to a screen reader is one a click can reach, and no disabled one is offered as enabled.
  void checkReach(QQuickWindow* window) {
    // A control kept for the screen reader goes once the keys have left it a moment.
    for (auto it = held_.begin(); it != held_.end();) {
      QQuickItem* item = it->first.data();
      if (!item || !KelvoAccessibleReach::isHeldForScreenReader(item)) {
        it = held_.erase(it);
        continue;
      }
      if (!item->hasActiveFocus() && it->second.hasExpired(4000))
        fault(QStringLiteral("%1 is kept out of reach for a screen reader long after the keys left it").arg(describe(item)));
      ++it;
    }
    QList<QAccessibleInterface*> controls;
    collectControls(QAccessible::queryAccessibleInterface(window), controls);
    for (QAccessibleInterface* node : controls) {
      auto* item = qobject_cast<QQuickItem*>(node->object());
      if (!item || !isShown(item) || node->state().disabled) continue;
      if (!item->isEnabled()) {
        fault(QStringLiteral("%1 is disabled but offered to a screen reader as enabled").arg(describe(item)));
        continue;
      }
      const QPointF middle = sceneRect(item).center();
      if (!QRectF(QPointF(), window->size()).contains(middle) || !isInsideClips(item, middle)) continue;
      QQuickItem* hit = itemAt(window->contentItem(), middle);
      if (!hit || reaches(hit, item)) continue;
      if (const QQuickItem* popup = transientPopupOf(hit); popup && !isAncestorOf(popup, item)) continue;
      // Kept a moment for the screen reader that still holds it as the focus it left.
      if (KelvoAccessibleReach::isHeldForScreenReader(item)) {
        if (std::none_of(held_.cbegin(), held_.cend(), [&](const auto& h) { return h.first == item; })) {
          QElapsedTimer since;
          since.start();
          held_.append({QPointer<QQuickItem>(item), since});
        }
        continue;
      }
      fault(QStringLiteral("%1 lies under %2, yet a screen reader is offered it").arg(describe(item), pathOf(hit)));
    }
  }
  QList<std::pair<QPointer<QQuickItem>, QElapsedTimer>> held_;
  static bool isInsideClips(QQuickItem* item, const QPointF& scene) {
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem())
      if (up->clip() && !sceneRect(up).contains(scene)) return false;
    return true;
  }

  // Finds the control again on a fresh screen: its place, its name and its rank among its likes.
  static QString keyOf(QAccessibleInterface* node) { return controlKey(node); }
  QAccessibleInterface* findControl(const QString& key, int rank) { return findControlIn(window_, key, rank); }

  // A control found again in a window, by its key and rank among its likes.
  static QAccessibleInterface* findControlIn(QQuickWindow* window, const QString& key, int rank) {
    if (!window) return nullptr;
    QList<QAccessibleInterface*> controls;
    collectControls(QAccessible::queryAccessibleInterface(window), controls);
    int seen = 0;
    for (QAccessibleInterface* node : controls)
      if (keyOf(node) == key && seen++ == rank) return node;
    return nullptr;
  }

  // The actions that work a control, each once, as it offers them.
  static QStringList workingActions(QAccessibleInterface* node) {
    QStringList out;
    QAccessibleActionInterface* actions = node ? node->actionInterface() : nullptr;
    if (!actions) return out;
    for (const QString& name : actions->actionNames())
      if (!out.contains(name) &&
          (name == QAccessibleActionInterface::pressAction() || name == QAccessibleActionInterface::toggleAction() ||
           name == QAccessibleActionInterface::increaseAction() || name == QAccessibleActionInterface::decreaseAction() ||
           name == QAccessibleActionInterface::showMenuAction()))
        out << name;
    return out;
  }

  // (c) Every action a screen reader takes does something, in every state the control shows in.
  void pressEveryAction() {
    struct Target {
      QString key;
      int rank;
      QString action;
    };
    QList<Target> targets;
    {
      QList<QAccessibleInterface*> controls;
      collectControls(QAccessible::queryAccessibleInterface(fresh()), controls);
      QHash<QString, int> ranks;
      for (QAccessibleInterface* node : controls) {
        const QString key = keyOf(node);
        const int rank = ranks[key]++;
        auto* item = qobject_cast<QQuickItem*>(node->object());
        if (node->state().disabled || !item || !isShown(item) || known_.contains(key)) continue;
        for (const QString& action : workingActions(node))
          if (!tried().contains(triedKey(key + QLatin1Char('|') + action))) targets << Target{key, rank, action};
      }
    }
    const QString increase = QAccessibleActionInterface::increaseAction();
    const QString decrease = QAccessibleActionInterface::decreaseAction();
    for (const auto& [key, rank, action] : targets) {
      fresh();
      QAccessibleInterface* node = findControl(key, rank);
      if (!node || !node->actionInterface()) continue;
      tried().insert(triedKey(key + QLatin1Char('|') + action));
      const QString label = describe(qobject_cast<QQuickItem*>(node->object()));
      QPointer<QQuickItem> item = qobject_cast<QQuickItem*>(node->object());
      QString before = pressStart();
      node->actionInterface()->doAction(action);
      settle_();
      if (!window_) return;
      if (snapshot() != before) {
        dirty_ = true;
        noteRevealed(QStringLiteral("%1 %2").arg(action, label), [key = key, rank = rank, action = action](QQuickWindow* w) {
          QAccessibleInterface* again = findControlIn(w, key, rank);
          if (!again || !again->actionInterface()) return false;
          again->actionInterface()->doAction(action);
          return true;
        });
        continue;
      }
      // A value at its end moves the other way first, then back.
      if (action == increase || action == decrease) {
        dirty_ = true;
        node = item ? QAccessible::queryAccessibleInterface(item.data()) : nullptr;
        if (!node || !node->actionInterface()) continue;
        node->actionInterface()->doAction(action == increase ? decrease : increase);
        settle_();
        if (!window_ || !item) continue;
        before = snapshot();
        node = QAccessible::queryAccessibleInterface(item.data());
        node->actionInterface()->doAction(action);
        settle_();
        if (window_ && snapshot() == before) fault(QStringLiteral("%1: its %2 action does nothing").arg(label, action));
        continue;
      }
      // Nothing happened: a fault when a click does something (a tab already
      // shown does nothing either way).
      if (item && !clickReaches(item)) scrollIntoView(item);
      if (!item || !window_ || !clickReaches(item)) continue;
      // Beside an open pop-over a click also closes it, which the press need not do.
      if (const QQuickItem* popup = openTransientPopup(window_); popup && !isAncestorOf(popup, item)) continue;
      click(window_, sceneRect(item).center().toPoint());
      settle_();
      if (const QString after = snapshot(); after != before) {
        fault(QStringLiteral("%1: its %2 action does nothing, a click does %3").arg(label, action, changeOf(before, after)));
        dirty_ = true;
      } else {
        inert_.insert(key);
        // A button with nothing on it that does nothing is a leftover of a
        // state without a control. (One with a label may act outside what the
        // walk sees: a request to the desktop or the shell.)
        node = item ? QAccessible::queryAccessibleInterface(item.data()) : nullptr;
        if (node && node->role() == QAccessible::Button && action == QAccessibleActionInterface::pressAction() &&
            item->property("text").typeId() == QMetaType::QString &&
            spokenForm(item->property("text").toString()).isEmpty() && !drawsALabel(item))
          fault(QStringLiteral("%1: neither its press nor a click does anything").arg(label));
      }
    }
  }

  // A control that offers to take the keys takes them.
  void checkFocusActions() {
    QQuickWindow* window = fresh();
    if (!window) return;
    QList<QAccessibleInterface*> controls;
    collectControls(QAccessible::queryAccessibleInterface(window), controls);
    QList<QPointer<QQuickItem>> items;
    for (QAccessibleInterface* node : controls) {
      auto* item = qobject_cast<QQuickItem*>(node->object());
      if (!item || node->state().disabled || !isShown(item) || known_.contains(keyOf(node)) || KelvoModal::covers(item))
        continue;
      if (const QQuickItem* popup = openTransientPopup(window); popup && !isAncestorOf(popup, item)) continue;
      if (QAccessibleActionInterface* actions = node->actionInterface();
          actions && actions->actionNames().contains(QAccessibleActionInterface::setFocusAction()))
        items << item;
    }
    for (const QPointer<QQuickItem>& item : std::as_const(items)) {
      if (!item || !window_ || !isShown(item)) continue;
      QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item.data());
      if (!node || !node->actionInterface()) continue;
      dirty_ = true;
      node->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
      QCoreApplication::processEvents();
      if (!window_ || !item) return;
      QQuickItem* focused = window_->activeFocusItem();
      if (focused != item && !isAncestorOf(item, focused))
        fault(QStringLiteral("%1: its %2 action leaves the keys on %3")
                  .arg(describe(item), QAccessibleActionInterface::setFocusAction(), describe(focused)));
    }
  }

  // Scrolls the nearest flickable that hides the item until the item shows, as
  // a user would with the wheel before clicking it.
  void scrollIntoView(QQuickItem* item) {
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
      if (!up->inherits("QQuickFlickable")) continue;
      const QRectF view = sceneRect(up);
      const QRectF r = sceneRect(item);
      qreal shift = 0;
      if (r.top() < view.top()) shift = r.top() - view.top() - 8;
      else if (r.bottom() > view.bottom()) shift = std::min(r.bottom() - view.bottom() + 8, r.top() - view.top() - 8);
      if (shift == 0) continue;
      const qreal top = up->property("originY").toReal();
      const qreal most = std::max(top, top + up->property("contentHeight").toReal() - up->height());
      up->setProperty("contentY", std::clamp(up->property("contentY").toReal() + shift, top, most));
      settle_();
      return;
    }
  }

  bool clickReaches(QQuickItem* item) {
    const QPointF middle = sceneRect(item).center();
    if (!QRectF(QPointF(), window_->size()).contains(middle) || !isInsideClips(item, middle)) return false;
    QQuickItem* hit = itemAt(window_->contentItem(), middle);
    return hit && reaches(hit, item);
  }

  // The control the tour lights up: inside the cut-out of its dimmed layer,
  // where a click hands it the keys, though it lies behind the tour's card.
  static bool litByTour(QQuickItem* item) {
    QQuickWindow* window = item->window();
    const std::function<QQuickItem*(QQuickItem*)> find = [&find](QQuickItem* at) -> QQuickItem* {
      if (at->objectName() == QLatin1String("tourOverlay")) return at;
      for (QQuickItem* child : at->childItems())
        if (QQuickItem* found = find(child)) return found;
      return nullptr;
    };
    QQuickItem* overlay = window ? find(window->contentItem()) : nullptr;
    const QObject* model = overlay ? overlay->property("model").value<QObject*>() : nullptr;
    const QRectF hole = model ? model->property("hole").toRectF() : QRectF();
    return !hole.isEmpty() && hole.contains(overlay->mapFromItem(item, QRectF(QPointF(), item->size()).center()));
  }

  // Keys never rest where nothing shows: behind a card (but for the control
  // the tour lights up), or in a page of the main window that does not show:
  // faded out, or on its way out (disabled as it leaves). A key there would
  // act on what the user cannot see.
  void checkKeysShown(const QString& when) {
    QQuickItem* focused = window_ ? window_->activeFocusItem() : nullptr;
    if (!focused || focused == window_->contentItem()) return;
    if (KelvoModal::covers(focused) && !litByTour(focused))
      return fault(QStringLiteral("%1: the keys rest on %2, behind %3")
                       .arg(when, describe(focused), pathOf(KelvoModal::topRoot(window_))));
    // Within the main window's pages (the tour's own card is its business).
    const QQuickItem* page = focused;
    while (page && page->objectName() != QLatin1String("contentPage")) page = page->parentItem();
    if (!page) return;
    QString where;
    if (!page->isEnabled()) where = QStringLiteral("on a page on its way out");
    for (const QQuickItem* up = focused; up && where.isEmpty(); up = up->parentItem())
      if (!up->isVisible() || up->opacity() <= 0.01) where = QStringLiteral("which is not shown");
    if (!where.isEmpty()) fault(QStringLiteral("%1: the keys rest on %2, %3").arg(when, describe(focused), where));
  }

  // (d) Tab from the start of the screen: the ring is where the keys go, and Space does what a click does.
  // The controls the item with the keys works, noted as reached; whether one of them is new here.
  bool noteKeys(QQuickItem* focused) {
    QSet<QString> held;
    noteHeld(focused, held);
    if (focused && isTextEntry(focused))
      if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(focused)) held.insert(controlKey(node));
    reached_ += held;
    return level_ == 1 || !(held - known_).isEmpty();
  }

  // One Tab walk round the ring, forwards or backwards: the ring is where the keys go.
  // Gives the stops met, in order; `closed` says whether it came round.
  QList<Stop> walkRing(bool backwards, bool* closed) {
    QList<Stop> stops;
    *closed = false;
    QQuickWindow* window = fresh();
    if (!window) return stops;
    dirty_ = true;  // the walk moves the focus
    const QString key = backwards ? QStringLiteral("Shift+Tab") : QStringLiteral("Tab");
    RingTracker rings(window);
    QSet<QString> seen;
    QQuickItem* previous = window->activeFocusItem();
    int still = 0;
    for (int tabs = 1; tabs <= 40; ++tabs) {
      if (backwards)
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
      else
        QTest::keyClick(window, Qt::Key_Tab);
      settle_();
      if (!window_) return stops;
      rings.step();
      QQuickItem* focused = window->activeFocusItem();
      checkKeysShown(QStringLiteral("after %1 %2").arg(tabs).arg(key));
      if (focused == previous) {
        if (++still >= 2) break;  // Tab goes nowhere from here
      } else {
        still = 0;
      }
      previous = focused;
      // What holds the keys without being a stop (a pop-up's own frame) needs no ring.
      const bool isControl = focused && focused != window->contentItem() && isShown(focused) && isStop(focused);
      const bool isNew = noteKeys(focused);
      const QList<QQuickItem*> lit = rings.rings();
      for (QQuickItem* ring : lit)
        if ((!isControl || !marks(ring, focused)) && !isHighlightMark(ring) && isNew)
          fault(QStringLiteral("after %1 %2: the ring shows on %3 but the keys go to %4")
                    .arg(tabs).arg(key, describe(ownerOf(ring)), describe(focused)));
      if (isControl) {
        const bool ringed = std::any_of(lit.cbegin(), lit.cend(), [&](QQuickItem* ring) { return marks(ring, focused); });
        if (!ringed && !isTextEntry(focused) && isNew)
          fault(QStringLiteral("after %1 %2: %3 has the keys but shows no focus ring").arg(tabs).arg(key, describe(focused)));
        const QString stopKey = pathOf(focused) + QLatin1Char('|') + describe(focused);
        if (seen.contains(stopKey)) {  // round once
          *closed = true;
          break;
        }
        seen.insert(stopKey);
        Stop stop{tabs, stopKey};
        if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(focused)) {
          stop.role = int(node->role());
          stop.grouped = isControlRole(node->role()) && hasLikeBeside(focused, node->role());
        }
        stop.isNew = isNew;
        stops << stop;
      }
    }
    return stops;
  }

  // (d) Tab from the start of the screen: the ring is where the keys go, Space
  // (and Return on a button) does what a click does, the arrows move what they
  // move, and what is typed in an entry is taken.
  void tabWalk() {
    stops_ = walkRing(false, &cycled_);
    if (!window_) return;
    // What Space, Return and the arrows do is the control's own: tried once a
    // run (the presses above are tried in every state). A second level walks
    // the ring and presses what is new; its keys are the first level's.
    if (level_ > 1) return;
    for (const Stop& stop : std::as_const(stops_)) {
      checkSpace(stop);
      checkArrows(stop);
      if (level_ == 1 && stop.role == int(QAccessible::EditableText)) typeInto(stop);
    }
  }

  // Shift+Tab walks the same ring the other way.
  void backWalk() {
    if (!cycled_ || stops_.size() < 2) return;
    bool closed = false;
    const QList<Stop> back = walkRing(true, &closed);
    if (!window_ || !closed) return;
    QStringList forward, backward;
    for (const Stop& stop : std::as_const(stops_)) forward << stop.key;
    for (auto it = back.crbegin(); it != back.crend(); ++it) backward << it->key;
    bool same = forward.size() == backward.size();
    if (same) {
      const qsizetype shift = backward.indexOf(forward.first());
      same = shift >= 0;
      for (qsizetype i = 0; same && i < forward.size(); ++i) same = forward.at(i) == backward.at((shift + i) % backward.size());
    }
    if (same) return;
    const auto names = [](const QStringList& keys) {
      QStringList out;
      for (const QString& key : keys) out << key.section(QLatin1Char('|'), 1).left(40);
      return out.join(QStringLiteral(" > "));
    };
    fault(QStringLiteral("Shift+Tab does not walk the Tab ring backwards: Tab goes %1; Shift+Tab, turned round, %2")
              .arg(names(forward), names(backward)));
  }

  // The card or pop-over on top of the window, if one is open.
  static QString openLayer(QQuickWindow* window) {
    QQuickItem* layer = openLayerItem(window);
    return layer ? describe(layer) : QString();
  }

  // Escape closes the card or pop-over on top, from its first stop, and gives the keys back to what lies under it.
  void checkEscape() {
    QQuickWindow* window = fresh();
    if (!window) return;
    const QString layer = openLayer(window);
    // A sheet on a pop-over reads as the pop-over does: the item tells them apart.
    const QPointer<QQuickItem> layerItem = openLayerItem(window);
    if (layer.isEmpty() || tried().contains(triedKey(QStringLiteral("escape ") + layer))) return;
    tried().insert(triedKey(QStringLiteral("escape ") + layer));
    if (!stops_.isEmpty() && !tabTo(stops_.first())) return;
    dirty_ = true;
    // Escape backs out one step a press where a card has steps of its own (a
    // list to hide, an entry to leave). A card leaves with its fade, which
    // waits on the clock, as the user does.
    const auto closed = [&] { return !layerItem || openLayerItem(window_) != layerItem.data(); };
    for (int press = 0; press < 4 && !closed(); ++press) {
      QTest::keyClick(window_, Qt::Key_Escape);
      if (letTimePass) letTimePass();
      settle_();
      if (!window_) return;
    }
    if (!closed()) {
      fault(QStringLiteral("Escape does not close %1").arg(layer));
      return;
    }
    QQuickItem* focused = window_->activeFocusItem();
    if (focused && focused != window_->contentItem() && !isShown(focused)) {
      fault(QStringLiteral("after Escape closes %1, the keys stay on %2, which no longer shows").arg(layer, describe(focused)));
      return;
    }
    QTest::keyClick(window_, Qt::Key_Tab);
    settle_();
    if (!window_) return;
    focused = window_->activeFocusItem();
    if (!focused || focused == window_->contentItem() || !isShown(focused) || !isStop(focused))
      fault(QStringLiteral("after Escape closes %1, Tab reaches no control (the keys go to %2)").arg(layer, describe(focused)));
  }

  // The arrows move a slider's value, and move along a list or a segmented control.
  void checkArrows(const Stop& stop) {
    const auto role = QAccessible::Role(stop.role);
    const bool isValue = role == QAccessible::Slider || role == QAccessible::SpinBox || role == QAccessible::Dial;
    const bool isGroup = stop.grouped && (role == QAccessible::PageTab || role == QAccessible::RadioButton ||
                                          role == QAccessible::ListItem || role == QAccessible::MenuItem);
    if (!isValue && !isGroup) return;
    if (tried().contains(QStringLiteral("arrows ") + stop.key)) return;
    tried().insert(QStringLiteral("arrows ") + stop.key);
    QPointer<QQuickItem> focused = tabTo(stop);
    if (!focused) return;
    const QString label = describe(focused);
    QString last = pressStart();
    QQuickItem* lastFocus = focused;
    QStringList still;
    bool any = false, up = false, down = false;
    for (const auto& [key, name, raises] : {std::tuple{Qt::Key_Right, "Right", true}, std::tuple{Qt::Key_Left, "Left", false},
                                            std::tuple{Qt::Key_Up, "Up", true}, std::tuple{Qt::Key_Down, "Down", false}}) {
      QTest::keyClick(window_, key);
      settle_();
      if (!window_) return;
      const QString now = snapshot();
      const bool moved = now != last || window_->activeFocusItem() != lastFocus;
      last = now;
      lastFocus = window_->activeFocusItem();
      if (!moved) still << QLatin1String(name);
      any = any || moved;
      (raises ? up : down) = (raises ? up : down) || moved;
    }
    if (isValue && (!up || !down))
      fault(QStringLiteral("after %1 Tab: %2 on %3 does not move its value").arg(stop.tabs).arg(still.join(QLatin1Char('/')), label));
    else if (isGroup && !any)
      fault(QStringLiteral("after %1 Tab: the arrow keys do nothing on %2, one of a row of its likes").arg(stop.tabs).arg(label));
  }

  // What is typed in an entry and sent with Return may bring new controls (a
  // website added shows its Remove): they are walked on the second level.
  void typeInto(const Stop& stop) {
    if (tried().contains(triedKey(QStringLiteral("type ") + stop.key))) return;
    tried().insert(triedKey(QStringLiteral("type ") + stop.key));
    const auto type = [settle = settle_, stop](QQuickWindow* window) {
      for (int i = 0; i < stop.tabs; ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        settle();
      }
      QQuickItem* focused = window->activeFocusItem();
      if (!focused || !isTextEntry(focused) || pathOf(focused) + QLatin1Char('|') + describe(focused) != stop.key ||
          focused->property("readOnly").toBool())
        return false;
      for (const QChar c : QStringLiteral("example.org")) QTest::keyClick(window, c.toLatin1());
      settle();
      QTest::keyClick(window, Qt::Key_Return);
      return true;
    };
    QQuickWindow* window = fresh();
    if (!window) return;
    dirty_ = true;
    if (!type(window)) return;
    settle_();
    if (!window_) return;
    noteRevealed(QStringLiteral("typing in %1").arg(stop.key.section(QLatin1Char('|'), 1)), type);
  }

  // (e) Every control a click or a screen reader presses, the keys reach:
  // Tab, Shift+Tab, F6 to the sidebar and back, and the arrows in a list.
  void checkKeyReach() {
    QQuickWindow* window = fresh();
    if (!window) return;
    const auto unreached = [&] {
      QList<QPair<QString, QString>> out;
      QList<QAccessibleInterface*> controls;
      collectControls(QAccessible::queryAccessibleInterface(window_), controls);
      const QQuickItem* popup = openTransientPopup(window_);
      for (QAccessibleInterface* node : controls) {
        auto* item = qobject_cast<QQuickItem*>(node->object());
        const QString key = keyOf(node);
        if (!item || node->state().disabled || !item->isEnabled() || !isShown(item) || workingAction(node).isEmpty() ||
            known_.contains(key) || reached_.contains(key) || inert_.contains(key) || KelvoModal::covers(item))
          continue;
        if (popup && !isAncestorOf(popup, item)) continue;
        out << qMakePair(key, describe(item));
      }
      return out;
    };
    if (unreached().isEmpty()) return;
    // Shift+Tab from the start, where the ring is too long for Tab to come round.
    if (!cycled_) {
      dirty_ = true;
      QQuickItem* previous = window->activeFocusItem();
      for (int tabs = 1, still = 0; tabs <= 40; ++tabs) {
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        settle_();
        if (!window_) return;
        QQuickItem* focused = window_->activeFocusItem();
        still = focused == previous ? still + 1 : 0;
        if (still >= 2) break;
        previous = focused;
        noteKeys(focused);
      }
      if (!fresh() || unreached().isEmpty()) return;
    }
    // The arrows from each place the keys can be: the sidebar (F6, Shift+F6), then every stop.
    QList<std::function<bool()>> starts;
    for (const Qt::KeyboardModifier modifier : {Qt::NoModifier, Qt::ShiftModifier})
      starts << [this, modifier] {
        QQuickWindow* w = fresh();
        if (!w) return false;
        dirty_ = true;
        QTest::keyClick(w, Qt::Key_F6, modifier);
        settle_();
        if (!window_) return false;
        noteKeys(window_->activeFocusItem());
        return true;
      };
    for (const Stop& stop : std::as_const(stops_)) starts << [this, stop] { return tabTo(stop) != nullptr; };
    for (const auto& start : std::as_const(starts)) {
      if (!start() || !window_) continue;
      exploreArrows();
      if (!window_ || (fresh() && unreached().isEmpty())) return;
    }
    if (!fresh()) return;
    for (const auto& [key, label] : unreached())
      if (!escapeCloses(key))
        fault(QStringLiteral("%1 can be pressed, but no Tab, Shift+Tab, F6 or arrow key gives it the keys").arg(label));
  }

  // Escape is the keyboard's Cancel: a control whose press takes away the card
  // that holds it, as Escape does, needs no keys of its own (a shortcut
  // recorder's Cancel, where every other key is recorded).
  bool escapeCloses(const QString& key) {
    const auto gone = [this, &key] {
      QAccessibleInterface* node = findControl(key, 0);
      auto* item = node ? qobject_cast<QQuickItem*>(node->object()) : nullptr;
      return !item || !isShown(item);
    };
    QQuickWindow* window = fresh();
    if (!window) return false;
    dirty_ = true;
    QTest::keyClick(window, Qt::Key_Escape);
    settle_();
    if (!window_ || !gone()) return false;
    window = fresh();
    if (!window) return false;
    dirty_ = true;
    QAccessibleInterface* node = findControl(key, 0);
    if (!node || !node->actionInterface() || workingAction(node).isEmpty()) return false;
    node->actionInterface()->doAction(workingAction(node));
    settle_();
    return window_ && gone();
  }

  void exploreArrows() {
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left}) {
      for (int presses = 0; presses < 12 && window_; ++presses) {
        QQuickItem* before = window_->activeFocusItem();
        QSet<QString> lit, picked;
        noteHighlights(window_->contentItem(), lit);
        noteSelected(window_->contentItem(), picked);
        QTest::keyClick(window_, key);
        settle_();
        if (!window_) return;
        QSet<QString> now, pickedNow;
        noteHighlights(window_->contentItem(), now);
        noteSelected(window_->contentItem(), pickedNow);
        noteKeys(window_->activeFocusItem());
        reached_ += now;
        reached_ += pickedNow - picked;  // only what this arrow selected
        if (window_->activeFocusItem() == before && now == lit && pickedNow == picked) break;  // these arrows go no further
      }
    }
  }

  QQuickItem* tabTo(const Stop& stop) {
    QQuickWindow* window = fresh();
    if (!window) return nullptr;
    for (int i = 0; i < stop.tabs; ++i) {
      QTest::keyClick(window, Qt::Key_Tab);
      settle_();
    }
    dirty_ = true;
    QQuickItem* focused = window->activeFocusItem();
    if (!focused || pathOf(focused) + QLatin1Char('|') + describe(focused) != stop.key) return nullptr;
    return focused;
  }

  void checkSpace(const Stop& stop) {
    if (tried().contains(QStringLiteral("space ") + stop.key)) return;
    tried().insert(QStringLiteral("space ") + stop.key);
    // A press may rebuild the screen: the item is held so that its end is seen.
    QPointer<QQuickItem> focused = tabTo(stop);
    if (!focused || isTextEntry(focused)) return;
    if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(focused);
        node && (node->role() == QAccessible::Slider || node->role() == QAccessible::EditableText))
      return;
    const QString label = describe(focused);
    const QString before = pressStart();
    QTest::keyClick(window_, Qt::Key_Space);
    settle_();
    if (!window_) return;
    const QString bySpace = snapshot();
    const bool spaceDid = bySpace != before;
    // A link in a sentence leaves Return to the screen's default button.
    if (spaceDid && stop.role == int(QAccessible::Button)) {
      checkReturn(stop, label, before, bySpace);
    }
    // The click starts from where the Space started: a reopened screen, with
    // what the Space stored put back. Where that cannot be done the two are
    // only held to both doing something.
    bool sameStart = true;
    if (spaceDid) {
      focused = startAgain(stop, before, &sameStart);
      if (!focused || !window_) return;
    }
    if (!focused || !window_) return;  // Space took it away
    if (!clickReaches(focused)) scrollIntoView(focused);
    if (!focused || !window_) return;
    if (!clickReaches(focused)) {
      // Under a card is told by the reach check; off the window, nothing tells it.
      if (!QRectF(QPointF(), window_->size()).contains(sceneRect(focused).center()))
        fault(QStringLiteral("after %1 Tab: %2 has the keys but lies outside the window, where no click reaches it")
                  .arg(stop.tabs).arg(label));
      return;
    }
    const QString start = pressStart();
    click(window_, sceneRect(focused).center().toPoint());
    settle_();
    const QString byClick = snapshot();
    const bool clickDid = byClick != start;
    if (spaceDid == clickDid && (!spaceDid || !sameStart || bySpace == byClick)) return;
    if (!spaceDid)
      fault(QStringLiteral("after %1 Tab: Space on %2 does nothing, a click does %3")
                .arg(stop.tabs).arg(label, changeOf(start, byClick)));
    else if (!clickDid)
      fault(QStringLiteral("after %1 Tab: Space on %2 does something a click does not %3")
                .arg(stop.tabs).arg(label, changeOf(before, bySpace)));
    else
      fault(QStringLiteral("after %1 Tab: Space on %2 does not do what a click does: Space %3, click %4")
                .arg(stop.tabs).arg(label, changeOf(before, bySpace), changeOf(start, byClick)));
  }

  // Return on a button presses it; where it does something else, that is the
  // screen's default button, as desktop dialogs have it.
  void checkReturn(const Stop& stop, const QString& label, const QString& before, const QString& bySpace) {
    bool sameStart = true;
    QPointer<QQuickItem> focused = startAgain(stop, before, &sameStart);
    if (!focused || !window_) return;
    // Read before the press: Return may move on to a screen with another one.
    QQuickItem* byDefault = defaultButtonOf(window_);
    const bool toDefault = byDefault && byDefault != focused;
    // A button (and a link button, which says so) presses itself on Return, as on Space.
    const bool linkButton = focused->property("isLinkButton").toBool();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(focused);
    const bool button = linkButton || (element && element->role() == QAccessible::Button);
    const QString start = pressStart();
    QTest::keyClick(window_, Qt::Key_Return);
    settle_();
    if (!window_) return;
    const QString byReturn = snapshot();
    if (toDefault) {
      if (button && sameStart && byReturn == bySpace) return;
      if (byReturn == start) checkReturnGoesToDefaultButton(stop, label, before, nullptr);
      else if (sameStart) checkReturnGoesToDefaultButton(stop, label, before, &byReturn);
      return;
    }
    if (byReturn != start) return;
    fault(QStringLiteral("after %1 Tab: Return on %2 does nothing, Space does %3").arg(stop.tabs).arg(label, changeOf(before, bySpace)));
  }

  // A screen with a default button (onboarding's steps, marked `isDefaultAction`)
  // gives Return to it on any other control but a link button (whose Return
  // does what its Space does), as a window's default action does: Return on
  // another control does what that button, pressed
  // from the same start, does; nothing only where the button does nothing
  // either (disabled, busy, or refused again). `byReturn` is what Return did
  // from the state `before`, null where it did nothing.
  static QQuickItem* defaultButtonOf(QQuickWindow* window) {
    QQuickItem* found = nullptr;
    const std::function<void(QQuickItem*)> look = [&](QQuickItem* item) {
      if (found || !isShown(item)) return;
      if (item->property("isDefaultAction").toBool()) found = item;
      for (QQuickItem* child : item->childItems()) look(child);
    };
    look(window->contentItem());
    return found;
  }
  void checkReturnGoesToDefaultButton(const Stop& stop, const QString& label, const QString& before,
                                      const QString* byReturn) {
    bool sameStart = true;
    QPointer<QQuickItem> focused = startAgain(stop, before, &sameStart);
    if (!focused || !window_) return;
    QPointer<QQuickItem> button = defaultButtonOf(window_);
    if (!button || !button->isEnabled()) return;
    if (!clickReaches(button)) scrollIntoView(button);
    if (!window_ || !clickReaches(button)) return;
    const QString start = pressStart();
    click(window_, sceneRect(button).center().toPoint());
    settle_();
    if (!window_) return;
    const QString byButton = snapshot();
    if (byButton == start || !button) return;
    if (!byReturn) {
      fault(QStringLiteral("after %1 Tab: Return on %2 does nothing, the screen's default button %3 does %4")
                .arg(stop.tabs).arg(label, describe(button), changeOf(start, byButton)));
    } else if (sameStart && *byReturn != byButton) {
      fault(QStringLiteral("after %1 Tab: Return on %2 does %3, not what the screen's default button %4 does %5")
                .arg(stop.tabs).arg(label, changeOf(start, *byReturn), describe(button), changeOf(start, byButton)));
    }
  }

  // The stop again on a fresh screen in the state `before`: the world put back
  // by the test's reset, else (a switch) by pressing Space on it once more.
  QQuickItem* startAgain(const Stop& stop, const QString& before, bool* same) {
    if (reset_) reset_();
    dirty_ = true;
    QQuickItem* focused = tabTo(stop);
    if (!focused || !window_) return nullptr;
    if ((*same = pressStart() == before)) return focused;
    QTest::keyClick(window_, Qt::Key_Space);
    settle_();
    focused = tabTo(stop);
    if (!focused || !window_) return nullptr;
    *same = pressStart() == before;
    return focused;
  }
};

}  // namespace KeyboardWalk
