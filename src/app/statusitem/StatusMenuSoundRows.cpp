#include "app/statusitem/StatusMenuSoundRows.h"

#include "ui/kit/LineIcons.h"

#include <QAccessible>
#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <cmath>

namespace {
constexpr int kSoundRowWidth = 286;

qreal scale() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->devicePixelRatio() : 2.0;
}

QColor withAlpha(QColor c, qreal alpha) {
  c.setAlphaF(alpha);
  return c;
}

QColor accentColour() { return QGuiApplication::palette().color(QPalette::Highlight); }
}  // namespace

// ---- the item's icon

NatureSoundsItemIcon::NatureSoundsItemIcon(NatureSoundMenuModel& model, std::function<bool()> reduceMotion, QObject* parent)
    : QObject(parent), model_(model), reduceMotion_(std::move(reduceMotion)) {
  timer_.setInterval(1000 / 30);
  connect(&timer_, &QTimer::timeout, this, &NatureSoundsItemIcon::refresh);
  connect(&model_, &NatureSoundMenuModel::changed, this, &NatureSoundsItemIcon::refresh);
  clock_.start();
}

void NatureSoundsItemIcon::attach(QAction* action) {
  action_ = action;
  refresh();
}

QIcon NatureSoundsItemIcon::render(double time) const {
  const qreal dpr = scale();
  const QPalette palette = QGuiApplication::palette();
  QIcon icon;
  for (const auto& [mode, colour] : {std::pair{QIcon::Normal, accentColour()},
                                     std::pair{QIcon::Active, palette.color(QPalette::HighlightedText)}}) {
    QPixmap pixmap(QSize(14, 14) * dpr);
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(dpr);
    if (model_.playback() == NatureSoundMenuPlayback::stopped) {
      const QColor ink = mode == QIcon::Active ? colour : palette.color(QPalette::WindowText);
      pixmap = StatusMenuRows::lineIcon(QStringLiteral("speaker.wave.2"), KelvoIconWeight::Regular, ink, 14, dpr);
    } else {
      NatureSoundEqualizer eq;
      eq.isLoading = model_.playback() == NatureSoundMenuPlayback::loading;
      eq.isMenuOpen = model_.isMenuOpen();
      eq.isOnScreen = model_.isMenuOpen();
      eq.reduceMotion = reduceMotion_ && reduceMotion_();
      QPainter painter(&pixmap);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setOpacity(eq.barOpacity(time));
      painter.setPen(Qt::NoPen);
      painter.setBrush(colour);
      // Three 2-point bars, 2 apart, in a 12-point frame centred in the icon.
      for (int i = 0; i < 3; ++i) {
        const double h = eq.barHeight(i, time);
        painter.drawRoundedRect(QRectF(1 + i * 4, 7 - h / 2, 2, h), 1, 1);
      }
    }
    icon.addPixmap(pixmap, mode);
  }
  return icon;
}

void NatureSoundsItemIcon::refresh() {
  const bool moving = model_.playback() != NatureSoundMenuPlayback::stopped && model_.isMenuOpen() &&
                      !(reduceMotion_ && reduceMotion_());
  if (moving && !timer_.isActive()) timer_.start();
  if (!moving && timer_.isActive()) timer_.stop();
  if (action_) action_->setIcon(render(clock_.elapsed() / 1000.0));
}

// ---- play / stop

NatureSoundPlaybackButton::NatureSoundPlaybackButton(QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(22, 22);
  setCursor(Qt::ArrowCursor);
  spin_.setInterval(1000 / 30);
  connect(&spin_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 12) % 360;
    update();
  });
  setPlayback(NatureSoundMenuPlayback::stopped);
}

void NatureSoundPlaybackButton::setPlayback(NatureSoundMenuPlayback playback) {
  playback_ = playback;
  const QString label = playback == NatureSoundMenuPlayback::stopped ? QStringLiteral("Play background sound")
                                                                      : QStringLiteral("Stop background sound");
  setToolTip(label);
  setAccessibleName(label);
  if (playback == NatureSoundMenuPlayback::loading) spin_.start();
  else spin_.stop();
  update();
}

void NatureSoundPlaybackButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (isDown()) {
    painter.translate(rect().center());
    painter.scale(0.9, 0.9);
    painter.translate(-rect().center());
    painter.setOpacity(0.76);
  }
  const QColor ink = palette().color(QPalette::WindowText);
  painter.setPen(Qt::NoPen);
  painter.setBrush(withAlpha(ink, playback_ == NatureSoundMenuPlayback::stopped ? 0.055 : 0.11));
  painter.drawEllipse(QRectF(0, 0, 22, 22));
  if (playback_ == NatureSoundMenuPlayback::loading) {
    painter.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(6, 6, 10, 10), -angle_ * 16, 270 * 16);
    return;
  }
  const bool stopped = playback_ == NatureSoundMenuPlayback::stopped;
  const QPixmap glyph = StatusMenuRows::lineIcon(stopped ? QStringLiteral("play.fill") : QStringLiteral("stop.fill"),
                                                 KelvoIconWeight::Fill, ink, 9, scale());
  painter.drawPixmap(QPointF(6.5 + (stopped ? 0.5 : 0), 6.5), glyph);
}

// ---- volume slider

NatureSoundSlider::NatureSoundSlider(QWidget* parent) : QAbstractSlider(parent) {
  setRange(0, 100);
  setSingleStep(5);
  setOrientation(Qt::Horizontal);
  setFixedHeight(20);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Background sounds volume"));
  setAccessibleDescription(NatureSoundVolumeSlider::accessibilityValue(0));
}

void NatureSoundSlider::setFraction(double value) {
  value = std::clamp(value, 0.0, 1.0);
  if (value == fraction_) return;
  fraction_ = value;
  // Whole percent, halves away from zero, as the description reads it.
  const int percent = static_cast<int>(std::round(value * 100));
  if (percent != this->value()) setValue(percent);
  setAccessibleDescription(NatureSoundVolumeSlider::accessibilityValue(value));
  update();
}

void NatureSoundSlider::moveTo(double value) {
  setFraction(value);
  emit moved(fraction());
}

void NatureSoundSlider::paintEvent(QPaintEvent*) {
  using namespace NatureSoundVolumeSlider;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double w = width();
  const double usable = std::max(w - kThumbSize, 1.0);
  const double x = thumbCentre(fraction(), w);
  const double mid = height() / 2.0;
  painter.setPen(Qt::NoPen);
  painter.setBrush(withAlpha(palette().color(QPalette::WindowText), 0.13));
  painter.drawRoundedRect(QRectF(kThumbSize / 2, mid - 2, usable, 4), 2, 2);
  painter.setBrush(QColor(4, 133, 247));
  painter.drawRoundedRect(QRectF(kThumbSize / 2, mid - 2, std::max(x - kThumbSize / 2, 0.0), 4), 2, 2);
  const double d = kThumbSize * (dragging_ ? 1.08 : 1.0);
  painter.setBrush(QColor(0, 0, 0, 41));
  painter.drawEllipse(QPointF(x, mid + 1), d / 2 + 1, d / 2 + 1);
  painter.setBrush(Qt::white);
  painter.setPen(QPen(QColor(0, 0, 0, 20), 0.5));
  painter.drawEllipse(QPointF(x, mid), d / 2, d / 2);
}

void NatureSoundSlider::mousePressEvent(QMouseEvent* event) {
  event->accept();
  dragging_ = true;
  moveTo(NatureSoundVolumeSlider::valueAt(event->position().x(), width()));
}

void NatureSoundSlider::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (dragging_) moveTo(NatureSoundVolumeSlider::valueAt(event->position().x(), width()));
}

void NatureSoundSlider::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  dragging_ = false;
  update();
}

void NatureSoundSlider::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Up: moveTo(NatureSoundVolumeSlider::increment(fraction())); break;
    case Qt::Key_Left:
    case Qt::Key_Down: moveTo(NatureSoundVolumeSlider::decrement(fraction())); break;
    default: QAbstractSlider::keyPressEvent(event); return;
  }
  event->accept();
}

// ---- volume row

