/*
 * Draws the background-sound parts of the status menu: the item that opens the submenu, the row
 * with the play/stop button and volume slider, and the row for one sound. The item and the volume
 * row read NatureSoundMenuModel and refresh on its changed signal, while a sound row reads its
 * title and checked state from its model item. Input travels the other way, through the callbacks
 * of that weakly held item, and a slider move also goes straight to the model. New state is stored
 * at once and animations move just the drawn values towards it, so an interrupted change continues
 * or settles without touching the real state. With reduced motion, springs give way to short fades
 * or to immediate jumps.
 */
#include "app/statusitem/StatusMenuSoundRows.h"

#include "ui/kit/KelvoDropShadow.h"
#include "ui/kit/KelvoMotion.h"
#include "ui/kit/LineIcons.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSpacerItem>
#include <QStyleOptionMenuItem>
#include <algorithm>
#include <cmath>

namespace {
constexpr int kSoundRowWidth = 286;

// Icons are rendered for the primary screen's pixel ratio; 2.0 stands in when there is no screen.
qreal scale() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->devicePixelRatio() : 2.0;
}

// Replaces the alpha instead of multiplying it. The colour is passed by value, so the caller's
// stays as it was.
QColor withAlpha(QColor c, qreal alpha) {
  c.setAlphaF(alpha);
  return c;
}

QColor accentColour() { return QGuiApplication::palette().color(QPalette::Highlight); }

// A spring of this response and damping, as the kit draws it: over its
// settling time, swinging past its end when damped below 1.
void springy(QVariantAnimation& animation, double response, double damping) {
  animation.setDuration(KelvoSpring::durationMs(response, damping));
  animation.setEasingCurve(KelvoSpring::curve(response, damping));
}

// Something coming in (presence 0 to 1) grows from `from` to full size unless
// motion is reduced; a spring's overshoot does not grow it past full size.
double grownFrom(double from, double presence, bool reduced) {
  // From 0.9, a presence of 0.5 gives 0.95. A spring swinging to 1.04 gives 1, and the matching
  // -0.04 of the part going out gives 0.9, so neither end is overrun.
  if (reduced || presence >= 1) return 1;
  return from + (1 - from) * std::max(presence, 0.0);
}

// A sound row is a button to assistive technologies, and their press chooses it.
class SoundRowAccessible : public MenuRowAccessible {
 public:
  explicit SoundRowAccessible(QWidget* row) : MenuRowAccessible(row, QAccessible::Button) {
    addControllingSignal(QStringLiteral("destroyed()"));
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    // The cast holds because soundRowAccessible() creates this interface just for objects whose
    // class name, or a base class's name, is NatureSoundMenuRowView.
    if (name == pressAction()) static_cast<NatureSoundMenuRowView*>(widget())->press();
  }
};

// The volume to assistive technologies: the exact value in percent, read out
// as a whole percent; their increment and decrement step it by 0.05.
class VolumeSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit VolumeSliderAccessible(QWidget* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}
  void* interface_cast(QAccessible::InterfaceType type) override {
    // Qt reaches the value methods through this cast and not through C++ inheritance; without it
    // the slider would offer no value to read or set. The base answers for the other interfaces.
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return NatureSoundVolumeSlider::accessibilityValue(slider()->fraction());
    return QAccessibleWidget::text(t);
  }
  QVariant currentValue() const override { return slider()->fraction() * 100; }
  void setCurrentValue(const QVariant& value) override {
    bool ok = false;
    const double percent = value.toDouble(&ok);
    // A value that is no number is dropped here, since std::clamp passes NaN through and it would
    // end up as the stored volume. Out-of-range numbers may pass: 150 becomes 1.5 and
    // setFraction() clamps it to 1.
    if (ok && std::isfinite(percent)) slider()->moveTo(percent / 100);
  }
  QVariant maximumValue() const override { return 100.0; }
  QVariant minimumValue() const override { return 0.0; }
  QVariant minimumStepSize() const override { return 5.0; }
  QStringList actionNames() const override {
    return QAccessibleWidget::actionNames() << increaseAction() << decreaseAction();
  }
  void doAction(const QString& name) override {
    if (name == increaseAction()) slider()->moveTo(NatureSoundVolumeSlider::increment(slider()->fraction()));
    else if (name == decreaseAction()) slider()->moveTo(NatureSoundVolumeSlider::decrement(slider()->fraction()));
    else QAccessibleWidget::doAction(name);
  }

 private:
  NatureSoundSlider* slider() const { return static_cast<NatureSoundSlider*>(widget()); }
};

QAccessibleInterface* soundRowAccessible(const QString& className, QObject* object) {
  // Qt offers the factory plain objects as well as widgets. Returning null leaves the object to
  // other factories and to Qt's own interfaces.
  if (!object || !object->isWidgetType()) return nullptr;
  if (className == QLatin1String("NatureSoundMenuRowView")) return new SoundRowAccessible(static_cast<QWidget*>(object));
  if (className == QLatin1String("NatureSoundSlider")) return new VolumeSliderAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

void installAccessibleFactory() {
  // Slider and row constructors all call this; the function-local static makes the installation
  // run once for the process.
  static const bool installed = [] {
    QAccessible::installFactory(soundRowAccessible);
    return true;
  }();
  Q_UNUSED(installed);
}
}  // namespace

// ---- the item

namespace {
// Left to right: a 14-point icon 6 in from the edge in a 21-point column, the
// title, at least 8 points, and a 10-point chevron 10 in from the right edge.
constexpr double kIconLeft = 6;
constexpr double kIconSide = 14;
constexpr double kIconColumn = 21;
constexpr double kMinGap = 8;
constexpr double kChevronSide = 10;
constexpr double kChevronRight = 10;
constexpr double kHighlightInset = 5;
// Vertical distance, in points, of a subtitle change: the new text comes up from 4 below the line
// while the old one leaves to 4 above it.
constexpr double kSubtitleTravel = 4;
// subtitleOf() cuts this text's length off the front of the model's title, so the two must begin
// alike; changing the wording in one place alone would cut the subtitle at the wrong character.
const QString kItemTitle = QStringLiteral("Background Sounds");

// Drops the first 17 characters of the model's title and keeps the rest, separator included. A
// title that is no longer than that yields an empty subtitle.
QString subtitleOf(NatureSoundMenuPlayback playback, const QString& soundTitle) {
  return NatureSoundMenuModel::title(playback, soundTitle).mid(kItemTitle.size());
}
}  // namespace

