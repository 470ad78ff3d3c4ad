#include "app/statusitem/StatusMenuRows.h"

#include "platform/AccessibilityAnnouncement.h"
#include "ui/kit/KelvoUI.h"
#include "ui/kit/LineIcons.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Plain text everywhere: names and domains come from outside.
QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return label;
}

QString elided(const QLabel* label, const QString& text, int width, Qt::TextElideMode mode) {
  return label->fontMetrics().elidedText(text, mode, width);
}

// The inline rows' field: Return, Enter or Space bring the keys to it; once
// it has them it takes its own keys (Return commits there) and the menu
// never sees a Return that the field passed on.
bool fieldRowKey(QLineEdit* field, QKeyEvent* event) {
  const bool activation = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                          event->key() == Qt::Key_Space;
  if (!activation || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  if (!field->hasFocus()) field->setFocus(Qt::TabFocusReason);
  return true;
}

const QStringList kFieldActions{QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::setFocusAction()};

qreal screenScale() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->devicePixelRatio() : 2.0;
}

// 1 pt is 1 device-independent pixel. Half sizes (12.5) take a point size:
// pixel sizes are whole numbers.
QFont sized(const QWidget* on, qreal points, bool semibold = false) {
  QFont font = on->font();
  font.setPointSizeF(points * 72 / on->logicalDpiY());
  if (semibold) font.setWeight(QFont::DemiBold);
  return font;
}
}  // namespace

QPixmap StatusMenuRows::lineIcon(const QString& systemName, int weight, const QColor& colour, int side, qreal dpr) {
  const QString name = LineIcons::resolve(KelvoUI::lineIconName(systemName));
  QSvgRenderer renderer(LineIcons::tintedSvg(name, static_cast<KelvoIconWeight::Weight>(weight), colour));
  if (!renderer.isValid()) return {};
  QPixmap pixmap(QSize(side, side) * dpr);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  painter.end();
  pixmap.setDevicePixelRatio(dpr);
  return pixmap;
}

// ---- common

MenuRowView::MenuRowView(const MenuModelItemPtr& item, int height, QMargins inset, qreal radius, QWidget* parent)
    : QWidget(parent), item_(item), inset_(inset), radius_(radius) {
  setFixedSize(StatusMenuRows::kWidth, height);
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
  // The menu hands the focus to a row its keys reach; a click does not.
  setFocusPolicy(Qt::TabFocus);
}

QString MenuRowView::menuTitle() const {
  if (!accessibleName().isEmpty()) return accessibleName();
  const auto item = item_.lock();
  return item ? item->title : QString();
}

void MenuRowView::reportCheckedChange() {
  if (!action_) return;
  QAccessible::State changed;
  changed.checked = true;
  QAccessibleStateChangeEvent event(action_.data(), changed);
  QAccessible::updateAccessibility(&event);
  sayAgainWhereTheKeysAre();
}

// A screen reader says nothing of a change to the menu item it is on (a
// tick, a new amount): the item the keys are on is said again, whole.
void MenuRowView::sayAgainWhereTheKeysAre() {
  auto* menu = qobject_cast<QMenu*>(parentWidget());
  if (action_ && menu && menu->isVisible() && menu->activeAction() == action_)
    AccessibilityAnnouncement::sayAgain(action_.data());
}

bool MenuRowView::isActivation(const QKeyEvent* event) {
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
}

bool MenuRowView::menuKey(QKeyEvent* event) {
  const QStringList actions = menuActions();
  if (!isActivation(event) || !actions.contains(QAccessibleActionInterface::pressAction())) return false;
  doMenuAction(QAccessibleActionInterface::pressAction());
  return true;
}

void MenuRowView::takeKeysThrough(QWidget* proxy) {
  setFocusProxy(proxy);
  proxy->installEventFilter(this);
}

bool MenuRowView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == focusProxy() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  // A button holding the row's keys would move the focus on Left and Right
  // (Left as Up, in a menu): in a menu they are the menu's, and Left leaves a
  // submenu. Ignored here, the key goes on up to the menu.
  if (watched == focusProxy() && event->type() == QEvent::KeyPress && qobject_cast<QAbstractButton*>(watched)) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
      key->ignore();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MenuRowView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void MenuRowView::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

QColor MenuRowView::hoverColour() const {
  QColor c = palette().color(QPalette::Highlight);
  c.setAlphaF(0.12);
  return c;
}