NatureSoundVolumeRowView::NatureSoundVolumeRowView(const MenuModelItemPtr& item, NatureSoundMenuModel& model, QWidget* parent)
    : MenuRowView(item, 32, {}, 0, parent), model_(model) {
  setFixedSize(kSoundRowWidth, 32);
  button_ = new NatureSoundPlaybackButton(this);
  slider_ = new NatureSoundSlider(this);
  level_ = new QLabel(this);
  level_->setFixedSize(16, 16);
  level_->setAccessibleName({});
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(10);
  row->addWidget(button_);
  row->addWidget(slider_, 1);
  row->addWidget(level_);
  connect(button_, &QAbstractButton::clicked, this, [this] {
    if (auto i = item_.lock(); i && i->action) i->action();
  });
  connect(slider_, &NatureSoundSlider::moved, this, [this](double value) {
    model_.setVolume(value);  // the slider follows the pointer at once
    if (auto i = item_.lock(); i && i->onVolumeChanged) i->onVolumeChanged(value);
  });
  connect(&model_, &NatureSoundMenuModel::changed, this, &NatureSoundVolumeRowView::refresh);
  refresh();
}

void NatureSoundVolumeRowView::refresh() {
  button_->setPlayback(model_.playback());
  slider_->setFraction(model_.volume());
  const double v = model_.volume();
  const QString glyph = v <= 0.001 ? QStringLiteral("speaker-none") : v < 0.5 ? QStringLiteral("speaker-low") : QStringLiteral("speaker-high");
  QColor ink = palette().color(QPalette::WindowText);
  ink.setAlphaF(0.55);
  level_->setPixmap(StatusMenuRows::lineIcon(glyph, KelvoIconWeight::Regular, ink, 16, scale()));
}

// ---- one sound

NatureSoundMenuRowView::NatureSoundMenuRowView(const MenuModelItemPtr& item, std::function<bool()> reduceMotion, QWidget* parent)
    : MenuRowView(item, 25, QMargins(5, 1, 5, 1), 7, parent), reduceMotion_(std::move(reduceMotion)) {
  setFixedSize(kSoundRowWidth, 25);
  title_ = new QLabel(this);
  title_->setTextFormat(Qt::PlainText);
  QFont f = font();
  f.setPixelSize(13);
  title_->setFont(f);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 0, 14, 0);
  row->addWidget(title_, 1);
  setAccessibleDescription(QStringLiteral("Select background sound"));
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const double t = v.toDouble();
    selectionOpacity_ = t;
    if (!(reduceMotion_ && reduceMotion_())) selectionScale_ = 0.97 + 0.03 * t;
    update();
  });
  active_ = item->checked;
  applySelection(false);
  refresh();
}

void NatureSoundMenuRowView::refresh() {
  auto item = item_.lock();
  if (!item) return;
  const QString text = title_->fontMetrics().elidedText(item->title, Qt::ElideRight, width() - 30);
  if (title_->text() != text) {
    title_->setText(text);
    setAccessibleName(item->title);
  }
  if (active_ != item->checked) {
    active_ = item->checked;
    applySelection(isVisible());
  }
}

void NatureSoundMenuRowView::applySelection(bool animated) {
  const double target = active_ ? 1 : 0;
  animation_.stop();
  if (!animated) {
    selectionOpacity_ = target;
    selectionScale_ = active_ ? 1 : 0.97;
    update();
    return;
  }
  animation_.setStartValue(selectionOpacity_);
  animation_.setEndValue(target);
  animation_.setDuration(active_ ? 200 : 180);
  animation_.setEasingCurve(QEasingCurve::OutCubic);
  animation_.start();
}

QColor NatureSoundMenuRowView::hoverColour() const {
  return withAlpha(palette().color(QPalette::WindowText), pressed_ ? 0.1 : 0.055);
}

void NatureSoundMenuRowView::paintEvent(QPaintEvent* event) {
  MenuRowView::paintEvent(event);
  if (selectionOpacity_ <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect().marginsRemoved(QMargins(5, 1, 5, 1))).adjusted(0.75, 0.75, -0.75, -0.75);
  painter.translate(box.center());
  painter.scale(selectionScale_, selectionScale_);
  painter.translate(-box.center());
  painter.setOpacity(selectionOpacity_);
  painter.setPen(QPen(QColor(0, 122, 255, 230), 1.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(box, 7, 7);
}

void NatureSoundMenuRowView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  pressed_ = true;
  update();
  // Choosing a sound may rebuild the menu around this row: report after the click.
  QMetaObject::invokeMethod(this, [this] {
    if (auto i = item_.lock(); i && i->action) i->action();
  }, Qt::QueuedConnection);
}

void NatureSoundMenuRowView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  pressed_ = false;
  update();
}