NatureSoundsMenuItemView::NatureSoundsMenuItemView(NatureSoundMenuModel& model, std::function<bool()> reduceMotion,
                                                   QWidget* parent)
    : QWidget(parent), model_(model), reduceMotion_(std::move(reduceMotion)) {
  // The menu tracks the pointer over the item, highlights it and opens the submenu.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Whole milliseconds: 1000 / 30 is 33, so about 30 repaints a second for the equaliser bars.
  timer_.setInterval(1000 / 30);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // Reduce motion turned on while the menu shows: the bars stand still from now on.
    if (reduced()) timer_.stop();
    // This also runs on the tick that stops the timer, so the bars are painted once more in their
    // still form.
    update();
  });
  connect(&model_, &NatureSoundMenuModel::changed, this, &NatureSoundsMenuItemView::refresh);
  swap_.setStartValue(0.0);
  swap_.setEndValue(1.0);
  connect(&swap_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  subtitleChange_.setStartValue(0.0);
  subtitleChange_.setEndValue(1.0);
  connect(&subtitleChange_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  // Reached when the change runs to its end. An animation stopped midway does not emit finished(),
  // which is why refresh() and hideEvent() clear the old text themselves.
  connect(&subtitleChange_, &QVariantAnimation::finished, this, [this] {
    leaving_.clear();
    update();
  });
  // Taking the model's state here means the first refresh(), on show, finds no difference and
  // starts no animation unless the model has changed in between.
  showsSpeaker_ = model_.playback() == NatureSoundMenuPlayback::stopped;
  subtitle_ = subtitleOf(model_.playback(), model_.soundTitle());
  clock_.start();
}

QSize NatureSoundsMenuItemView::sizeHint() const {
  // The longest subtitle that does not name a sound: the item never changes
  // the menu's width (the menu is made wide enough for the sounds' names).
  const double text = fontMetrics().horizontalAdvance(NatureSoundMenuModel::title(NatureSoundMenuPlayback::loading, {}));
  // The title's start, the text, then 8 + 10 + 10 points for the gap, the chevron and its margin.
  // Rounded up, so that a fraction of a point does not cut the text.
  return QSize(int(std::ceil(titleX() + text + kMinGap + kChevronSide + kChevronRight)), kHeight);
}

// Finds where this menu's style puts its text and its submenu arrow, by drawing trial rows and
// comparing pixels. The first number is the title's x; the second is the distance from the right
// edge to the arrow's centre, or -1 when none was found. The method is const because it just fills
// a cache.
void NatureSoundsMenuItemView::measureMenuColumns() const {
  // Set before the early return, so that titleX() and paintEvent() can dereference the cache even
  // when the parent is not a QMenu.
  menuColumns_ = std::pair{kIconColumn, -1.0};
  auto* menu = qobject_cast<QMenu*>(parentWidget());
  if (!menu) return;
  // The style draws an empty row, one with a title and one with a submenu;
  // where they differ is where the menu puts its text and its arrow.
  QStyleOptionMenuItem option;
  option.initFrom(menu);
  // The 300 need not match the menu's real width: the text is measured from the left edge and the
  // arrow from the right.
  option.rect = QRect(0, 0, 300, kHeight);
  option.font = menu->font();
  option.checkType = QStyleOptionMenuItem::NotCheckable;
  option.state = QStyle::State_Enabled;
  const int iconSide = menu->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, menu);
  // One visible icon makes the style reserve an icon column and push the text of its rows to the
  // right, so the trial rows have to claim the same width.
  for (const QAction* action : menu->actions())
    if (!action->icon().isNull() && action->isIconVisibleInMenu()) option.maxIconWidth = iconSide + 4;
  const auto draw = [&](QStyleOptionMenuItem::MenuItemType type, const QString& text) {
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without the fill the comparisons below would find
    // differences where the style drew nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QStyleOptionMenuItem item = option;
    item.menuItemType = type;
    item.text = text;
    menu->style()->drawControl(QStyle::CE_MenuItem, &item, &painter, menu);
    return image;
  };
  const QImage empty = draw(QStyleOptionMenuItem::Normal, {});
  // One letter is enough, as just the leftmost inked column is looked for.
  const QImage titled = draw(QStyleOptionMenuItem::Normal, kItemTitle.left(1));
  const QImage arrow = draw(QStyleOptionMenuItem::SubMenu, {});
  const auto differs = [&empty](const QImage& other, int x) {
    for (int y = 0; y < empty.height(); ++y)
      if (empty.pixel(x, y) != other.pixel(x, y)) return true;
    return false;
  };
  for (int x = 0; x < empty.width(); ++x) {
    if (differs(titled, x)) {
      // The first differing column is the letter's ink, and the text origin lies its left bearing
      // before that: ink at 30 with a bearing of 1 gives 29. The lower bound of 21 keeps the title
      // clear of the icon, which ends at 6 + 14 = 20.
      menuColumns_->first = std::max<double>(kIconColumn, x - fontMetrics().leftBearing(kItemTitle.at(0)));
      break;
    }
  }
  // First and last columns the arrow touches; gaps inside the arrow do not matter.
  int from = -1, to = -1;
  for (int x = 0; x < empty.width(); ++x) {
    if (!differs(arrow, x)) continue;
    if (from < 0) from = x;
    to = x;
  }
  // The arrow's centre measured from the right edge: columns 280 to 287 of 300 give 300 - 568 / 2
  // = 16. With no arrow drawn, the -1 stays.
  if (from >= 0) menuColumns_->second = empty.width() - (from + to + 1) / 2.0;
}

double NatureSoundsMenuItemView::titleX() const {
  // Measures on the first use after a reset. paintEvent() reads the cache directly for the
  // chevron, which works because it has asked for the title's x before.
  if (!menuColumns_) measureMenuColumns();
  return menuColumns_->first;
}

