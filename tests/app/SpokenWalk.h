#pragma once
// What a screen reader says after each key the keyboard walk presses, as
// Qt's bridge puts the program's accessibility events on the bus while a
// screen reader runs and Orca 43 speaks them:
//   - a focus on another element than the one the screen reader is on (or the
//     same one made anew) is said in full: its name, checked state, value and
//     description, the named dialogs round it it was not in before, and the
//     window's title when the keys came from another window;
//   - a notification or alert that shows is said with its words;
//   - a value change of the focused slider, spin box or dial says the value,
//     a checked change of the focused element says the state;
//   - a name or description change says nothing (this Qt's bridge sends it
//     without the text), nor does a focus on the element already spoken.
// Offscreen no screen reader runs and Qt Quick raises none of these: the
// focus, value, state and notifications are read from the screen once it is
// still. The events the program raises itself (an announcement, a
// notification shown again) are heard where it raises them, as they go to the
// bridge: offscreen Qt's accessibility is never active, so its update handler
// hears nothing there.
// A key press is a fault when, once the screen is still:
//   - the screen changed (its words, or where the keys are) and nothing was said;
//   - a text that appeared or changed in place was not said;
//   - the keys rest on no element, an unnamed one, or an ignored one (a
//     screen reader takes its focus for a dead element);
//   - a control looks disabled (dimmed) while the bus offers it enabled;
//   - what was said repeats a name in the description or the value.
// tests/app/tst_screenreaderbus.cpp's orcaHearsWhatTheWalkJudges shows on a
// sample of states that Orca says what this judges said.
#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>

#include "KeyboardWalk.h"
#include "platform/AccessibilityAnnouncement.h"

