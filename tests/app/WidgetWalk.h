#pragma once
// What a keyboard or screen-reader user meets in the program's widget windows:
// the tray menu, the block toast and the message boxes.
//
// The menu is walked as its users reach it: through the menu's own
// accessibility tree (each item named, each row's item working the row, the
// controls a mouse presses inside a row among the item's children and each
// of their actions doing something) and with its keys (Down reaches every
// item, Right opens a submenu, Return works a row and leaves the menu open).
// The toast is read as an alert that never takes the keys. A message box is
// read (its message and informative text, its buttons) and answered with
// Tab, Space, Return, Escape and a screen reader's press.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidgetAction>

#include <functional>

#include "platform/Alerts.h"

namespace WidgetWalk {

// Keys as the desktop delivers them: to what has the focus in the pop-up on
// top, else in the window that has the keys.
inline void key(Qt::Key k) { QTest::keyClick(static_cast<QWidget*>(nullptr), k); }

inline QString nameOf(QAccessibleInterface* node) { return node ? node->text(QAccessible::Name).trimmed() : QString(); }

// The action a screen reader takes to work a control, if it offers one.
inline QString workingAction(QAccessibleInterface* node) {
  QAccessibleActionInterface* actions = node ? node->actionInterface() : nullptr;
  if (!actions) return {};
  const QStringList names = actions->actionNames();
  for (const QString& a : {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction(),
                           QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::setFocusAction()})
    if (names.contains(a)) return a;
  return {};
}

inline QAccessibleInterface* findObject(QAccessibleInterface* node, const QObject* object, int depth = 0) {
  if (!node || !node->isValid() || depth > 50) return nullptr;
  if (node->object() == object) return node;
  for (int i = 0; i < node->childCount(); ++i)
    if (QAccessibleInterface* found = findObject(node->child(i), object, depth + 1)) return found;
  return nullptr;
}

inline void dumpTree(QAccessibleInterface* node, QStringList& out, int depth = 0) {
  if (!node || !node->isValid() || depth > 50 || node->state().invisible) return;
  const QAccessible::State s = node->state();
  out << QString(depth, QLatin1Char(' ')) + QString::number(int(node->role())) + QLatin1Char(' ') + nameOf(node) +
             QLatin1Char('|') + node->text(QAccessible::Value) + (s.checked ? " checked" : "") +
             (s.disabled ? " disabled" : "");
  for (int i = 0; i < node->childCount(); ++i) dumpTree(node->child(i), out, depth + 1);
}

// What a mouse presses or types into inside a row.
inline QList<QWidget*> controlsOf(QWidget* row) {
  QList<QWidget*> found;
  for (QWidget* w : row->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(row) || !w->isEnabled()) continue;
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w) || qobject_cast<QLineEdit*>(w)) found << w;
  }
  return found;
}

inline QString describe(QWidget* control) {
  QString name = control->accessibleName();
  if (auto* button = qobject_cast<QAbstractButton*>(control); button && name.isEmpty()) name = button->text();
  if (name.isEmpty()) name = control->toolTip();
  return QString::fromLatin1(control->metaObject()->className()) + QLatin1Char('(') + name + QLatin1Char(')');
}

// ---- the tray menu

class MenuWalker {
 public:
  // Pops the menu up afresh (the world as it was) and gives it.
  using Open = std::function<QMenu*()>;
  // What a press changes outside the menu.
  using World = std::function<QString()>;

  MenuWalker(QString name, Open open, World world) : name_(std::move(name)), open_(std::move(open)), world_(std::move(world)) {}

  QStringList faults;

  void run() {
    QMenu* root = reopen();
    if (!root) return fault(QStringLiteral("did not open"));
    walk({});
    closeAll();
  }

 private:
  QString name_;
  Open open_;
  World world_;
  QPointer<QMenu> root_;

  void fault(const QString& text) {
    const QString line = name_ + QStringLiteral(": ") + text;
    if (!faults.contains(line)) faults << line;
  }

  void closeAll() {
    for (int i = 0; i < 10 && QApplication::activePopupWidget(); ++i) QApplication::activePopupWidget()->close();
    if (root_) root_->hide();
    QCoreApplication::processEvents();
  }

  QMenu* reopen() {
    closeAll();
    root_ = open_();
    return root_;
  }