void NatureSoundsMenuItemView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange ||
      event->type() == QEvent::ParentChange) {
    // Each of these events can move the menu's columns. Dropping the cache makes the next titleX()
    // measure again, and updateGeometry() follows because sizeHint() is built on that x.
    menuColumns_.reset();
    updateGeometry();
  }
}

void NatureSoundsMenuItemView::curve(QVariantAnimation& animation) const {
  // With the playback's own curve: a spring, or a short ease-in-out with reduce motion.
  if (reduced()) {
    animation.setDuration(150);
    animation.setEasingCurve(KelvoMotion::easeInOut());
  } else {
    springy(animation, 0.3, 0.8);
  }
}

// Compares the model with what is shown and starts an animation just for the parts that differ, so
// calling it again with nothing changed merely repaints.
void NatureSoundsMenuItemView::refresh() {
  const bool speaker = model_.playback() == NatureSoundMenuPlayback::stopped;
  if (speaker != showsSpeaker_) {
    showsSpeaker_ = speaker;
    swap_.stop();
    if (animates()) {
      curve(swap_);
      swap_.start();
    }
  }
  const QString subtitle = subtitleOf(model_.playback(), model_.soundTitle());
  if (subtitle != subtitle_) {
    subtitleChange_.stop();
    // If a change is cut short by another, its old text is dropped here, and the text that was
    // coming in becomes the one that leaves.
    leaving_.clear();
    if (animates()) {
      // The old text has to be taken before subtitle_ is overwritten below.
      leaving_ = subtitle_;
      curve(subtitleChange_);
      subtitleChange_.start();
    }
    subtitle_ = subtitle;
  }
  // The bars need the timer while they are on screen in an open menu and motion is allowed.
  // Otherwise it is stopped, so that a closed menu does not keep repainting.
  const bool moving = !speaker && model_.isMenuOpen() && isVisible() && !reduced();
  // A running timer is left alone: restarting it on each model change would push the next frame
  // back.
  if (moving && !timer_.isActive()) timer_.start();
  if (!moving && timer_.isActive()) timer_.stop();
  update();
}

void NatureSoundsMenuItemView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The timer cannot start while the item is hidden, so a sound that began meanwhile gets its
  // moving bars from this call.
  refresh();
}

void NatureSoundsMenuItemView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Nothing goes on animating out of sight, and the next show does not resume half a transition.
  swap_.stop();
  subtitleChange_.stop();
  leaving_.clear();
  timer_.stop();
}

// Gives the text, its vertical offset and its opacity. At a progress of 0.25 the new subtitle sits
// 4 * 0.75 = 3 points low at opacity 0.25. A spring at 1.05 lifts it 0.2 above the line, while the
// opacity is held at 1.
NatureSoundsMenuItemView::Subtitle NatureSoundsMenuItemView::subtitle() const {
  if (!isSubtitleChanging()) return {subtitle_, 0, 1};
  const double in = subtitleChange_.currentValue().toDouble();
  return {subtitle_, reduced() ? 0 : kSubtitleTravel * (1 - in), std::clamp(in, 0.0, 1.0)};
}

// The counterpart of subtitle(): at 0.25 the old text is 1 point up at opacity 0.75. The two stay
// 4 points apart all the way, so they move as one strip; with reduced motion they fade in place.
NatureSoundsMenuItemView::Subtitle NatureSoundsMenuItemView::leavingSubtitle() const {
  if (!isSubtitleChanging() || leaving_.isEmpty()) return {{}, 0, 0};
  const double in = subtitleChange_.currentValue().toDouble();
  return {leaving_, reduced() ? 0 : -kSubtitleTravel * in, std::clamp(1 - in, 0.0, 1.0)};
}

double NatureSoundsMenuItemView::subtitleX() const { return titleX() + fontMetrics().horizontalAdvance(kItemTitle); }

// At a progress of 0.5 the new icon has opacity 0.5 and scale 0.95. When no swap runs, progress
// counts as 1, which gives full size and opacity.
NatureSoundsMenuItemView::Icon NatureSoundsMenuItemView::icon() const {
  const double in = isSwapping() ? swap_.currentValue().toDouble() : 1.0;
  return {showsSpeaker_, std::clamp(in, 0.0, 1.0), grownFrom(0.9, in, reduced())};
}

NatureSoundsMenuItemView::Icon NatureSoundsMenuItemView::leavingIcon() const {
  // There are just two icons, so the one leaving is the opposite of the one shown. At opacity 0,
  // paintIcon() returns without drawing it.
  if (!isSwapping()) return {!showsSpeaker_, 0, 1};
  const double out = 1 - swap_.currentValue().toDouble();
  return {!showsSpeaker_, std::clamp(out, 0.0, 1.0), grownFrom(0.9, out, reduced())};
}

void NatureSoundsMenuItemView::paintIcon(QPainter& painter, const Icon& icon, double time) {
  if (icon.opacity <= 0) return;
  const bool speaker = icon.speaker;
  const bool highlighted = model_.isHighlighted();
  const QRectF box(kIconLeft, (height() - kIconSide) / 2, kIconSide, kIconSide);
  painter.save();
  if (icon.scale != 1) {
    // Moves the origin to the icon's centre and back around the scaling; otherwise the icon would
    // grow out of the item's top left corner.
    painter.translate(box.center());
    painter.scale(icon.scale, icon.scale);
    painter.translate(-box.center());
  }
  painter.setOpacity(icon.opacity);
  if (speaker) {
    const QColor ink = palette().color(highlighted ? QPalette::HighlightedText : QPalette::WindowText);
    painter.drawPixmap(box.topLeft(), StatusMenuRows::lineIcon(QStringLiteral("speaker.wave.2"), KelvoIconWeight::Regular,
                                                               ink, int(kIconSide), scale()));
  } else {
    // Built afresh for each paint from the current state; the movement comes from `time` alone, so
    // the bars keep no state between frames.
    NatureSoundEqualizer eq;
    eq.isLoading = model_.playback() == NatureSoundMenuPlayback::loading;
    eq.isMenuOpen = model_.isMenuOpen();
    eq.isOnScreen = isVisible();
    eq.reduceMotion = reduced();
    // Multiplied into the opacity set above, so the bars' own opacity and the swap's fade both
    // count.
    painter.setOpacity(painter.opacity() * eq.barOpacity(time));
    painter.setPen(Qt::NoPen);
    painter.setBrush(highlighted ? palette().color(QPalette::HighlightedText) : accentColour());
    // Three 2-point bars, 2 apart, centred in a 12-point frame centred in the box.
    const double first = box.center().x() - (3 * 2 + 2 * 2) / 2.0;
    for (int i = 0; i < 3; ++i) {
      const double h = eq.barHeight(i, time);
      // With the box from 6 to 20 the centre is 13, so the bars start at 8, 12 and 16 and end at
      // 18. Each grows equally up and down from the middle.
      painter.drawRoundedRect(QRectF(first + i * 4, box.center().y() - h / 2, 2, h), 1, 1);
    }
  }
  painter.restore();
}