namespace SpokenWalk {

// Words as a listener tells them apart: letters and digits, in lower case ("1h25" is 1, h, 25).
inline QStringList wordsOf(const QString& text) {
  static const QRegularExpression word(QStringLiteral("[0-9]+|[^\\W\\d_]+"));
  QStringList out;
  for (auto it = word.globalMatch(text); it.hasNext();) out << it.next().captured(0).toLower();
  return out;
}

inline bool isTextItem(const QQuickItem* item) {
  return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

// The words a window shows: each shown text item's text (markup taken out).
inline void shownTexts(QQuickItem* item, qreal opacity, QList<QPair<QQuickItem*, QString>>& out) {
  if (!item->isVisible() || item->width() <= 0 || item->height() <= 0) return;
  opacity *= item->opacity();
  if (opacity <= 0.01) return;
  if (isTextItem(item)) {
    QString text = item->property("text").toString();
    if (item->property("echoMode").toInt() != 0) text.clear();  // a password's dots
    static const QRegularExpression markup(QStringLiteral("<[^>]*>"));
    if (item->inherits("QQuickText") && text.contains(QLatin1Char('<'))) text.remove(markup);
    text = text.simplified();
    if (!wordsOf(text).isEmpty()) out << qMakePair(item, text);
  }
  for (QQuickItem* child : item->childItems()) shownTexts(child, opacity, out);
}


// Dimmed: drawn at most this opaque, all fades taken together.
inline qreal drawnOpacity(const QQuickItem* item) {
  qreal o = 1;
  for (const QQuickItem* up = item; up; up = up->parentItem()) o *= up->opacity();
  return o;
}

// The element a screen reader meets for an item, as Qt makes it while one
// runs: an item with QML's Accessible set on it, or a Qt Quick control (which
// sets its own then); not one whose Accessible is ignored.
inline QObject* attachedOf(const QQuickItem* item) {
  for (QObject* child : item->children())
    if (child->inherits("QQuickAccessibleAttached")) return child;
  return nullptr;
}
inline bool isElement(const QQuickItem* item) { return attachedOf(item) || item->inherits("QQuickControl"); }
inline bool isIgnored(const QQuickItem* item) {
  const QObject* attached = attachedOf(item);
  return attached && attached->property("ignored").toBool();
}
// Where Qt reports the keys: the item with them, or the nearest element above it.
inline QQuickItem* elementOf(QQuickItem* item) {
  for (QQuickItem* up = item; up; up = up->parentItem()) {
    if (up->window() && up == up->window()->contentItem()) return nullptr;
    if (isElement(up)) return up;
  }
  return nullptr;
}
inline bool isValueControl(const QQuickItem* item, QAccessibleInterface* node) {
  const QAccessible::Role role = node ? node->role() : QAccessible::NoRole;
  return item->inherits("QQuickSlider") || item->inherits("QQuickSpinBox") || item->inherits("QQuickDial") ||
         role == QAccessible::Slider || role == QAccessible::SpinBox || role == QAccessible::Dial;
}
// What the element reads as, its name, value and checked state: a change of
// the value or state of the focused element is said.
struct Reading {
  QPointer<QQuickItem> item;
  QAccessible::Id id = 0;
  QString value;
  int checked = -1;  // -1: not checkable
};
inline Reading readingOf(QQuickItem* item) {
  Reading r;
  r.item = item;
  if (!item) return r;
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
  r.id = node ? QAccessible::uniqueId(node) : 0;
  if (isValueControl(item, node)) {
    r.value = node ? node->text(QAccessible::Value) : QString();
    if (r.value.isEmpty()) r.value = item->property("value").toString();
  }
  if (item->property("checkable").toBool() || (node && node->state().checkable))
    r.checked = item->property("checked").toBool() || (node && node->state().checked);
  return r;
}

// The notifications and alerts shown in the windows.
inline void shownNotices(QAccessibleInterface* node, QSet<QObject*>& out, int depth = 0) {
  if (!node || !node->isValid() || depth > 200 || node->state().invisible) return;
  const QAccessible::Role role = node->role();
  if (role == QAccessible::Notification || role == QAccessible::AlertMessage) {
    auto* item = qobject_cast<QQuickItem*>(node->object());
    if (!item || KeyboardWalk::isShown(item)) out.insert(node->object());
  }
  for (int i = 0; i < node->childCount(); ++i) shownNotices(node->child(i), out, depth + 1);
}
inline QSet<QObject*> noticesShown() {
  QSet<QObject*> out;
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->isVisible() && w->inherits("QQuickWindow")) shownNotices(QAccessible::queryAccessibleInterface(w), out);
  return out;
}

class Check : public QObject {
 public:
  // The row being walked, the start of each fault line; empty: presses are not judged.
  QString screen;
  QStringList faults;
  // KELVO_WALK_SPOKEN=1 prints each judged press and what was said.
  bool verbose = qEnvironmentVariableIntValue("KELVO_WALK_SPOKEN") == 1;
  // What was said after the last key judged, each utterance its parts joined by ". ".
  QStringList lastSaid;
  // The keys (not modifiers) a screen reader's bridge held and delivered
  // again once the bus had answered.
  int keysDelivered = 0;

  Check() {
    self() = this;
    previous_ = QAccessible::installUpdateHandler(&Check::heard);
    // The program's own announcements, heard, then passed on to the bridge
    // (where a screen reader runs, the update handler hears them there).
    AccessibilityAnnouncement::setSink([](QAccessibleEvent& event) {
      if (Check* check = self(); check && !QAccessible::isActive()) check->note(&event);
      QAccessible::updateAccessibility(&event);
    });
    qApp->installEventFilter(this);
  }
  ~Check() override {
    qApp->removeEventFilter(this);
    AccessibilityAnnouncement::setSink({});
    QAccessible::installUpdateHandler(previous_);
    self() = nullptr;
  }

  // The screen is still after whatever was done: a key pressed since is judged.
  void settled() {
    if (!press_) return lastSaid.clear();
    if (screen.isEmpty()) return forget();  // not a walk's press
    std::unique_ptr<Press> press = std::move(press_);
    judge(*press);
  }
  // A mouse came between: the key's effect is not the key's alone.
  void forget() { press_.reset(); }

 private:
  struct Press {
    QString key;
    QPointer<QQuickWindow> window;
    QPointer<QWindow> keysWindow;  // the window with the keys as the key came
    QPointer<QQuickItem> focus;
    QString focusLabel;
    Reading element;  // the focused element, as the screen reader last heard it
    QStringList texts;
    QSet<QObject*> notices;
    QQuickItem* layer = nullptr;
    QStringList said;
    QStringList own;  // each of `said` without the window, dialog or group it was said in
  };
  std::unique_ptr<Press> press_;
  QAccessible::UpdateHandler previous_ = nullptr;
  QPointer<QWindow> lastWindow_;  // the window of the last element said

