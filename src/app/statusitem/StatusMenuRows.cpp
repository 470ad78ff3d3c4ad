#include "app/statusitem/StatusMenuRows.h"

#include "ui/kit/KelvoUI.h"
#include "ui/kit/LineIcons.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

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
}

QColor MenuRowView::hoverColour() const {
  QColor c = palette().color(QPalette::Highlight);
  c.setAlphaF(0.12);
  return c;
}

void MenuRowView::paintEvent(QPaintEvent*) {
  if (!hovered_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect().marginsRemoved(inset_)), radius_, radius_);
  painter.fillPath(path, hoverColour());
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
  // `clicked` only: setting the box from a click elsewhere on the row does not report twice.
  connect(checkbox_, &QCheckBox::clicked, this, [this] { toggled(); });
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
      if (auto item = item_.lock(); item && item->onRemove) item->onRemove();
    }, Qt::QueuedConnection);
  });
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
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 6, 10, 3);
  column->setSpacing(1);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  top->addWidget(field_, 1);
  top->addWidget(button_);
  column->addLayout(top);
  column->addWidget(error_);
  column->addStretch(1);
  connect(field_, &QLineEdit::returnPressed, this, &TextInputRowView::commit);
  connect(button_, &QPushButton::clicked, this, &TextInputRowView::commit);
}

void TextInputRowView::commit() {
  auto item = item_.lock();
  if (!item) return;
  entry_.text = field_->text();
  entry_.commit(*item, beep_);
  if (field_->text() != entry_.text) field_->setText(entry_.text);
  if (error_->text() != entry_.error) {
    error_->setText(elided(error_, entry_.error, width() - 22, Qt::ElideRight));
    error_->setToolTip(entry_.error);
    // No announcement call in this Qt: the error line's value change is what
    // assistive technologies are told.
    error_->setAccessibleDescription(entry_.error);
    QAccessibleValueChangeEvent changed(error_, entry_.error);
    QAccessible::updateAccessibility(&changed);
  }
  field_->setFocus(Qt::OtherFocusReason);
}

void TextInputRowView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  field_->setFocus(Qt::MouseFocusReason);
}

void TextInputRowView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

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
  row->addWidget(field_);
  row->addStretch(1);
  row->addWidget(button_);
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
    const QString digits = MenuRows::Duration::filtered(text);
    if (digits != text) field_->setText(digits);
  });
  connect(field_, &QLineEdit::returnPressed, this, &DurationRowView::commit);
  connect(button_, &QPushButton::clicked, this, &DurationRowView::commit);
}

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