void NatureSoundsMenuItemView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setClipRect(rect());
  const bool highlighted = model_.isHighlighted();
  if (highlighted) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(kHighlightInset, 0, -kHighlightInset, 0), 4, 4);
    painter.fillPath(path, palette().color(QPalette::Highlight));
  }
  const QColor ink = palette().color(highlighted ? QPalette::HighlightedText : QPalette::WindowText);

  // The speaker and the equaliser: the old one fades out as the new one fades in.
  const double time = clock_.elapsed() / 1000.0;
  paintIcon(painter, leavingIcon(), time);
  paintIcon(painter, icon(), time);

  // The title, and the subtitle right after it.
  painter.setFont(font());
  painter.setPen(ink);
  const QRectF line(titleX(), 0, width(), height());
  painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, kItemTitle);
  const QRectF after = line.adjusted(subtitleX() - titleX(), 0, 0, 0);
  for (const Subtitle& part : {leavingSubtitle(), subtitle()}) {
    if (part.text.isEmpty() || part.opacity <= 0) continue;
    painter.save();
    painter.setOpacity(part.opacity);
    painter.drawText(after.translated(0, part.offset), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, part.text);
    painter.restore();
  }

  // The submenu's chevron, over the arrows the menu draws for its other
  // submenus, but never nearer the edge than 10 points: the highlight ends 5 in.
  QColor chevronInk = ink;
  if (!highlighted) chevronInk.setAlphaF(0.5);
  // With no arrow measured, -1 loses to 10 + 10 / 2 = 15. An arrow whose centre is 16 from the
  // edge wins, and the chevron is centred over it.
  const double fromRight = std::max(menuColumns_->second, kChevronRight + kChevronSide / 2);
  // From the centre to the glyph's top left corner: a centre 15 from the right puts it at width -
  // 20, leaving the 10-point margin.
  const QPointF chevron(width() - fromRight - kChevronSide / 2, (height() - kChevronSide) / 2);
  painter.drawPixmap(chevron, StatusMenuRows::lineIcon(QStringLiteral("chevron.right"), KelvoIconWeight::Bold,
                                                       chevronInk, int(kChevronSide), scale()));
}

// ---- play / stop

NatureSoundPlaybackButton::NatureSoundPlaybackButton(QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(22, 22);
  setCursor(Qt::ArrowCursor);
  spin_.setInterval(1000 / 30);
  connect(&spin_, &QTimer::timeout, this, [this] {
    // 30 ticks of 12 degrees make a full turn, in about a second.
    angle_ = (angle_ + 12) % 360;
    update();
  });
  change_.setStartValue(0.0);
  change_.setEndValue(1.0);
  connect(&change_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  connect(&pressAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    press_ = value.toDouble();
    update();
  });
  connect(this, &QAbstractButton::pressed, this, [this] { pressChanged(true); });
  connect(this, &QAbstractButton::released, this, [this] { pressChanged(false); });
  // Gives the button its tooltip and accessible name before it is first shown. It is not visible
  // yet, so no transition starts.
  setPlayback(NatureSoundMenuPlayback::stopped);
}

// press_ runs from 0 (up) to 1 (down). The animation starts from its present value, so a quick
// click turns back from wherever the shrinking had got to.
void NatureSoundPlaybackButton::pressChanged(bool down) {
  const double target = down ? 1 : 0;
  pressAnimation_.stop();
  if (reduced()) {
    press_ = target;
    update();
    return;
  }
  springy(pressAnimation_, 0.18, 0.82);
  pressAnimation_.setStartValue(press_);
  pressAnimation_.setEndValue(target);
  pressAnimation_.start();
}

void NatureSoundPlaybackButton::mouseReleaseEvent(QMouseEvent* event) {
  QAbstractButton::mouseReleaseEvent(event);
  // QAbstractButton can end a press without emitting released(), as when the mouse is let go
  // outside the button. This brings the look back in that case too; after an ordinary release it
  // starts the same return again from the current press_.
  if (!isDown() && press_ != 0) pressChanged(false);
}

void NatureSoundPlaybackButton::setPlayback(NatureSoundMenuPlayback playback) {
  if (playback != playback_ && isVisible()) {
    // With the playback's curve: a spring, or a short ease-in-out with reduce motion.
    previous_ = playback_;
    if (reduced()) {
      change_.setDuration(150);
      change_.setEasingCurve(KelvoMotion::easeInOut());
    } else {
      springy(change_, 0.3, 0.8);
    }
    change_.start();
  }
  playback_ = playback;
  // The label names what a click will do, not the present state, and loading counts as playing.
  // The volume row also uses this tooltip as its menu item's description.
  const QString label = playback == NatureSoundMenuPlayback::stopped ? QStringLiteral("Play background sound")
                                                                      : QStringLiteral("Stop background sound");
  setToolTip(label);
  setAccessibleName(label);
  if (playback == NatureSoundMenuPlayback::loading) spin_.start();
  else spin_.stop();
  update();
}

// The new symbol grows from 0.7, so halfway in it has scale 0.85 and opacity 0.5. leavingSymbol()
// mirrors it for the old one.
NatureSoundPlaybackButton::Symbol NatureSoundPlaybackButton::symbol() const {
  const double in = isChanging() ? change_.currentValue().toDouble() : 1.0;
  return {playback_, std::clamp(in, 0.0, 1.0), grownFrom(0.7, in, reduced())};
}