  static Check*& self() {
    static Check* check = nullptr;
    return check;
  }

  static QStringList textsOf(QQuickWindow* window) {
    QList<QPair<QQuickItem*, QString>> found;
    for (QWindow* w : QGuiApplication::topLevelWindows())
      if (auto* quick = qobject_cast<QQuickWindow*>(w); quick && quick->isVisible()) shownTexts(quick->contentItem(), 1, found);
    QStringList out;
    for (const auto& [item, text] : found) {
      // What is typed into the entry with the keys is echoed, not announced.
      // A text that has the keys as a whole (a link) stays what it shows.
      if (window && item == window->activeFocusItem() && KeyboardWalk::isTextEntry(item)) continue;
      // What the pointer rests on shows whatever the keys do.
      if (KeyboardWalk::inPointerTip(item)) continue;
      out << text;
    }
    return out;
  }

  // The shown texts that are headings to a screen reader.
  static QStringList headingsOf(QQuickWindow* window) {
    QList<QPair<QQuickItem*, QString>> found;
    if (window) shownTexts(window->contentItem(), 1, found);
    QStringList out;
    for (const auto& [item, text] : found)
      if (QAccessibleInterface* node = isElement(item) ? QAccessible::queryAccessibleInterface(item) : nullptr;
          node && node->role() == QAccessible::Heading)
        out << text;
    return out;
  }

  static QString keyName(const QKeyEvent* e, const QQuickItem* focus) {
    if (e->key() == Qt::Key_Backtab) return QStringLiteral("Shift+Tab");
    if (KeyboardWalk::isTextEntry(focus) && !e->text().isEmpty() && e->text().at(0).isPrint() &&
        !(e->modifiers() & ~Qt::ShiftModifier & ~Qt::KeypadModifier))
      return QStringLiteral("typing");
    return QKeySequence(e->keyCombination()).toString(QKeySequence::PortableText);
  }