  static QAction* itemNamed(QMenu& menu, const QString& name) {
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&menu);
    for (int i = 0; tree && i < tree->childCount(); ++i)
      if (QAccessibleInterface* item = tree->child(i); item && nameOf(item) == name)
        return qobject_cast<QAction*>(item->object());
    return nullptr;
  }

  static bool downTo(QMenu& menu, QAction* action) {
    for (int i = 0; i <= menu.actions().size() && menu.activeAction() != action; ++i) key(Qt::Key_Down);
    return menu.activeAction() == action;
  }

  // The menu at the end of `path` (submenu titles) on a freshly opened menu, by the keys.
  QMenu* openPath(const QStringList& path) {
    QMenu* menu = reopen();
    for (const QString& title : path) {
      QAction* action = menu ? itemNamed(*menu, title) : nullptr;
      if (!action || !action->menu() || !downTo(*menu, action)) return nullptr;
      key(Qt::Key_Right);
      if (!QTest::qWaitFor([action] { return action->menu()->isVisible(); }, 2000)) return nullptr;
      menu = action->menu();
    }
    return menu;
  }

  QString snapshot() {
    QCoreApplication::processEvents();  // what a row reports after its event
    QStringList lines;
    if (root_) dumpMenus(*root_, lines);
    QWidget* popup = QApplication::activePopupWidget();
    QWidget* focused = popup ? popup->focusWidget() : nullptr;
    lines << QStringLiteral("keys at ") + (focused ? describe(focused) : QStringLiteral("(menu)"));
    if (auto* field = qobject_cast<QLineEdit*>(focused)) lines << QStringLiteral("text ") + field->text();
    if (world_) lines << world_();
    return lines.join(QLatin1Char('\n'));
  }
  static void dumpMenus(QMenu& menu, QStringList& lines) {
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&menu);
    for (int i = 0; tree && i < tree->childCount(); ++i) {
      QAccessibleInterface* item = tree->child(i);
      if (!item) continue;
      lines << menu.title() + QLatin1Char('/') + nameOf(item) + (item->state().checked ? " checked" : "") +
                   (item->state().disabled ? " disabled" : "") + QLatin1Char('|') + item->text(QAccessible::Value);
    }
    for (QAction* action : menu.actions()) {
      if (auto* widget = qobject_cast<QWidgetAction*>(action); widget && widget->defaultWidget())
        for (QWidget* control : controlsOf(widget->defaultWidget())) {
          QString line = QStringLiteral("  ") + describe(control);
          if (auto* b = qobject_cast<QAbstractButton*>(control); b && b->isCheckable()) line += b->isChecked() ? " on" : " off";
          if (auto* s = qobject_cast<QAbstractSlider*>(control)) line += QLatin1Char(' ') + QString::number(s->value());
          lines << line;
        }
      if (action->menu()) dumpMenus(*action->menu(), lines);
    }
  }

  void walk(const QStringList& path) {
    QMenu* menu = openPath(path);
    const QString where = path.isEmpty() ? QStringLiteral("the menu") : path.join(QStringLiteral(" › "));
    if (!menu) return fault(where + QStringLiteral(" is not opened by Down and Right"));
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(menu);
    struct Row {
      QString name;
      bool submenu;
      bool custom;
    };
    QList<Row> rows;
    for (int i = 0; i < tree->childCount(); ++i) {
      QAccessibleInterface* item = tree->child(i);
      auto* action = item ? qobject_cast<QAction*>(item->object()) : nullptr;
      if (!action || action->isSeparator() || !action->isVisible()) continue;
      const QString name = nameOf(item);
      const QString label = where + QStringLiteral(" item ") + QString::number(i);
      if (name.isEmpty()) fault(label + QStringLiteral(" has no name a screen reader reads"));
      if (!action->isEnabled()) continue;
      if (!downTo(*menu, action)) fault(where + QStringLiteral(" › ") + name + QStringLiteral(" is never reached by Down"));
      auto* widget = qobject_cast<QWidgetAction*>(action);
      const bool custom = widget && widget->defaultWidget() && !action->menu();
      if (custom) {
        for (QWidget* control : controlsOf(widget->defaultWidget()))
          if (!findObject(item, control))
            fault(where + QStringLiteral(" › ") + name + QStringLiteral(": ") + describe(control) +
                  QStringLiteral(" is out of a screen reader's reach (not under its menu item)"));
        if (workingAction(item).isEmpty())
          fault(where + QStringLiteral(" › ") + name + QStringLiteral(" offers a screen reader no action"));
      }
      if (action->menu() && (item->childCount() < 1 || !item->child(0) || item->child(0)->object() != action->menu()))
        fault(where + QStringLiteral(" › ") + name + QStringLiteral(": its submenu is not its child"));
      if (!name.isEmpty()) rows << Row{name, action->menu() != nullptr, custom};
    }
    for (const Row& row : rows) {
      if (row.submenu) walk(path + QStringList{row.name});
      else if (row.custom) tryRow(path, where, row.name);
    }
  }

  // A row worked by a screen reader's press on its item, by Return, and by
  // each action of each control under it, each from a fresh menu.
  void tryRow(const QStringList& path, const QString& where, const QString& name) {
    const QString label = where + QStringLiteral(" › ") + name;
    const auto item = [&](QMenu* menu) -> QAccessibleInterface* {
      QAction* action = menu ? itemNamed(*menu, name) : nullptr;
      return action ? QAccessible::queryAccessibleInterface(action) : nullptr;
    };
    // The press.
    if (QAccessibleInterface* node = item(openPath(path)); node && !workingAction(node).isEmpty()) {
      const QString before = snapshot();
      node->actionInterface()->doAction(workingAction(node));
      if (snapshot() == before) fault(label + QStringLiteral(": a screen reader's ") + workingAction(node) +
                                      QStringLiteral(" on its menu item does nothing"));
    }
    // Return.
    if (QMenu* menu = openPath(path)) {
      QAction* action = itemNamed(*menu, name);
      if (action && downTo(*menu, action)) {
        // An entry row has the keys in its field now: something is typed first.
        QWidget* popup = QApplication::activePopupWidget();
        if (auto* field = qobject_cast<QLineEdit*>(popup ? popup->focusWidget() : nullptr); field && field->text().isEmpty())
          QTest::keyClicks(static_cast<QWidget*>(nullptr), QStringLiteral("example.net"));
        const QString before = snapshot();
        key(Qt::Key_Return);
        const bool open = menu->isVisible();
        if (!open) fault(label + QStringLiteral(": Return closes the menu"));
        else if (snapshot() == before) fault(label + QStringLiteral(": Return does nothing"));
      }
    }
    // The controls under the item, by each of their actions: found by their
    // place under the item, then pressed on a fresh menu.
    struct Control {
      QList<int> at;
      QString action;
    };
    QList<Control> controls;
    const std::function<void(QAccessibleInterface*, QList<int>)> gather = [&](QAccessibleInterface* n, QList<int> at) {
      for (int i = 0; n && at.size() < 4 && i < n->childCount(); ++i) {
        QAccessibleInterface* c = n->child(i);
        if (!c || c->state().invisible || c->state().disabled) continue;
        if (c->actionInterface())
          for (const QString& a : c->actionInterface()->actionNames()) controls << Control{at + QList<int>{i}, a};
        gather(c, at + QList<int>{i});
      }
    };
    gather(item(openPath(path)), {});
    for (const Control& control : std::as_const(controls)) {
      QAccessibleInterface* c = item(openPath(path));
      // An entry's button commits what is typed: something is.
      if (auto* action = c ? qobject_cast<QWidgetAction*>(c->object()) : nullptr; action && action->defaultWidget())
        for (QLineEdit* field : action->defaultWidget()->findChildren<QLineEdit*>())
          if (field->text().isEmpty()) field->setText(QStringLiteral("example.net"));
      for (int i : control.at) c = c ? c->child(i) : nullptr;
      if (!c || !c->actionInterface()) continue;
      // The keys start on the menu, so that taking them shows.
      if (control.action == QAccessibleActionInterface::setFocusAction())
        if (QWidget* popup = QApplication::activePopupWidget()) popup->setFocus(Qt::PopupFocusReason);
      const QString before = snapshot();
      c->actionInterface()->doAction(control.action);
      // A button's press is a click a moment later.
      if (!QTest::qWaitFor([&] { return snapshot() != before; }, 500))
        fault(label + QStringLiteral(": ") + nameOf(c) + QStringLiteral(" does nothing on ") + control.action);
    }
  }
};