NatureSoundPlaybackButton::Symbol NatureSoundPlaybackButton::leavingSymbol() const {
  if (!isChanging()) return {previous_, 0, 1};
  const double out = 1 - change_.currentValue().toDouble();
  return {previous_, std::clamp(out, 0.0, 1.0), grownFrom(0.7, out, reduced())};
}

double NatureSoundPlaybackButton::circleOpacity() const {
  const auto fill = [](NatureSoundMenuPlayback p) { return p == NatureSoundMenuPlayback::stopped ? 0.055 : 0.11; };
  if (!isChanging()) return fill(playback_);
  const double in = change_.currentValue().toDouble();
  // Halfway from stopped to playing gives 0.055 + 0.055 / 2 = 0.0825. Between loading and playing
  // the fill stays at 0.11. The clamp keeps a spring's overshoot within what a colour's alpha
  // accepts.
  return std::clamp(fill(previous_) + (fill(playback_) - fill(previous_)) * in, 0.0, 1.0);
}

void NatureSoundPlaybackButton::paintSymbol(QPainter& painter, const Symbol& symbol) {
  if (symbol.opacity <= 0) return;
  const NatureSoundMenuPlayback playback = symbol.playback;
  painter.save();
  if (symbol.scale != 1) {
    // 11 is the middle of the 22-point button, so the symbol scales about its centre.
    painter.translate(11, 11);
    painter.scale(symbol.scale, symbol.scale);
    painter.translate(-11, -11);
  }
  // Multiplied and not set, because paintEvent() may already have dimmed the painter for a press.
  painter.setOpacity(painter.opacity() * symbol.opacity);
  const QColor ink = palette().color(QPalette::WindowText);
  if (playback == NatureSoundMenuPlayback::loading) {
    painter.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree and anticlockwise, so the minus sign makes the
    // spinner turn clockwise. The span of 270 degrees leaves a quarter open.
    painter.drawArc(QRectF(6, 6, 10, 10), -angle_ * 16, 270 * 16);
  } else {
    const bool stopped = playback == NatureSoundMenuPlayback::stopped;
    const QPixmap glyph = StatusMenuRows::lineIcon(stopped ? QStringLiteral("play.fill") : QStringLiteral("stop.fill"),
                                                   KelvoIconWeight::Fill, ink, 9, scale());
    // A 9-point glyph in 22 points starts at (22 - 9) / 2 = 6.5; the play triangle sits half a
    // point further right.
    painter.drawPixmap(QPointF(6.5 + (stopped ? 0.5 : 0), 6.5), glyph);
  }
  painter.restore();
}

void NatureSoundPlaybackButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (press_ != 0) {
    // Fully pressed, the button has scale 0.9 and opacity 0.76. Springing back can take press_ a
    // little below 0, which would put the opacity above 1 without the clamp.
    const double shrunk = 1 - 0.1 * press_;
    painter.translate(rect().center());
    painter.scale(shrunk, shrunk);
    painter.translate(-rect().center());
    painter.setOpacity(std::clamp(1 - 0.24 * press_, 0.0, 1.0));
  }
  const QColor ink = palette().color(QPalette::WindowText);
  painter.setPen(Qt::NoPen);
  painter.setBrush(withAlpha(ink, circleOpacity()));
  painter.drawEllipse(QRectF(0, 0, 22, 22));
  paintSymbol(painter, leavingSymbol());
  paintSymbol(painter, symbol());
}

// ---- volume slider

NatureSoundSlider::NatureSoundSlider(QWidget* parent) : QAbstractSlider(parent) {
  // The base slider's whole percent runs alongside fraction_, which keeps the exact volume.
  // setFraction() and sliderChange() hold the two in step.
  setRange(0, 100);
  setSingleStep(5);
  setOrientation(Qt::Horizontal);
  setFixedHeight(20);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Background sounds volume"));
  // Written here because setFraction() returns early for a value that is already set and would
  // then leave the description empty.
  setAccessibleDescription(NatureSoundVolumeSlider::accessibilityValue(0));
  installAccessibleFactory();
  connect(&valueAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    shown_ = value.toDouble();
    update();
  });
  connect(&thumbAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    thumbScale_ = value.toDouble();
    update();
  });
}

// Brings the drawn position, shown_, to fraction_. The volume itself has already changed; a hidden
// slider, or reduced motion, jumps there.
void NatureSoundSlider::follow() {
  valueAnimation_.stop();
  if (reduced() || !isVisible()) {
    shown_ = fraction_;
    update();
    return;
  }
  // An interactive spring under the pointer, a softer one otherwise.
  if (dragging_) springy(valueAnimation_, 0.16, 0.86);
  else springy(valueAnimation_, 0.3, 0.8);
  // Starting from the drawn position lets a new target redirect a running movement without a jump.
  valueAnimation_.setStartValue(shown_);
  valueAnimation_.setEndValue(fraction_);
  valueAnimation_.start();
}

// While dragging, the thumb is 8 percent larger and follow() uses the quicker spring. Repeated
// calls with the same state do nothing, so the animation is not restarted.
void NatureSoundSlider::setDragging(bool dragging) {
  if (dragging == dragging_) return;
  dragging_ = dragging;
  const double target = dragging ? 1.08 : 1.0;
  thumbAnimation_.stop();
  if (reduced() || !isVisible()) {
    thumbScale_ = target;
    update();
    return;
  }
  springy(thumbAnimation_, 0.2, 0.86);
  thumbAnimation_.setStartValue(thumbScale_);
  thumbAnimation_.setEndValue(target);
  thumbAnimation_.start();
}

// Sets the position without emitting moved(), which makes it the way in for the model's own
// volume. User input goes through moveTo(), which reports back.
void NatureSoundSlider::setFraction(double value) {
  value = std::clamp(value, 0.0, 1.0);
  // This ends the round trip: a volume sent to the model comes back through the row's refresh() as
  // the same number and stops here.
  if (value == fraction_) return;
  // Has to be stored before setValue(), which runs sliderChange(). For 0.333 both sides are then
  // 33 and nothing more happens; with the old fraction still in place, the change would be taken
  // for user input and cut the volume to 0.33.
  fraction_ = value;
  // Whole percent, halves away from zero, as the description reads it.
  const int percent = static_cast<int>(std::round(value * 100));
  if (percent != this->value()) setValue(percent);
  setAccessibleDescription(NatureSoundVolumeSlider::accessibilityValue(value));
  follow();
}