void MenuRowView::paintEvent(QPaintEvent*) {
  const bool keys = hasFocus();
  if (!hovered_ && !keys) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect().marginsRemoved(inset_)), radius_, radius_);
  painter.fillPath(path, hovered_ ? hoverColour() : keysColour());
}

void MenuRowView::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  hovered_ = true;
  update();
}

void MenuRowView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  hovered_ = false;
  update();
}

// ---- the row's menu item

StatusMenuRowAction::StatusMenuRowAction(MenuRowView* row, QObject* parent) : QWidgetAction(parent), row_(row) {
  setDefaultWidget(row);
  row->setMenuAction(this);
}

MenuRowView* StatusMenuRowAction::rowOf(QAction* action) {
  auto* own = qobject_cast<StatusMenuRowAction*>(action);
  return own ? own->row() : nullptr;
}

MenuRowAccessible::MenuRowAccessible(QWidget* row, QAccessible::Role role) : QAccessibleWidget(row, role) {}

QAccessibleInterface* MenuRowAccessible::parent() const {
  if (auto* row = qobject_cast<MenuRowView*>(object()); row && row->menuAction())
    if (QAccessibleInterface* item = QAccessible::queryAccessibleInterface(row->menuAction())) return item;
  return QAccessibleWidget::parent();
}

QString MenuRowAccessible::text(QAccessible::Text t) const {
  if (t == QAccessible::Name)
    if (auto* row = qobject_cast<MenuRowView*>(object())) return row->menuTitle();
  return QAccessibleWidget::text(t);
}