// ---- the block toast

// The toast shown by `show` (and its window) to assistive technologies: an
// alert among the application's windows, named with its text, that takes
// neither the keys nor anything to press.
inline QStringList walkToast(const QString& text, const std::function<void()>& show) {
  QStringList faults;
  QWindow* before = QGuiApplication::focusWindow();
  show();
  QCoreApplication::processEvents();
  QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
  QAccessibleInterface* toast = nullptr;
  for (int i = 0; app && i < app->childCount(); ++i)
    if (QAccessibleInterface* w = app->child(i); w && !w->state().invisible && nameOf(w) == text) toast = w;
  if (!toast) return {QStringLiteral("block toast: no shown window among the application's reads \"%1\"").arg(text)};
  if (toast->role() != QAccessible::AlertMessage && toast->role() != QAccessible::Notification)
    faults << QStringLiteral("block toast: reads as role %1, not an alert").arg(int(toast->role()));
  if (QGuiApplication::focusWindow() != before) faults << QStringLiteral("block toast: took the keys");
  if (QWindow* window = toast->window(); window && !(window->flags() & Qt::WindowDoesNotAcceptFocus))
    faults << QStringLiteral("block toast: its window may take the keys");
  if (!workingAction(toast).isEmpty()) faults << QStringLiteral("block toast: offers a press that nothing answers");
  return faults;
}

