#pragma once
// The live forms of the status menu's custom rows: QWidgets that a
// QWidgetAction shows in the QMenu. Each reports the user's input through the
// row's model item (MenuRows) and never changes a store itself; a click on
// one does not close the menu.
#include "menubar/MenuModel.h"
#include "menubar/MenuRows.h"

#include <QAccessibleWidget>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <QWidgetAction>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace StatusMenuRows {
inline constexpr int kWidth = 330;
// A glyph of the line icon set, tinted, for a menu row.
QPixmap lineIcon(const QString& systemName, int weight, const QColor& colour, int side, qreal devicePixelRatio);
// The rows' menu items and the rows themselves to assistive technologies; once per process.
void installAccessibility();
// Says `text` as a notification of `menu` while it stays open: for an outcome
// that leaves the keys on another item (a website removed).
void sayInMenu(QMenu& menu, const QString& text);
// Set on the status menu's submenus: their items say they open a menu.
inline constexpr char kSubmenuProperty[] = "kelvoStatusSubmenu";
}  // namespace StatusMenuRows

// Common part: fixed size, rounded hover fill behind the content.
//
// A QMenu draws nothing for a row and its accessibility tree lists the row's
// action as a bare menu item, so each row also says what the keys and a
// screen reader do with it while it is the menu's current item: its name,
// its actions, and the keys it takes. The row takes the focus when the keys
// reach it (the fill shows it); a row that is typed into hands it to its field.
class MenuRowView : public QWidget {
  Q_OBJECT
 public:
  MenuRowView(const MenuModelItemPtr& item, int height, QMargins inset, qreal radius, QWidget* parent = nullptr);
  bool isHovered() const { return hovered_; }

  // The menu item's name, description and value for assistive technologies.
  virtual QString menuTitle() const;
  virtual QString menuDescription() const { return {}; }
  virtual QString menuValue() const { return {}; }
  // A row that sets an amount (the volume): its value as a screen reader
  // reads and sets it, in whole steps between the bounds; none: no amount.
  struct Amount {
    double value = 0, minimum = 0, maximum = 0, step = 1;
  };
  virtual std::optional<Amount> menuAmount() const { return std::nullopt; }
  virtual void setMenuAmount(double value) { Q_UNUSED(value); }
  // Whether the row shows itself chosen (a ticked app, the sound playing); none: it has no such state.
  virtual std::optional<bool> menuChecked() const { return std::nullopt; }
  // What a screen reader's actions on the menu item do (QAccessibleActionInterface names).
  virtual QStringList menuActions() const { return {}; }
  virtual void doMenuAction(const QString& name) { Q_UNUSED(name); }
  // A key pressed while the row is the menu's current item and nothing inside
  // it took the key; true when the row used it.
  virtual bool menuKey(QKeyEvent* event);
  // The widget action that shows the row in a menu, if any.
  QAction* menuAction() const { return action_; }
  // Says the row's menu item again while the keys are on it.
  void sayAgainWhereTheKeysAre();
  void setMenuAction(QAction* action) { action_ = action; }
  // Tells assistive technologies that the menu item's checked state changed.
  void reportCheckedChange();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  virtual QColor hoverColour() const;
  // The fill while the keys are on the row; the hover fill unless a row draws none on hover.
  virtual QColor keysColour() const { return hoverColour(); }
  // Keys reaching the row go to `proxy` (a field, a slider).
  void takeKeysThrough(QWidget* proxy);
  static bool isActivation(const QKeyEvent* event);
  std::weak_ptr<MenuModelItem> item_;

 private:
  QMargins inset_;
  qreal radius_;
  bool hovered_ = false;
  QPointer<QAction> action_;
};

// The action that shows a row in the status menu. Its accessibility
// interface is the row's menu item: named by the row, pressed through the
// row, with the row (and so its controls) as its child.
class StatusMenuRowAction : public QWidgetAction {
  Q_OBJECT
 public:
  StatusMenuRowAction(MenuRowView* row, QObject* parent);
  MenuRowView* row() const { return row_; }
  // The row an action shows, when it is one of these.
  static MenuRowView* rowOf(QAction* action);

 private:
  QPointer<MenuRowView> row_;
};

// A row to assistive technologies: a child of its menu item, not of the
// menu, which lists actions only.
class MenuRowAccessible : public QAccessibleWidget {
 public:
  explicit MenuRowAccessible(QWidget* row, QAccessible::Role role = QAccessible::Grouping);
  QAccessibleInterface* parent() const override;
  QString text(QAccessible::Text t) const override;
};

class TargetAppRowView : public MenuRowView {
  Q_OBJECT
 public:
  TargetAppRowView(const MenuModelItemPtr& item, const QIcon& icon, QWidget* parent = nullptr);
  QCheckBox* checkbox() const { return checkbox_; }
  bool isChecked() const;
  std::optional<bool> menuChecked() const override { return isChecked(); }
  QString menuDescription() const override;
  QStringList menuActions() const override;
  void doMenuAction(const QString& name) override;
  bool menuKey(QKeyEvent* event) override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void toggled();
  QCheckBox* checkbox_;
};

class BlockedDomainRowView : public MenuRowView {
  Q_OBJECT
 public:
  BlockedDomainRowView(const MenuModelItemPtr& item, QWidget* parent = nullptr);
  void setIcon(const QImage& image);
  QToolButton* removeButton() const { return remove_; }
  QString menuDescription() const override;
  QStringList menuActions() const override;
  void doMenuAction(const QString& name) override;
  bool menuKey(QKeyEvent* event) override;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void tintRemove();
  QLabel* icon_;
  QToolButton* remove_;
};

class TextInputRowView : public MenuRowView {
  Q_OBJECT
 public:
  TextInputRowView(const MenuModelItemPtr& item, std::function<void()> beep, QWidget* parent = nullptr);
  QLineEdit* field() const { return field_; }
  QLabel* errorLine() const { return error_; }
  void commit();
  QString menuTitle() const override;
  // The last entry's outcome: the refusal the error line shows, or the website added.
  QString menuDescription() const override { return outcome_; }
  QStringList menuActions() const override;
  void doMenuAction(const QString& name) override;
  bool menuKey(QKeyEvent* event) override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  std::function<void()> beep_;
  MenuRows::TextEntry entry_;
  QLineEdit* field_;
  QPushButton* button_;
  QLabel* error_;
  QString outcome_;
};

class DurationRowView : public MenuRowView {
  Q_OBJECT
 public:
  DurationRowView(const MenuModelItemPtr& item, std::function<void()> beep, QWidget* parent = nullptr);
  QLineEdit* field() const { return field_; }
  void commit();
  QString menuTitle() const override;
  QStringList menuActions() const override;
  void doMenuAction(const QString& name) override;
  bool menuKey(QKeyEvent* event) override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> beep_;
  QLineEdit* field_;
  QPushButton* button_;
};