namespace {
// The menu item of a row's action: a menu item of the menu that shows the
// row, whose actions and keys are the row's.
class RowMenuItemAccessible : public QAccessibleObject,
                              public QAccessibleActionInterface,
                              public QAccessibleValueInterface {
 public:
  explicit RowMenuItemAccessible(StatusMenuRowAction* action) : QAccessibleObject(action) {}
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    if (type == QAccessible::ValueInterface && row() && row()->menuAmount())
      return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleObject::interface_cast(type);
  }
  QVariant currentValue() const override { return amount().value; }
  void setCurrentValue(const QVariant& value) override {
    if (row() && action()->isEnabled()) row()->setMenuAmount(value.toDouble());
  }
  QVariant maximumValue() const override { return amount().maximum; }
  QVariant minimumValue() const override { return amount().minimum; }
  QVariant minimumStepSize() const override { return amount().step; }
  bool isValid() const override { return QAccessibleObject::isValid() && row() && menu(); }
  QWindow* window() const override { return menu() ? menu()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(menu()); }
  int childCount() const override { return row() ? 1 : 0; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 && row() ? QAccessible::queryAccessibleInterface(row()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && row() && child->object() == row() ? 0 : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    QAccessibleInterface* only = child(0);
    return only && only->rect().contains(x, y) ? only : nullptr;
  }
  QAccessible::Role role() const override { return QAccessible::MenuItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    QMenu* own = menu();
    s.focusable = true;
    s.invisible = !own || !own->isVisible() || !action()->isVisible();
    s.disabled = !action()->isEnabled();
    s.focused = own && own->activeAction() == action();
    s.hotTracked = s.focused;
    if (const std::optional<bool> checked = row()->menuChecked()) {
      s.checkable = true;
      s.checked = *checked;
    }
    return s;
  }
  QString text(QAccessible::Text t) const override {
    if (!row()) return {};
    switch (t) {
      case QAccessible::Name: return row()->menuTitle();
      case QAccessible::Description: {
        // A screen reader speaks no value of a menu item: an amount says its own first.
        QStringList said;
        if (row()->menuAmount()) said << row()->menuValue();
        if (const QString own = row()->menuDescription(); !own.isEmpty()) said << own;
        return said.join(QStringLiteral(". "));
      }
      case QAccessible::Value: return row()->menuValue();
      default: return {};
    }
  }
  QRect rect() const override {
    QMenu* own = menu();
    if (!own) return {};
    const QRect r = own->actionGeometry(action());
    return QRect(own->mapToGlobal(r.topLeft()), r.size());
  }
  QStringList actionNames() const override {
    return row() && action()->isEnabled() ? row()->menuActions() : QStringList();
  }
  void doAction(const QString& name) override {
    if (row() && action()->isEnabled() && row()->menuActions().contains(name)) row()->doMenuAction(name);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  StatusMenuRowAction* action() const { return static_cast<StatusMenuRowAction*>(object()); }
  MenuRowView* row() const { return object() ? action()->row() : nullptr; }
  QMenu* menu() const { return row() ? qobject_cast<QMenu*>(row()->parentWidget()) : nullptr; }
  MenuRowView::Amount amount() const {
    const std::optional<MenuRowView::Amount> a = row() ? row()->menuAmount() : std::nullopt;
    return a.value_or(MenuRowView::Amount{});
  }
};

// An item that opens a submenu. Qt's own menu item reads as a plain item
// (and Qt's bridge has no role or state for "opens a menu"), so it says so in
// its description, as the nearest thing a screen reader speaks.
class SubmenuItemAccessible : public QAccessibleObject, public QAccessibleActionInterface {
 public:
  explicit SubmenuItemAccessible(QAction* action) : QAccessibleObject(action) {}
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return QAccessibleObject::interface_cast(type);
  }
  bool isValid() const override { return QAccessibleObject::isValid() && owner(); }
  QWindow* window() const override { return owner() ? owner()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner()); }
  int childCount() const override { return submenu() ? 1 : 0; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 && submenu() ? QAccessible::queryAccessibleInterface(submenu()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && submenu() && child->object() == submenu() ? 0 : -1;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::MenuItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    QMenu* own = owner();
    s.focusable = true;
    s.hasPopup = true;
    s.invisible = !own || !own->isVisible() || !action()->isVisible();
    s.disabled = !action()->isEnabled();
    s.focused = own && own->activeAction() == action();
    s.hotTracked = s.focused;
    s.expanded = submenu() && submenu()->isVisible();
    s.collapsed = !s.expanded;
    return s;
  }
  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name: return QString(action()->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
      case QAccessible::Description: return QStringLiteral("submenu");
      default: return {};
    }
  }
  QRect rect() const override {
    QMenu* own = owner();
    if (!own) return {};
    const QRect r = own->actionGeometry(action());
    return QRect(own->mapToGlobal(r.topLeft()), r.size());
  }
  QStringList actionNames() const override {
    return action()->isEnabled() ? QStringList{QAccessibleActionInterface::showMenuAction()} : QStringList();
  }
  void doAction(const QString& name) override {
    QMenu* own = owner();
    if (!own || !action()->isEnabled() || name != QAccessibleActionInterface::showMenuAction()) return;
    own->setActiveAction(action());
    if (submenu() && !submenu()->isVisible()) submenu()->popup(own->mapToGlobal(own->actionGeometry(action()).topRight()));
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QAction* action() const { return static_cast<QAction*>(object()); }
  QMenu* submenu() const { return object() ? action()->menu() : nullptr; }
  QMenu* owner() const { return submenu() ? qobject_cast<QMenu*>(submenu()->parentWidget()) : nullptr; }
};

// What a menu says of itself: a notification in it, spoken as it shows.
const char* const kMenuNotice = "kelvoMenuNotice";
class MenuNoticeAccessible : public QAccessibleObject {
 public:
  explicit MenuNoticeAccessible(QObject* notice) : QAccessibleObject(notice) {}
  QWindow* window() const override { return menu() ? menu()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(menu()); }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::Notification; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.invisible = !menu() || !menu()->isVisible();
    return s;
  }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name && object() ? object()->property(kMenuNotice).toString() : QString();
  }

 private:
  QMenu* menu() const { return object() ? qobject_cast<QMenu*>(object()->parent()) : nullptr; }
};

QAccessibleInterface* rowAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String("QObject") && object && object->property(kMenuNotice).isValid())
    return new MenuNoticeAccessible(object);
  if (className == QLatin1String("StatusMenuRowAction"))
    return new RowMenuItemAccessible(static_cast<StatusMenuRowAction*>(object));
  if (className == QLatin1String("MenuRowView") && object && object->isWidgetType())
    return new MenuRowAccessible(static_cast<QWidget*>(object));
  if (className == QLatin1String("QAction") || className == QLatin1String("QWidgetAction"))
    if (auto* action = qobject_cast<QAction*>(object);
        action && action->menu() && action->menu()->property(StatusMenuRows::kSubmenuProperty).toBool())
      return new SubmenuItemAccessible(action);
  return nullptr;
}
}  // namespace

void StatusMenuRows::sayInMenu(QMenu& menu, const QString& text) {
  QObject* notice = nullptr;
  for (QObject* child : menu.children())
    if (child->property(kMenuNotice).isValid()) notice = child;
  if (!notice) {
    notice = new QObject(&menu);
    notice->setProperty(kMenuNotice, QString());
  }
  notice->setProperty(kMenuNotice, text);
  AccessibilityAnnouncement::showNotification(notice);
}

