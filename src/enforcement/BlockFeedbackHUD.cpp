/*
 * Measures, paints, places and times the toast. The view breaks its text into lines with one fixed
 * font, and both its size and its painting rest on those lines, so the card fits what is drawn in
 * it. The layout turns the screens and the pointer into a top-left position. The controller joins
 * these to a surface it makes on first use and keeps, and numbers each toast by generation so that
 * callbacks left from an earlier one do nothing.
 */
#include "enforcement/BlockFeedbackHUD.h"

#include "platform/Clock.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

// ---- view

QFont BlockFeedbackHUDView::font() {
  QFont f;
  f.setPixelSize(14);
  f.setWeight(QFont::Medium);
  return f;
}

// The widest a line may be: 560 - 2 * 15 = 530 px without an icon, and 530 - (18 + 9) = 503 px
// with one.
int BlockFeedbackHUDView::textRoom() const {
  int room = kMaxWidth - 2 * kPaddingX;
  if (!icon.isNull()) room -= kIconSize + kSpacing;
  return room;
}

QStringList BlockFeedbackHUDView::displayedLines() const {
  const QFontMetrics metrics(font());
  const int room = textRoom();
  QStringList lines;
  QString paragraphs = text;
  // A carriage return counts as a line break. Empty parts are skipped, so a CRLF pair gives one
  // break and no blank line.
  paragraphs.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  for (const QString& paragraph : paragraphs.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    QString line;
    for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
      if (metrics.horizontalAdvance(longer) <= room) {
        line = longer;
        continue;
      }
      if (!line.isEmpty()) lines << line;
      line = metrics.horizontalAdvance(word) <= room ? word : metrics.elidedText(word, Qt::ElideMiddle, room);
    }
    if (!line.isEmpty()) lines << line;
  }
  // Of six lines the first three stay, and the fourth to sixth are joined into one that is cut if
  // it does not fit.
  if (lines.size() > kMaxLines) {
    const QString rest = lines.mid(kMaxLines - 1).join(QLatin1Char(' '));
    lines = lines.mid(0, kMaxLines - 1);
    lines << metrics.elidedText(rest, Qt::ElideRight, room);
  }
  return lines;
}

// A single 100 px line with an icon gives a card 100 + 27 + 30 = 157 px wide. Room for the shadow
// is not counted; the live surface adds it.
QSize BlockFeedbackHUDView::size() const {
  const QFontMetrics metrics(font());
  const QStringList shown = displayedLines();
  int contentWidth = 0;
  for (const QString& line : shown) contentWidth = std::max(contentWidth, metrics.horizontalAdvance(line));
  contentWidth = std::min(contentWidth, textRoom());
  int contentHeight = metrics.height() + std::max(0, int(shown.size()) - 1) * metrics.lineSpacing();
  if (!icon.isNull()) {
    contentWidth += kIconSize + kSpacing;
    contentHeight = std::max(contentHeight, kIconSize);
  }
  return {std::min(contentWidth + 2 * kPaddingX, kMaxWidth), contentHeight + 2 * kPaddingY};
}