  bool eventFilter(QObject* receiver, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::TouchBegin) && receiver->isWindowType()) forget();
    // A key first goes to the item with the keys as a shortcut's override
    // (a shortcut takes it there, F6), then to the window as a press.
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    auto* item = qobject_cast<QQuickItem*>(receiver);
    auto* window = item ? item->window() : qobject_cast<QQuickWindow*>(receiver);
    if (!window || (type == QEvent::KeyPress && item)) return false;
    const int k = static_cast<QKeyEvent*>(event)->key();
    if (k == Qt::Key_Shift || k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Meta) return false;
    if (type == QEvent::KeyPress && !event->spontaneous()) {
      ++keysDelivered;
      return false;
    }
    if (screen.isEmpty()) return false;
    const QString key = keyName(static_cast<QKeyEvent*>(event), window->activeFocusItem());
    if (press_) {  // the same key's press, or keys typed one after another, then the screen settles
      if (press_->key != key) press_->key = QStringLiteral("typing");
      return false;
    }
    press_ = std::make_unique<Press>();
    press_->key = key;
    press_->window = window;
    press_->keysWindow = QGuiApplication::focusWindow();
    press_->focus = window->activeFocusItem();
    press_->focusLabel = KeyboardWalk::describe(window->activeFocusItem());
    press_->element = readingOf(elementOf(window->activeFocusItem()));
    press_->texts = textsOf(window);
    press_->notices = noticesShown();
    press_->layer = KeyboardWalk::openLayerItem(window);
    return false;
  }

  // Heard, then passed on as if nothing listened here: to the handler before,
  // else to the platform's bridge (the bus).
  static void heard(QAccessibleEvent* event) {
    Check* check = self();
    if (!check) return;
    check->note(event);
    if (check->previous_) return check->previous_(event);
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&Check::heard);
  }

  // Ancestors that a screen reader names as the keys come into them.
  static QList<QAccessibleInterface*> contextOf(QAccessibleInterface* node) {
    QList<QAccessibleInterface*> out;
    for (QAccessibleInterface* up = node ? node->parent() : nullptr; up && out.size() < 64; up = up->parent()) {
      const QAccessible::Role role = up->role();
      if (role == QAccessible::Dialog || role == QAccessible::AlertMessage || role == QAccessible::Grouping ||
          role == QAccessible::PropertyPage)
        if (!up->text(QAccessible::Name).trimmed().isEmpty()) out << up;
      if (role == QAccessible::Window || role == QAccessible::Application) break;
    }
    return out;
  }

  // What a screen reader says of an element: its name, checked state, value and description.
  static QString utteranceOf(QAccessibleInterface* node) {
    QStringList words;
    auto* item = qobject_cast<QQuickItem*>(node->object());
    words << KeyboardWalk::nameOf(node);
    const Reading r = item ? readingOf(item) : Reading{};
    if (r.checked >= 0) words << (r.checked ? QStringLiteral("checked") : QStringLiteral("not checked"));
    if (!r.value.isEmpty()) words << r.value;
    words << node->text(QAccessible::Value) << node->text(QAccessible::Description);
    // A notification or an alert says what it holds.
    if (node->role() == QAccessible::AlertMessage || node->role() == QAccessible::Notification)
      for (int i = 0; i < node->childCount() && i < 40; ++i)
        if (QAccessibleInterface* child = node->child(i)) words << child->text(QAccessible::Name);
    words.removeAll(QString());
    words.removeDuplicates();
    return words.join(QStringLiteral(". "));
  }
  // A focus as the screen reader speaks it, coming from the element before.
  QString focusUtterance(QAccessibleInterface* node, QQuickItem* before) {
    QSet<QAccessibleInterface*> had;
    if (QAccessibleInterface* old = before ? QAccessible::queryAccessibleInterface(before) : nullptr)
      for (QAccessibleInterface* up : contextOf(old)) had.insert(up);
    QStringList words;
    QWindow* window = node->window();
    if (window && window != lastWindow_.data()) words << window->title();
    lastWindow_ = window;
    const QList<QAccessibleInterface*> context = contextOf(node);
    for (auto it = context.crbegin(); it != context.crend(); ++it)
      if (!had.contains(*it)) words << (*it)->text(QAccessible::Name) << (*it)->text(QAccessible::Description);
    words << utteranceOf(node);
    words.removeAll(QString());
    const QString said = words.join(QStringLiteral(". "));
    return said.isEmpty() ? QStringLiteral("(a role alone)") : said;
  }

  // The events the program raises itself (an announcement, a notification
  // shown again, a value); the keys' own focus and changes are read from the
  // screen once it is still, as Qt raises them while a screen reader runs.
  void note(QAccessibleEvent* event) {
    if (!press_) return;
    QAccessibleInterface* node = event->accessibleInterface();
    if (!node || !node->isValid()) return;
    auto* item = qobject_cast<QQuickItem*>(node->object());
    QQuickItem* focused = press_->window ? elementOf(press_->window->activeFocusItem()) : nullptr;
    QString said, own;
    switch (event->type()) {
      case QAccessible::Focus:
        if (item && item == focused && QAccessible::uniqueId(node) == press_->element.id) break;  // read from the screen
        if (item && isIgnored(item)) break;  // a dead element to a screen reader
        said = focusUtterance(node, press_->element.item);
        own = utteranceOf(node);
        if (item) press_->element = readingOf(item);
        break;
      case QAccessible::ObjectShow:
        if (node->role() == QAccessible::Notification || node->role() == QAccessible::AlertMessage) {
          // Qt reports an item taken out of its window (its dialog closing)
          // as showing: a notification among them would be said once more.
          if (item && !item->window()) {
            fault(QStringLiteral("after %1 on %2, a notification leaving its window is said again: \"%3\"")
                      .arg(press_->key, press_->focusLabel, utteranceOf(node)));
            break;
          }
          said = utteranceOf(node);
          press_->notices.insert(node->object());
        }
        break;
      case QAccessible::ValueChanged:
        if (item && item == focused && isValueControl(item, node)) said = readingOf(item).value;
        break;
      default:
        break;
    }
    if (!said.isEmpty() && !press_->said.contains(said)) {
      press_->said << said;
      press_->own << (own.isEmpty() ? said : own);
    }
  }

  void fault(const QString& text) {
    const QString line = screen + QStringLiteral(": ") + text;
    if (!faults.contains(line)) faults << line;
  }

  void judge(Press& press) {
    lastSaid.clear();
    QQuickWindow* window = press.window;
    // The key gave the keys to another of the program's windows (the tour's
    // card in a window of its own, and back): the screen reader follows them
    // there, and says that window's title and the element with the keys.
    if (auto* keys = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
        keys && window && keys != window && keys->isVisible() && press.keysWindow == window)
      window = keys;
    if (!window || !window->isVisible()) return;  // the key closed its window
    const QString on = QStringLiteral("after %1 on %2").arg(press.key, press.focusLabel);
    QQuickItem* focused = window->activeFocusItem();
    QQuickItem* element = elementOf(focused);

    // What Qt raises as the screen changed: a focus on another element (or
    // the same made anew), a value or checked change of the focused one, a
    // notification or alert that showed.
    const Reading now = readingOf(element);
    QAccessibleInterface* node = element ? QAccessible::queryAccessibleInterface(element) : nullptr;
    const auto say = [&](const QString& text, const QString& own = QString()) {
      if (text.isEmpty() || press.said.contains(text)) return;
      press.said << text;
      press.own << (own.isEmpty() ? text : own);
    };
    if (element && node && !isIgnored(element) && (element != press.element.item.data() || now.id != press.element.id)) {
      say(focusUtterance(node, press.element.item), utteranceOf(node));
    } else if (element && element == press.element.item.data()) {
      if (now.value != press.element.value) say(now.value);
      if (now.checked != press.element.checked && now.checked >= 0)
        say(now.checked ? QStringLiteral("checked") : QStringLiteral("not checked"));
    }
    // What is typed is echoed as it goes in.
    if (press.key == QLatin1String("typing") && KeyboardWalk::isTextEntry(focused))
      say(focused->property("text").toString());
    for (QObject* notice : noticesShown())
      if (!press.notices.contains(notice))
        if (QAccessibleInterface* n = QAccessible::queryAccessibleInterface(notice)) say(utteranceOf(n));
    lastSaid = press.said;

    const QStringList texts = textsOf(window);
    QStringList came = texts;
    for (const QString& t : press.texts) came.removeOne(t);
    QStringList went = press.texts;
    for (const QString& t : texts) went.removeOne(t);
    // What was typed into the entry the keys just left was echoed as it went in.
    if (press.focus && KeyboardWalk::isTextEntry(press.focus) && press.focus != focused)
      came.removeOne(press.focus->property("text").toString().simplified());
    // A clock that ticked while the walk let time pass is no news.
    static const QRegularExpression clock(QStringLiteral("^\\d+(:\\d+)+$"));
    // A number drawn a glyph at a time (a rolling readout) is read as its element's name or value.
    const auto ticked = [](const QString& t) { return t.size() <= 1 || clock.match(t).hasMatch(); };
    came.removeIf(ticked);
    went.removeIf(ticked);
    const bool moved = focused != press.focus.data();
    const QString said = press.said.join(QStringLiteral(" | "));
    if (verbose)
      qInfo().noquote() << "SPOKEN" << screen << on << "->" << (said.isEmpty() ? QStringLiteral("(silence)") : said)
                        << "came:" << came.join(QStringLiteral(" / ")).left(200);

    // Where the keys rest.
    if (!focused || focused == window->contentItem()) {
      if (moved) fault(QStringLiteral("%1: the keys rest on no element").arg(on));
    } else if (!element) {
      fault(QStringLiteral("%1: the keys rest on %2, in no element").arg(on, KeyboardWalk::pathOf(focused)));
    } else if (isIgnored(element)) {
      fault(QStringLiteral("%1: the keys rest on %2, an ignored element").arg(on, KeyboardWalk::pathOf(element)));
    } else if (!node || KeyboardWalk::nameOf(node).isEmpty()) {
      fault(QStringLiteral("%1: the keys rest on %2, an element with no name").arg(on, KeyboardWalk::pathOf(element)));
    }

    const bool changed = moved || !came.isEmpty() || !went.isEmpty();
    if (changed && press.said.isEmpty()) {
      fault(QStringLiteral("%1: nothing is said").arg(on));
    } else if (!came.isEmpty()) {
      // A text that showed or changed in place is said. A new layer or page
      // (many new lines) is read by moving through it; some of its words are
      // said as it comes.
      // Said now, or the name of the element the keys are on, said as they came to it.
      QSet<QString> heard;
      for (const QString& w : wordsOf(said + QLatin1Char(' ') + (node ? KeyboardWalk::nameOf(node) : QString())))
        heard.insert(w);
      // A unit said in full where it shows short: "min" beside a field read "… in minutes".
      static const QHash<QString, QString> shortForms{{QStringLiteral("minutes"), QStringLiteral("min")},
                                                      {QStringLiteral("minute"), QStringLiteral("min")}};
      for (const QString& w : QSet<QString>(heard))
        if (shortForms.contains(w)) heard.insert(shortForms.value(w));
      const auto unsaid = [&](const QString& text) {
        const QStringList words = wordsOf(text);
        return std::any_of(words.cbegin(), words.cend(), [&](const QString& w) { return !heard.contains(w); });
      };
      // A heading that came and was said in full names a new step of the page:
      // a user who hears it reads on through the step.
      const QStringList headings = headingsOf(window);
      const bool headingSaid = std::any_of(came.cbegin(), came.cend(), [&](const QString& t) {
        return headings.contains(t) && !unsaid(t);
      });
      const bool newPlace = came.size() > 4 || headingSaid || KeyboardWalk::openLayerItem(window) != press.layer;
      if (!newPlace) {
        for (const QString& text : std::as_const(came))
          if (unsaid(text)) fault(QStringLiteral("%1: \"%2\" shows and is not said").arg(on, text.left(80)));
      } else if (!press.said.isEmpty() && std::all_of(came.cbegin(), came.cend(), unsaid)) {
        fault(QStringLiteral("%1: none of the new words is said (\"%2\" shows first)").arg(on, came.first().left(80)));
      }
    }

    // What is said twice: a part of two words or more said within another.
    for (const QString& utterance : std::as_const(press.said)) {
      const QStringList parts = utterance.split(QStringLiteral(". "), Qt::SkipEmptyParts);
      for (int i = 0; i < parts.size(); ++i)
        for (int j = 0; j < parts.size(); ++j) {
          const QString a = wordsOf(parts.at(i)).join(QLatin1Char(' ')), b = wordsOf(parts.at(j)).join(QLatin1Char(' '));
          if (i != j && a.count(QLatin1Char(' ')) >= 1 && (i < j ? b.contains(a) : b.contains(a) && a != b))
            fault(QStringLiteral("%1: \"%2\" is said twice").arg(on, parts.at(i).left(60)));
        }
    }
    // Or one word said twice as a whole part of what one element says of
    // itself ("Maps, allowed. Allowed"). The dialog or group it is said in
    // is not its own: a field named like its dialog says its name once.
    static const QRegularExpression partEnd(QStringLiteral("\\. |, "));
    for (const QString& utterance : std::as_const(press.own)) {
      QStringList words;
      for (const QString& piece : utterance.split(partEnd, Qt::SkipEmptyParts)) {
        const QStringList w = wordsOf(piece);
        if (w.size() != 1 || w.first().size() < 3 || w.first().at(0).isDigit()) continue;
        if (words.contains(w.first())) {
          fault(QStringLiteral("%1: \"%2\" is said twice").arg(on, piece.trimmed().left(60)));
          break;
        }
        words << w.first();
      }
    }
    // What looks off, and is offered on.
    QList<QAccessibleInterface*> controls;
    KeyboardWalk::collectControls(QAccessible::queryAccessibleInterface(window), controls);
    for (QAccessibleInterface* control : controls) {
      auto* item = qobject_cast<QQuickItem*>(control->object());
      if (!item || control->state().disabled || !KeyboardWalk::isShown(item) || !item->isEnabled()) continue;
      if (drawnOpacity(item) < 0.7)
        fault(QStringLiteral("%1 looks disabled (drawn at %2 opacity) but is offered enabled")
                  .arg(KeyboardWalk::describe(item))
                  .arg(drawnOpacity(item), 0, 'f', 2));
    }
  }
};

}  // namespace SpokenWalk