void StatusMenuRows::installAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(rowAccessible);
    return true;
  }();
  Q_UNUSED(installed);
}

// ---- application check row

TargetAppRowView::TargetAppRowView(const MenuModelItemPtr& item, const QIcon& icon, QWidget* parent)
    : MenuRowView(item, 24, QMargins(2, 1, 2, 1), 6, parent) {
  checkbox_ = new QCheckBox(this);
  checkbox_->setFixedSize(18, 18);
  checkbox_->setChecked(item->checked);
  checkbox_->setAccessibleName(item->title);
  auto* iconLabel = new QLabel(this);
  iconLabel->setFixedSize(16, 16);
  if (!icon.isNull()) iconLabel->setPixmap(icon.pixmap(QSize(16, 16), screenScale()));
  auto* title = plainLabel({}, this);
  title->setFont(sized(this, 13));
  title->setText(elided(title, item->title, StatusMenuRows::kWidth - 10 - 18 - 6 - 16 - 8 - 10, Qt::ElideMiddle));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 0, 10, 0);
  row->setSpacing(0);
  row->addWidget(checkbox_);
  row->addSpacing(6);
  row->addWidget(iconLabel);
  row->addSpacing(8);
  row->addWidget(title, 1);
  // The keys reaching the row rest on its box: a screen reader says the box,
  // ticked or not, and hears Space tick or untick it. Return still reaches
  // the row through the menu.
  takeKeysThrough(checkbox_);
  // Whatever ticks the box (a click, its keys, an assistive technology's
  // toggle) ticks the row; the row setting its own box reports nothing more.
  // Either way its menu item says the new state too.
  connect(checkbox_, &QCheckBox::toggled, this, [this](bool on) {
    if (auto item = item_.lock(); item && item->checked != on) toggled();
    reportCheckedChange();
  });
}

bool TargetAppRowView::isChecked() const { return checkbox_->isChecked(); }

// This Qt puts no checkable state on the bus, so a screen reader says "checked"
// of a ticked item and nothing of one not ticked: the item says that itself.
QString TargetAppRowView::menuDescription() const {
  return isChecked() ? MenuRowView::menuDescription() : QStringLiteral("not checked");
}

QStringList TargetAppRowView::menuActions() const {
  return {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()};
}

void TargetAppRowView::doMenuAction(const QString&) { toggled(); }

bool TargetAppRowView::menuKey(QKeyEvent* event) {
  if (!isActivation(event)) return false;
  toggled();
  return true;
}

void TargetAppRowView::toggled() {
  if (auto item = item_.lock()) {
    MenuRows::toggle(*item);
    checkbox_->setChecked(item->checked);
  }
}

void TargetAppRowView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (checkbox_->geometry().contains(event->position().toPoint())) return;
  toggled();
}

void TargetAppRowView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

// ---- website row