void BlockFeedbackHUDView::paint(QPainter& painter, const QSize& size) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Source mode overwrites the pixels with clear ones; in the normal mode a transparent fill would
  // change nothing.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::transparent);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

  const QRect cardRect = QRect(QPoint(0, 0), size).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
  if (shadowMargin > 0) {
    // A soft shadow, a little below the card: rings of the card's shape, each
    // a little larger and fainter, which add up to a smooth fall-off.
    painter.setPen(Qt::NoPen);
    const int rings = shadowMargin - kShadowOffsetY - 1;  // the last one ends at the window's edge
    for (int i = rings; i >= 1; --i) {
      const qreal t = qreal(i) / rings;
      QColor shade(0, 0, 0);
      // Falls from about 0.032 for the ring nearest the card to 0.004 for the outermost, where t
      // is 1. Inner pixels lie under more rings and so end up darkest.
      shade.setAlphaF(float(0.035 * (1 - t) * (1 - t) + 0.004));
      painter.setBrush(shade);
      const QRectF ring = QRectF(cardRect).adjusted(-i, -i + kShadowOffsetY, i, i + kShadowOffsetY);
      painter.drawRoundedRect(ring, kCornerRadius + i, kCornerRadius + i);
    }
  }

  // Half a pixel in on each side puts the 1 px outline on whole pixels, within the card.
  const QRectF card = QRectF(cardRect).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = dark ? QColor(43, 43, 46) : QColor(Qt::white);
  fill.setAlphaF(dark ? 0.96f : 0.94f);
  QColor stroke = dark ? QColor(Qt::white) : QColor(Qt::black);
  stroke.setAlphaF(dark ? 0.12f : 0.10f);
  if (shadowMargin > 0) {
    // The card is a little see-through: the shadow stays outside it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::transparent);
    painter.drawRoundedRect(card, kCornerRadius, kCornerRadius);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  painter.setPen(QPen(stroke, 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(card, kCornerRadius, kCornerRadius);

  // The content row is centred in the card.
  const QFontMetrics metrics(font());
  const QStringList shown = displayedLines();
  int textWidth = 0;
  for (const QString& line : shown) textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
  textWidth = std::min(textWidth, textRoom());
  const int rowWidth = textWidth + (icon.isNull() ? 0 : kIconSize + kSpacing);
  int x = cardRect.x() + (cardRect.width() - rowWidth) / 2;
  if (!icon.isNull()) {
    painter.drawPixmap(QRect(x, cardRect.y() + (cardRect.height() - kIconSize) / 2, kIconSize, kIconSize), icon);
    x += kIconSize + kSpacing;
  }
  QColor textColor = dark ? QColor(Qt::white) : QColor(Qt::black);
  textColor.setAlphaF(dark ? 0.92f : 0.78f);
  painter.setPen(textColor);
  painter.setFont(font());
  // drawText with a plain string never reads markup; the lines as a block, centred in the card's height.
  const int blockHeight = metrics.height() + std::max(0, int(shown.size()) - 1) * metrics.lineSpacing();
  int y = cardRect.y() + (cardRect.height() - blockHeight) / 2;
  for (const QString& line : shown) {
    painter.drawText(QRect(x, y, textWidth, metrics.height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     line);
    y += metrics.lineSpacing();
  }
  painter.restore();
}

// ---- placement

namespace BlockFeedbackHUDLayout {

// A 301 px wide toast on a screen from x = 0 to 1920 starts at 960 - 150.5 = 809.5, rounded to
// 810; on one that begins at -1920 it is -1110.5, rounded to -1111.
std::optional<QPoint> origin(const QList<Screen>& screens, int primaryIndex, const std::optional<QPoint>& pointer,
                             const QSize& size) {
  if (screens.isEmpty()) return std::nullopt;
  const Screen* chosen = nullptr;
  if (pointer) {
    // The whole geometry is tested, so a pointer over a panel still picks that screen.
    for (const Screen& s : screens)
      if (s.geometry.contains(*pointer)) {
        chosen = &s;
        break;
      }
  }
  if (!chosen && primaryIndex >= 0 && primaryIndex < screens.size()) chosen = &screens[primaryIndex];
  if (!chosen) chosen = &screens.first();
  const QRect& visible = chosen->availableGeometry;
  // Halves round away from zero, also left of the primary screen.
  const double midX = visible.x() + visible.width() * 0.5;
  const int x = int(std::round(midX - size.width() * 0.5));
  const int y = visible.y() + kTopInset;
  return QPoint(x, y);
}

}  // namespace BlockFeedbackHUDLayout

// ---- controller

BlockFeedbackHUDController::BlockFeedbackHUDController(Clock& clock, Environment environment)
    : clock_(clock), env_(std::move(environment)), self_(std::make_shared<BlockFeedbackHUDController*>(this)) {}

// Nulls the pointer through which pending callbacks reach the controller, before the timer and the
// surface go.
BlockFeedbackHUDController::~BlockFeedbackHUDController() {
  *self_ = nullptr;
  holdTimer_.reset();
}

void BlockFeedbackHUDController::show(const BlockFeedbackPresentation& presentation) {
  if (env_.isSuppressed && env_.isSuppressed()) return;
  if (!surface_) {
    if (!env_.makeSurface) return;
    surface_ = env_.makeSurface();
    if (!surface_) return;
  }

  view_.dark = env_.prefersDark && env_.prefersDark();
  view_.icon = (presentation.iconBundleID && env_.icon) ? env_.icon(*presentation.iconBundleID) : QPixmap();
  view_.text = presentation.text;
  const QSize size = view_.size();
  // The view goes in before the move: the live surface shifts its position by the shadow margin
  // that setView has just worked out.
  surface_->setView(view_, size);
  const auto origin = BlockFeedbackHUDLayout::origin(env_.screens ? env_.screens() : QList<BlockFeedbackHUDLayout::Screen>{},
                                                     env_.primaryScreenIndex ? env_.primaryScreenIndex() : -1,
                                                     env_.pointer ? env_.pointer() : std::nullopt, size);
  if (origin) surface_->move(*origin);  // no screen at all: shown where it is

  // From here on the hold timer and fade-out of the previous toast no longer match and leave this
  // one alone.
  const quint64 g = ++generation_;
  surface_->orderFront();
  surface_->animateOpacity(1.0, BlockFeedbackHUDLayout::kFadeInSeconds, {});

  std::weak_ptr<BlockFeedbackHUDController*> weak = self_;
  // Counted from the start of the fade-in: 0.15 + 1.5 = 1.65 s until the fade-out begins.
  holdTimer_ = clock_.after(BlockFeedbackHUDLayout::kFadeInSeconds + BlockFeedbackHUDLayout::kHoldSeconds, [weak, g] {
    const auto self = weak.lock();
    if (!self || !*self || (*self)->generation_ != g) return;
    (*self)->fadeOut(g);
  });
  surface_->announce(view_.text);
}

// Runs from the hold timer, so show() has already made the surface. The window is hidden only once
// the fade has ended.
void BlockFeedbackHUDController::fadeOut(quint64 g) {
  std::weak_ptr<BlockFeedbackHUDController*> weak = self_;
  surface_->animateOpacity(0.0, BlockFeedbackHUDLayout::kFadeOutSeconds, [weak, g] {
    const auto self = weak.lock();
    // A toast shown during the fade changed the generation: it stays up.
    if (!self || !*self || (*self)->generation_ != g) return;
    (*self)->surface_->orderOut();
  });
}