void NatureSoundSlider::moveTo(double value) {
  setFraction(value);
  // Reports the clamped value, and does so even when nothing changed: a step up at full volume
  // emits 1 again.
  emit moved(fraction());
}

void NatureSoundSlider::paintEvent(QPaintEvent*) {
  using namespace NatureSoundVolumeSlider;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double w = width();
  const double usable = std::max(w - kThumbSize, 1.0);
  // The spring may swing past either end; clamping the drawn value keeps the thumb on the track.
  const double x = thumbCentre(std::clamp(shown_, 0.0, 1.0), w);
  const double mid = height() / 2.0;
  painter.setPen(Qt::NoPen);
  painter.setBrush(withAlpha(palette().color(QPalette::WindowText), 0.13));
  painter.drawRoundedRect(QRectF(kThumbSize / 2, mid - 2, usable, 4), 2, 2);
  painter.setBrush(QColor(4, 133, 247));
  painter.drawRoundedRect(QRectF(kThumbSize / 2, mid - 2, std::max(x - kThumbSize / 2, 0.0), 4), 2, 2);
  const double d = kThumbSize * thumbScale_;
  // A soft shadow under the thumb: black at 0.16, blurred by 2, 1 down.
  const std::pair<double, qreal> shadowFor{d, devicePixelRatioF()};
  // The blurred shadow is kept for one diameter and pixel ratio, so moving the thumb reuses it. It
  // is painted anew while the thumb grows or shrinks, or when the pixel ratio changes.
  if (thumbShadow_.isNull() || thumbShadowFor_ != shadowFor) {
    auto shadow = KelvoDropShadow::paint(QSizeF(d, d), d / 2, Qt::transparent, QPointF(0, 1), 2,
                                         QColor::fromRgbF(0, 0, 0, 0.16), shadowFor.second);
    thumbShadow_ = std::move(shadow.image);
    thumbShadowRect_ = shadow.rect;
    thumbShadowFor_ = shadowFor;
  }
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The cached rectangle is relative to the thumb's top left corner, so it is shifted to where the
  // thumb is now.
  painter.drawImage(thumbShadowRect_.translated(x - d / 2, mid - d / 2), thumbShadow_);
  painter.restore();
  painter.setBrush(Qt::white);
  painter.setPen(QPen(QColor(0, 0, 0, 20), 0.5));
  painter.drawEllipse(QPointF(x, mid), d / 2, d / 2);
}

void NatureSoundSlider::mousePressEvent(QMouseEvent* event) {
  // Accepting the event keeps Qt from passing the press on to the row and the menu behind it.
  event->accept();
  // Set before moveTo(), so that the jump to the pointer already uses the dragging spring.
  setDragging(true);
  moveTo(NatureSoundVolumeSlider::valueAt(event->position().x(), width()));
}

void NatureSoundSlider::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (dragging_) moveTo(NatureSoundVolumeSlider::valueAt(event->position().x(), width()));
}

void NatureSoundSlider::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // The position needs no update here: the press or the last move has already set and reported it.
  setDragging(false);
}

// The slider's own whole-percent value is the volume too: what sets it other
// than setFraction() (Home, End, the page keys, the wheel) moves the volume.
void NatureSoundSlider::sliderChange(SliderChange change) {
  QAbstractSlider::sliderChange(change);
  // Home at a volume of 0.4 makes the value 0 while the fraction still rounds to 40, so the new
  // value is moved to and reported. A setValue() from setFraction() matches already and falls
  // through, which also prevents endless recursion.
  if (change == SliderValueChange && value() != static_cast<int>(std::round(fraction_ * 100))) moveTo(value() / 100.0);
}

void NatureSoundSlider::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    // Steps from the exact fraction, where the base class would step its rounded percent.
    case Qt::Key_Right: moveTo(NatureSoundVolumeSlider::increment(fraction())); break;
    case Qt::Key_Left: moveTo(NatureSoundVolumeSlider::decrement(fraction())); break;
    case Qt::Key_Up:
    // The base slider would take these as volume steps. Ignored, they go on to the parent widgets,
    // which can move between the menu's items.
    case Qt::Key_Down: event->ignore(); return;
    default: QAbstractSlider::keyPressEvent(event); return;
  }
  event->accept();
}

// ---- volume row