BlockedDomainRowView::BlockedDomainRowView(const MenuModelItemPtr& item, QWidget* parent)
    : MenuRowView(item, 24, QMargins(2, 1, 2, 1), 6, parent) {
  const qreal dpr = screenScale();
  icon_ = new QLabel(this);
  icon_->setFixedSize(16, 16);
  QColor secondary = palette().color(QPalette::WindowText);
  secondary.setAlphaF(0.5);
  icon_->setPixmap(StatusMenuRows::lineIcon(QStringLiteral("globe"), KelvoIconWeight::Regular, secondary, 15, dpr));
  icon_->setAlignment(Qt::AlignCenter);
  auto* title = plainLabel({}, this);
  title->setFont(sized(this, 13));
  title->setText(elided(title, item->title, StatusMenuRows::kWidth - 10 - 16 - 8 - 8 - 18 - 10, Qt::ElideMiddle));
  remove_ = new QToolButton(this);
  remove_->setAutoRaise(true);
  remove_->setFixedSize(18, 18);
  remove_->setIconSize(QSize(14, 14));
  remove_->setToolTip(QStringLiteral("Remove"));
  remove_->setAccessibleName(QStringLiteral("Remove ") + item->title);
  remove_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
  tintRemove();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 0, 10, 0);
  row->setSpacing(0);
  row->addWidget(icon_);
  row->addSpacing(8);
  row->addWidget(title, 1);
  row->addSpacing(8);
  row->addWidget(remove_);
  connect(remove_, &QToolButton::clicked, this, [this] {
    // The row goes away with its action: report after this click has been handled.
    QMetaObject::invokeMethod(this, [this] {
      auto item = item_.lock();
      if (!item || !item->onRemove) return;
      // The keys go on to a neighbour, which is all a screen reader would
      // say: what was removed is said after it.
      QPointer<QMenu> menu = qobject_cast<QMenu*>(parentWidget());
      const bool keysHere = menu && menuAction() && menu->activeAction() == menuAction();
      const QString said = item->title + QStringLiteral(" removed");
      item->onRemove();
      if (keysHere)
        QMetaObject::invokeMethod(menu, [menu, said] {
          if (menu && menu->isVisible()) StatusMenuRows::sayInMenu(*menu, said);
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
  });
}

// Its one control is Remove: the row's keys and press work it.
QString BlockedDomainRowView::menuDescription() const { return remove_->toolTip(); }

QStringList BlockedDomainRowView::menuActions() const { return {QAccessibleActionInterface::pressAction()}; }

void BlockedDomainRowView::doMenuAction(const QString&) { remove_->click(); }

bool BlockedDomainRowView::menuKey(QKeyEvent* event) {
  const bool erase = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
  if (!isActivation(event) && !erase) return false;
  remove_->click();
  return true;
}

void BlockedDomainRowView::tintRemove() {
  QColor red(255, 59, 48);
  red.setAlphaF(isHovered() ? 0.92 : 0.78);
  remove_->setIcon(QIcon(StatusMenuRows::lineIcon(QStringLiteral("xmark.circle.fill"), KelvoIconWeight::Fill, red, 14,
                                                  screenScale())));
}

void BlockedDomainRowView::setIcon(const QImage& image) {
  if (image.isNull()) return;
  const qreal dpr = screenScale();
  QPixmap pixmap = QPixmap::fromImage(image.scaled(QSize(16, 16) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  pixmap.setDevicePixelRatio(dpr);
  icon_->setPixmap(pixmap);
}

void BlockedDomainRowView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void BlockedDomainRowView::enterEvent(QEnterEvent* event) {
  MenuRowView::enterEvent(event);
  tintRemove();
}

void BlockedDomainRowView::leaveEvent(QEvent* event) {
  MenuRowView::leaveEvent(event);
  tintRemove();
}

// ---- website entry row

TextInputRowView::TextInputRowView(const MenuModelItemPtr& item, std::function<void()> beep, QWidget* parent)
    : MenuRowView(item, 48, QMargins(6, 3, 6, 3), 7, parent), beep_(std::move(beep)) {
  field_ = new QLineEdit(this);
  field_->setPlaceholderText(item->placeholder);
  field_->setFont(sized(this, 12.5));
  field_->setFrame(false);
  field_->setAttribute(Qt::WA_MacShowFocusRect, false);
  field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  field_->setAccessibleName(QStringLiteral("Website"));
  button_ = new QPushButton(item->buttonTitle, this);
  button_->setFont(sized(this, 12.5, true));
  button_->setAutoDefault(false);
  error_ = plainLabel({}, this);
  error_->setFont(sized(this, 10.5));
  error_->setStyleSheet(QStringLiteral("QLabel { color: rgb(255, 59, 48); }"));
  error_->setAccessibleName(QStringLiteral("Website error"));
  place();
  connect(field_, &QLineEdit::returnPressed, this, &TextInputRowView::commit);
  // A website added is said once: typing again leaves only a refusal standing.
  connect(field_, &QLineEdit::textEdited, this, [this] { outcome_ = entry_.error; });
  connect(button_, &QPushButton::clicked, this, &TextInputRowView::commit);
  takeKeysThrough(field_);
}

QString TextInputRowView::menuTitle() const { return field_->accessibleName(); }
QStringList TextInputRowView::menuActions() const { return kFieldActions; }
void TextInputRowView::doMenuAction(const QString&) { field_->setFocus(Qt::OtherFocusReason); }
bool TextInputRowView::menuKey(QKeyEvent* event) { return fieldRowKey(field_, event); }

void TextInputRowView::commit() {
  auto item = item_.lock();
  if (!item) return;
  entry_.text = field_->text();
  const QString typed = entry_.text.trimmed();
  const bool asked = entry_.commit(*item, beep_);
  if (field_->text() != entry_.text) field_->setText(entry_.text);
  if (error_->text() != entry_.error) {
    error_->setText(elided(error_, entry_.error, width() - 22, Qt::ElideRight));
    error_->setToolTip(entry_.error);
    error_->setAccessibleDescription(entry_.error);
    QAccessibleValueChangeEvent changed(error_, entry_.error);
    QAccessible::updateAccessibility(&changed);
  }
  // A screen reader follows the field, which keeps the keys: the field says
  // the message too, or that the website was added, and either is announced
  // on it (this Qt has no announcement request; a beep alone says nothing,
  // and the emptied field says nothing of the website).
  const bool added = asked && entry_.error.isEmpty();
  outcome_ = added ? typed + QStringLiteral(" added") : entry_.error;
  field_->setAccessibleDescription(outcome_);
  field_->setFocus(Qt::OtherFocusReason);
  if (!asked) return;
  // A screen reader in the menu is on the row's menu item, whose focus it
  // heard already: the item is said again with the outcome as its description.
  auto* menu = qobject_cast<QMenu*>(parentWidget());
  if (menu && menu->activeAction() == menuAction()) sayAgainWhereTheKeysAre();
  else AccessibilityAnnouncement::announce(field_);
}

void TextInputRowView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  field_->setFocus(Qt::MouseFocusReason);
}

void TextInputRowView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void TextInputRowView::resizeEvent(QResizeEvent* event) {
  MenuRowView::resizeEvent(event);
  place();
}

// The field 12 in and 6 below the top; the button 8 after it, 10 before the
// edge and centred on it; the error line 1 under the field, from the field's
// leading edge to the button's trailing one.
void TextInputRowView::place() {
  const QSize button = button_->sizeHint();
  const int fieldHeight = field_->sizeHint().height();
  const int right = width() - 10;
  const int middle = 6 + fieldHeight / 2;
  button_->setGeometry(right - button.width(), middle - button.height() / 2, button.width(), button.height());
  field_->setGeometry(12, 6, std::max(0, button_->x() - 8 - 12), fieldHeight);
  error_->setGeometry(12, 6 + fieldHeight + 1, std::max(0, right - 12), error_->fontMetrics().height());
}

// ---- duration row

DurationRowView::DurationRowView(const MenuModelItemPtr& item, std::function<void()> beep, QWidget* parent)
    : MenuRowView(item, 34, QMargins(6, 3, 6, 3), 7, parent), beep_(std::move(beep)) {
  field_ = new QLineEdit(this);
  field_->setPlaceholderText(item->placeholder);
  field_->setText(MenuRows::Duration::initialText(item->seconds));
  field_->setFont(sized(this, 12.5, true));
  field_->setAlignment(Qt::AlignCenter);
  field_->setFixedWidth(64);
  field_->setFrame(false);
  field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  field_->setAccessibleName(QStringLiteral("Minutes"));
  button_ = new QPushButton(item->buttonTitle, this);
  button_->setFont(sized(this, 12.5, true));
  button_->setAutoDefault(false);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 10, 0);
  row->setSpacing(10);
  // The button takes what the field leaves: 10 after it, 10 before the row's edge.
  row->addWidget(field_);
  row->addWidget(button_, 1);
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
    const QString digits = MenuRows::Duration::filtered(text);
    if (digits != text) field_->setText(digits);
  });
  connect(field_, &QLineEdit::returnPressed, this, &DurationRowView::commit);
  connect(button_, &QPushButton::clicked, this, &DurationRowView::commit);
  takeKeysThrough(field_);
}

QString DurationRowView::menuTitle() const { return field_->accessibleName(); }
QStringList DurationRowView::menuActions() const { return kFieldActions; }
void DurationRowView::doMenuAction(const QString&) { field_->setFocus(Qt::OtherFocusReason); }
bool DurationRowView::menuKey(QKeyEvent* event) { return fieldRowKey(field_, event); }

void DurationRowView::commit() {
  auto item = item_.lock();
  if (!item) return;
  // A good entry rebuilds the menu, which replaces this row: report after the click.
  const QString text = field_->text();
  QMetaObject::invokeMethod(this, [this, text] {
    if (auto i = item_.lock()) {
      if (!MenuRows::Duration::commit(*i, text, beep_)) field_->setFocus(Qt::OtherFocusReason);
    }
  }, Qt::QueuedConnection);
}

void DurationRowView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  field_->setFocus(Qt::MouseFocusReason);
}

void DurationRowView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