// ---- message boxes

class AlertWalker {
 public:
  // Runs the alert as the program does and gives the button chosen (-1 for none).
  using Run = std::function<int(const AlertRequest&)>;
  AlertWalker(QString name, AlertRequest request, Run run)
      : name_(std::move(name)), request_(std::move(request)), run_(std::move(run)) {}

  QStringList faults;

  void run() {
    // Read, and walked round with Tab; then Escape.
    expect(QStringLiteral("Escape"), -1, [this](QMessageBox* box) {
      read(box);
      tabRound(box);
      keyTo(box, Qt::Key_Escape);
    });
    expect(QStringLiteral("Return"), 0, [](QMessageBox* box) { keyTo(box, Qt::Key_Return); });
    for (int i = 0; i < request_.buttons.size(); ++i) {
      const QString title = request_.buttons[i];
      expect(QStringLiteral("a screen reader's press on \"%1\"").arg(title), i, [this, title](QMessageBox* box) {
        QAccessibleInterface* button = nullptr;
        for (QAbstractButton* b : box->buttons())
          if (b->isVisible() && b->text() == title) button = QAccessible::queryAccessibleInterface(b);
        if (!button || workingAction(button).isEmpty()) return fault(QStringLiteral("\"%1\" offers no press").arg(title));
        button->actionInterface()->doAction(workingAction(button));
      });
      expect(QStringLiteral("Tab to \"%1\" and Space").arg(title), i, [title](QMessageBox* box) {
        for (int n = 0; n < 2 * box->buttons().size() + 2; ++n) {
          auto* at = qobject_cast<QAbstractButton*>(box->focusWidget());
          if (at && at->text() == title) break;
          keyTo(box, Qt::Key_Tab);
        }
        keyTo(box, Qt::Key_Space);
      });
    }
  }

 private:
  QString name_;
  AlertRequest request_;
  Run run_;

  void fault(const QString& text) {
    const QString line = name_ + QStringLiteral(": ") + text;
    if (!faults.contains(line)) faults << line;
  }

  static void keyTo(QMessageBox* box, Qt::Key k) {
    QWidget* to = box->focusWidget() ? box->focusWidget() : box;
    QTest::keyClick(to, k);
  }

  // Runs the alert with `drive` once it shows; an alert the drive left open
  // is closed and reported.
  void expect(const QString& how, int answer, const std::function<void(QMessageBox*)>& drive) {
    bool driven = false, leftOpen = false;
    int tries = 0;
    std::function<void()> find;
    find = [&] {
      QMessageBox* box = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
      if (!box) {
        if (++tries < 200) QTimer::singleShot(5, qApp, find);
        return;
      }
      driven = true;
      drive(box);
      // A press clicks a moment later; the alert is gone by then, and this with it.
      QTimer::singleShot(2000, box, [box, &leftOpen] {
        if (box->isVisible()) {
          leftOpen = true;
          box->done(QMessageBox::Cancel);
        }
      });
    };
    QTimer::singleShot(0, qApp, find);
    const int got = run_(request_);
    if (!driven) return fault(QStringLiteral("did not show as a message box"));
    if (leftOpen) fault(how + QStringLiteral(" leaves it open"));
    else if (got != answer) fault(how + QStringLiteral(" answers %1, not %2").arg(got).arg(answer));
  }

  void read(QMessageBox* box) {
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(box);
    if (!dialog) return fault(QStringLiteral("no accessible dialog"));
    if (nameOf(dialog).isEmpty()) fault(QStringLiteral("the dialog has no name"));
    QStringList lines;
    dumpTree(dialog, lines);
    const QString all = lines.join(QLatin1Char('\n'));
    for (const QString& text : {request_.message, request_.informativeText})
      if (!text.isEmpty() && !all.contains(text)) fault(QStringLiteral("\"%1\" is not read").arg(text));
    for (QAbstractButton* b : box->buttons()) {
      if (!b->isVisible()) continue;
      QAccessibleInterface* node = QAccessible::queryAccessibleInterface(b);
      if (nameOf(node).isEmpty()) fault(QStringLiteral("a button has no name"));
    }
  }

  void tabRound(QMessageBox* box) {
    QSet<QAbstractButton*> reached;
    for (int n = 0; n < 2 * box->buttons().size() + 2; ++n) {
      if (auto* at = qobject_cast<QAbstractButton*>(box->focusWidget())) reached << at;
      keyTo(box, Qt::Key_Tab);
    }
    for (QAbstractButton* b : box->buttons())
      if (b->isVisible() && !reached.contains(b)) fault(QStringLiteral("\"%1\" is never reached by Tab").arg(b->text()));
  }
};

}  // namespace WidgetWalk