NatureSoundVolumeRowView::NatureSoundVolumeRowView(const MenuModelItemPtr& item, NatureSoundMenuModel& model,
                                                   std::function<bool()> reduceMotion, QWidget* parent)
    : MenuRowView(item, 32, {}, 0, parent), model_(model) {
  setFixedSize(kSoundRowWidth, 32);
  button_ = new NatureSoundPlaybackButton(this);
  button_->setReduceMotion(reduceMotion);
  slider_ = new NatureSoundSlider(this);
  slider_->setReduceMotion(reduceMotion);
  // Keeps a 16 by 16 place in the layout, which owns it from addSpacerItem() on. paintEvent()
  // reads its geometry to draw the level there.
  level_ = new QSpacerItem(16, 16, QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(10);
  row->addWidget(button_);
  row->addWidget(slider_, 1);
  row->addSpacerItem(level_);
  // The button does not change its own symbol: it calls the item's action, and refresh() shows
  // whatever playback the model then has. If the model item is gone, the click does nothing.
  connect(button_, &QAbstractButton::clicked, this, [this] {
    if (auto i = item_.lock(); i && i->action) i->action();
  });
  connect(slider_, &NatureSoundSlider::moved, this, [this](double value) {
    model_.setVolume(value);  // the slider follows the pointer at once
    if (auto i = item_.lock(); i && i->onVolumeChanged) i->onVolumeChanged(value);
  });
  connect(&model_, &NatureSoundMenuModel::changed, this, &NatureSoundVolumeRowView::refresh);
  // The menu item has the screen reader's focus while the slider has the
  // keys: the item tells the new volume, whatever moved it.
  connect(slider_, &QAbstractSlider::valueChanged, this, [this](int percent) {
    // valueChanged comes for a new whole percent, so a move from 0.331 to 0.334 is not announced.
    // With no action set, the row is not a menu item yet and there is nothing to tell.
    if (QAction* action = menuAction()) {
      QAccessibleValueChangeEvent changed(action, percent);
      QAccessible::updateAccessibility(&changed);
      sayAgainWhereTheKeysAre();
    }
  });
  takeKeysThrough(slider_);
  // Takes over the model's playback and volume. The row has no menu action yet, so this first
  // volume is not announced as a change.
  refresh();
}

QString NatureSoundVolumeRowView::menuTitle() const { return slider_->accessibleName(); }
QString NatureSoundVolumeRowView::menuDescription() const { return button_->toolTip(); }
QString NatureSoundVolumeRowView::menuValue() const {
  return NatureSoundVolumeSlider::accessibilityValue(slider_->fraction());
}

std::optional<MenuRowView::Amount> NatureSoundVolumeRowView::menuAmount() const {
  return Amount{double(slider_->value()), 0, 100, 5};
}

// A screen reader's 35 becomes 0.35 and goes through moveTo(), so it reaches the model and the
// item's callback just as a drag does.
void NatureSoundVolumeRowView::setMenuAmount(double percent) { slider_->moveTo(percent / 100.0); }

QStringList NatureSoundVolumeRowView::menuActions() const {
  return {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::increaseAction(),
          QAccessibleActionInterface::decreaseAction()};
}

// Screen reader actions and the arrow keys from menuKey() both end here, so they take the same
// steps. The press goes through click(), the button's ordinary path.
void NatureSoundVolumeRowView::doMenuAction(const QString& name) {
  if (name == QAccessibleActionInterface::increaseAction())
    slider_->moveTo(NatureSoundVolumeSlider::increment(slider_->fraction()));
  else if (name == QAccessibleActionInterface::decreaseAction())
    slider_->moveTo(NatureSoundVolumeSlider::decrement(slider_->fraction()));
  else if (name == QAccessibleActionInterface::pressAction())
    button_->click();
}

bool NatureSoundVolumeRowView::menuKey(QKeyEvent* event) {
  // Combinations with Control, Alt or Meta are left unused for others to handle; Shift does not
  // stop the arrows.
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  switch (event->key()) {
    case Qt::Key_Right: doMenuAction(QAccessibleActionInterface::increaseAction()); return true;
    case Qt::Key_Left: doMenuAction(QAccessibleActionInterface::decreaseAction()); return true;
    default: return MenuRowView::menuKey(event);
  }
}

QColor NatureSoundVolumeRowView::keysColour() const { return withAlpha(palette().color(QPalette::Highlight), 0.12); }

void NatureSoundVolumeRowView::refresh() {
  button_->setPlayback(model_.playback());
  slider_->setFraction(model_.volume());
  // The level glyph is painted by the row itself from the model's volume, so updating the two
  // child widgets would not redraw it.
  update();
}

int NatureSoundVolumeRowView::levelWaves(double volume) {
  // Written as a negated comparison so that NaN gives no waves, like zero and negative volumes.
  if (!(volume > 0)) return 0;
  // Each started third adds a wave: 0.01 gives 1, 0.34 gives 2 and 0.7 gives 3. The tiny
  // subtraction stops a rounding error at exactly a third from adding one, and the lower bound of
  // 1 keeps a wave for volumes so small that it would take them to 0.
  return std::clamp(static_cast<int>(std::ceil(std::min(volume, 1.0) * 3 - 1e-9)), 1, 3);
}

void NatureSoundVolumeRowView::paintEvent(QPaintEvent* event) {
  MenuRowView::paintEvent(event);
  // A filled speaker and up to three waves, in the secondary ink.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Moves the origin so that the shapes below can use the coordinates of a 16 by 16 box centred on
  // the spacer.
  painter.translate(QRectF(level_->geometry()).center() - QPointF(8, 8));
  QColor ink = palette().color(QPalette::WindowText);
  ink.setAlphaF(0.55);
  QPainterPath body;
  // The rounded back and the cone overlap between x 3.6 and 4; the default odd-even fill would
  // leave that strip empty.
  body.setFillRule(Qt::WindingFill);
  body.addRoundedRect(QRectF(1, 6, 3, 4), 0.8, 0.8);
  body.moveTo(3.6, 6);
  body.lineTo(7, 3.2);
  body.lineTo(7, 12.8);
  body.lineTo(3.6, 10);
  body.closeSubpath();
  painter.setPen(Qt::NoPen);
  painter.fillPath(body, ink);
  painter.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  const int waves = levelWaves(model_.volume());
  for (int i = 0; i < waves; ++i) {
    // Radii of 2.5, 4.75 and 7 about (7.5, 8). The outermost reaches x 14.5, inside the 16-point
    // box; each arc spans 45 degrees to either side of straight right.
    const double r = 2.5 + 2.25 * i;
    painter.drawArc(QRectF(7.5 - r, 8 - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
  }
}

// ---- one sound

NatureSoundMenuRowView::NatureSoundMenuRowView(const MenuModelItemPtr& item, std::function<bool()> reduceMotion, QWidget* parent)
    : MenuRowView(item, 25, QMargins(5, 1, 5, 1), 7, parent), reduceMotion_(std::move(reduceMotion)) {
  setFixedSize(kSoundRowWidth, 25);
  title_ = new QLabel(this);
  // Plain text, so that a title with angle brackets is shown as written and not read as markup.
  title_->setTextFormat(Qt::PlainText);
  QFont f = font();
  f.setPixelSize(13);
  title_->setFont(f);
  auto* row = new QHBoxLayout(this);
  // These margins add up to the 30 points that refresh() takes off when it shortens the title;
  // change both together.
  row->setContentsMargins(16, 0, 14, 0);
  row->addWidget(title_, 1);
  setAccessibleDescription(QStringLiteral("Select background sound"));
  installAccessibleFactory();
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    selectionOpacity_ = v.toDouble();
    update();
  });
  connect(&scaleAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    selectionScale_ = v.toDouble();
    update();
  });
  // The new title fades in over the old one fading out.
  auto* titleOpacity = new QGraphicsOpacityEffect(title_);
  titleOpacity->setOpacity(1);
  // The label owns the effect from here on. Setting another effect would delete this one and leave
  // the pointer captured below dangling.
  title_->setGraphicsEffect(titleOpacity);
  titleFade_.setStartValue(0.0);
  titleFade_.setEndValue(1.0);
  titleFade_.setDuration(180);
  titleFade_.setEasingCurve(KelvoMotion::easeInOut());
  connect(&titleFade_, &QVariantAnimation::valueChanged, this, [this, titleOpacity](const QVariant& v) {
    titleOpacity->setOpacity(v.toDouble());
    update();
  });
  connect(&titleFade_, &QVariantAnimation::finished, this, [this] {
    oldTitle_.clear();
    update();
  });
  // The item must not be null here. Taking its state before refresh() runs means the initial
  // selection is neither animated nor announced.
  active_ = item->checked;
  applySelection(false);
  refresh();
}

void NatureSoundMenuRowView::refresh() {
  auto item = item_.lock();
  // Once the model item is gone, the row keeps showing what it last had.
  if (!item) return;
  // The room for text is 286 - 30 = 256 points. The label gets the shortened title, while the
  // accessible name below gets the full one.
  const QString text = title_->fontMetrics().elidedText(item->title, Qt::ElideRight, width() - 30);
  if (title_->text() != text) {
    if (isVisible() && !title_->text().isEmpty()) {
      // Saved before setText() replaces it, because paintEvent() draws the old title during the
      // fade.
      oldTitle_ = title_->text();
      titleFade_.start();
    }
    title_->setText(text);
    setAccessibleName(item->title);
  }
  if (active_ != item->checked) {
    // Updated first, since applySelection() reads its target from active_.
    active_ = item->checked;
    applySelection(isVisible());
    // Its menu item says it is the chosen one, as the border does.
    if (QAction* action = menuAction()) {
      QAccessible::State changed;
      // This marks which state changed, not its new value, so it is set for a row that loses the
      // choice as well.
      changed.checked = true;
      QAccessibleStateChangeEvent event(action, changed);
      QAccessible::updateAccessibility(&event);
    }
  }
}

void NatureSoundMenuRowView::applySelection(bool animated) {
  // From where the border is now, whatever ran before.
  const double fromOpacity = selectionOpacity_;
  const double fromScale = selectionScale_;
  const double opacity = active_ ? 1 : 0;
  const double scale = active_ ? 1 : 0.97;
  animation_.stop();
  scaleAnimation_.stop();
  // The end state is stored first, so the call is complete if nothing is animated. With reduced
  // motion the scale stays at its target and just the opacity fades.
  selectionOpacity_ = opacity;
  selectionScale_ = scale;
  if (animated) {
    animation_.setStartValue(fromOpacity);
    animation_.setEndValue(opacity);
    animation_.setDuration(active_ ? 200 : 180);
    animation_.setEasingCurve(KelvoMotion::easeOut());
    // Back to where the border was, so that it does not flash at its target before the animation's
    // values arrive.
    selectionOpacity_ = fromOpacity;
    animation_.start();
    if (!reduced()) {
      // A border that was all but gone springs in from a little smaller.
      springy(scaleAnimation_, 0.3, 0.8);
      // A row chosen from fully unselected starts at 0.94 and grows to 1. One chosen again while
      // its border is still at opacity 0.5 goes on from its present scale, as a jump would be
      // visible.
      scaleAnimation_.setStartValue(active_ && fromOpacity < 0.05 ? 0.94 : fromScale);
      scaleAnimation_.setEndValue(scale);
      selectionScale_ = scaleAnimation_.startValue().toDouble();
      scaleAnimation_.start();
    }
  }
  update();
}

void NatureSoundMenuRowView::press() {
  // The lock holds the item for the length of the call, so it survives even if its action makes
  // the menu let go of it.
  if (auto i = item_.lock(); i && i->action) i->action();
}

QStringList NatureSoundMenuRowView::menuActions() const { return {QAccessibleActionInterface::pressAction()}; }

void NatureSoundMenuRowView::doMenuAction(const QString& name) {
  if (name == QAccessibleActionInterface::pressAction()) press();
}

QColor NatureSoundMenuRowView::hoverColour() const {
  return withAlpha(palette().color(QPalette::WindowText), pressed_ ? 0.1 : 0.055);
}

void NatureSoundMenuRowView::paintEvent(QPaintEvent* event) {
  MenuRowView::paintEvent(event);
  QPainter painter(this);
  if (!oldTitle_.isEmpty() && isTitleFading()) {
    painter.save();
    // The label's effect has the new title at opacity v while the old one is drawn here at 1 - v:
    // at 0.3 the old title still has 0.7. Using the label's font and geometry makes the two lie
    // over each other.
    painter.setOpacity(1 - titleFade_.currentValue().toDouble());
    painter.setFont(title_->font());
    painter.setPen(title_->palette().color(QPalette::WindowText));
    painter.drawText(title_->geometry(), Qt::AlignLeft | Qt::AlignVCenter, oldTitle_);
    painter.restore();
  }
  if (selectionOpacity_ <= 0) return;
  painter.setRenderHint(QPainter::Antialiasing);
  // The row's fill area, 276 by 23, taken in by half the 1.5-point pen so that the whole stroke
  // stays inside it.
  const QRectF box = QRectF(rect().marginsRemoved(QMargins(5, 1, 5, 1))).adjusted(0.75, 0.75, -0.75, -0.75);
  painter.translate(box.center());
  painter.scale(selectionScale_, selectionScale_);
  painter.translate(-box.center());
  painter.setOpacity(selectionOpacity_);
  painter.setPen(QPen(QColor(0, 122, 255, 230), 1.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(box, 7, 7);
}

// The choice is made on the press, not the release. The queued call belongs to this row, so Qt
// drops it if the row is destroyed before it runs.
void NatureSoundMenuRowView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  pressed_ = true;
  update();
  // Choosing a sound may rebuild the menu around this row: report after the click.
  QMetaObject::invokeMethod(this, &NatureSoundMenuRowView::press, Qt::QueuedConnection);
}

void NatureSoundMenuRowView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // Ends just the pressed look; the sound was already chosen by the press, wherever the pointer is
  // now.
  pressed_ = false;
  update();
}
