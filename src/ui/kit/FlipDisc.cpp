/*
 * Turns a text into a grid of lit and unlit discs and computes one frame of the flip between two
 * texts. advance records the old and new text and tells the caller where to animate raw; the
 * layout then reads that state, turns both texts into glyphs, fits the pitch to the canvas and
 * gives each disc a box and a colour. The layout keeps nothing between frames, so the same state,
 * canvas and inks give the same discs. Painting just draws the finished list.
 */
#include "ui/kit/FlipDisc.h"

#include "ui/kit/KelvoUI.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace FlipDiscFont {

const Glyph& digit(int value) {
  static const std::array<Glyph, 10> digits{{
      {5, {14, 17, 17, 17, 17, 17, 14}},
      {5, {4, 12, 4, 4, 4, 4, 14}},
      {5, {14, 17, 1, 2, 4, 8, 31}},
      {5, {31, 2, 4, 2, 1, 17, 14}},
      {5, {2, 6, 10, 18, 31, 2, 2}},
      {5, {31, 16, 30, 1, 1, 17, 14}},
      {5, {6, 8, 16, 30, 17, 17, 14}},
      {5, {31, 1, 2, 4, 8, 8, 8}},
      {5, {14, 17, 17, 14, 17, 17, 14}},
      {5, {14, 17, 17, 15, 1, 2, 12}},
  }};
  return digits.at(std::clamp(value, 0, 9));
}

const Glyph& separator() {
  static const Glyph colon{1, {0, 0, 1, 0, 1, 0, 0}};
  return colon;
}

namespace {

// The whole-number value of a character of one code point, else -1.
int digitValue(QStringView character) {
  // Counting code points and not UTF-16 units lets a digit stored as a surrogate pair count as one
  // character. A digit with a combining mark has two code points and gives -1, hence a separator.
  const auto codePoints = character.toUcs4();
  if (codePoints.size() != 1) return -1;
  return QChar::digitValue(char32_t(codePoints.first()));
}

}  // namespace

QList<Glyph> glyphs(const QString& text) {
  QList<Glyph> result;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  for (qsizetype end = finder.toNextBoundary(); end != -1 && start < text.size(); end = finder.toNextBoundary()) {
    const int value = digitValue(QStringView(text).mid(start, end - start));
    result.append(value >= 0 && value <= 9 ? digit(value) : separator());
    start = end;
  }
  return result;
}

}  // namespace FlipDiscFont

namespace FlipDiscMetrics {

namespace {
// Widths plus the gaps between glyphs: "00:00" gives 21 + 4 * 1.4 = 26.6. An empty list would
// count a gap of minus one, so callers rule it out first.
double boardUnits(const QList<FlipDiscFont::Glyph>& glyphs) {
  double units = 0;
  for (const auto& glyph : glyphs) units += glyph.width;
  return units + glyphGap * double(glyphs.size() - 1);
}
}  // namespace

QSizeF unitSize(const QList<FlipDiscFont::Glyph>& glyphs) {
  if (glyphs.isEmpty()) return {0, 0};
  const double b = boardUnits(glyphs);
  if (b <= 0) return {0, 0};
  // The last column takes up a disc's diameter and not a full pitch: 26.6 becomes 26.46 for
  // "00:00".
  return {b - 1 + discFraction, boardHeightUnits};
}

double pitch(const QList<FlipDiscFont::Glyph>& glyphs, const QSizeF& area) {
  if (glyphs.isEmpty()) return 0;
  const double width = boardUnits(glyphs) - 1 + discFraction;
  if (width <= 0) return 0;
  // The tighter side decides. For "00:00" in 264.6 by 100 the width allows a pitch of 10 and the
  // height about 14.6, so the result is 10.
  return std::min(area.height() / boardHeightUnits, area.width() / width);
}

QSizeF referenceUnitSize() { return unitSize(FlipDiscFont::glyphs(QStringLiteral("00:00"))); }

}  // namespace FlipDiscMetrics

FlipDiscInk FlipDiscInk::from(const QColor& colour, double opacity) {
  // An invalid colour counts as black. toRgb comes first so that the channels are read from an RGB
  // colour whatever model it was given in.
  const QColor rgb = colour.isValid() ? colour.toRgb() : QColor(Qt::black);
  return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF() * opacity};
}

FlipDiscInk FlipDiscInk::mix(const FlipDiscInk& from, const FlipDiscInk& to, double amount) {
  const double t = std::clamp(amount, 0.0, 1.0);
  const auto lerp = [t](double a, double b) { return a + (b - a) * t; };
  return {lerp(from.red, to.red), lerp(from.green, to.green), lerp(from.blue, to.blue),
          lerp(from.opacity, to.opacity)};
}

QColor FlipDiscInk::toColor() const {
  return QColor::fromRgbF(float(red), float(green), float(blue), float(std::clamp(opacity, 0.0, 1.0)));
}

FlipDiscInks FlipDiscInks::standard() {
  return {FlipDiscInk::from(KelvoUI::productStrong(), 1), FlipDiscInk::from(KelvoUI::productSubtle(), 1),
          FlipDiscInk::from(KelvoUI::productStrong(), 0.045)};
}

// While reversed, a raw of 0.25 reads as 0.75, so raw running down still moves the flip forward.
double FlipDiscBoardState::progress() const { return std::clamp(reversed ? 1 - raw : raw, 0.0, 1.0); }

// Flips only between texts of equal glyph count: "09:59" to "10:00" turns over, "9:59" to "10:00"
// switches at once. raw itself is left to the caller, who must let it rest at 0 when reversed and
// at 1 otherwise, or the next flip starts partway.
double FlipDiscBoardState::advance(const QString& text, bool reduceMotion) {
  if (text == current) return -1;
  if (!reduceMotion && FlipDiscFont::glyphs(text).size() == FlipDiscFont::glyphs(current).size()) {
    previous = current;
    current = text;
    reversed = !reversed;
    // raw always runs to the opposite end, so each flip goes from progress 0 to 1.
    return reversed ? 0 : 1;
  }
  previous = current = text;
  return -1;
}

QList<FlipDiscDisc> layOutFlipDiscBoard(const QSizeF& canvas, const FlipDiscBoardState& state,
                                        const FlipDiscInks& inks) {
  using FlipDiscFont::Glyph;
  QList<FlipDiscDisc> discs;
  const QList<Glyph> newGlyphs = FlipDiscFont::glyphs(state.current);
  if (newGlyphs.isEmpty()) return discs;
  const QList<Glyph> previousGlyphs = FlipDiscFont::glyphs(state.previous);
  // With differing counts the new glyphs stand in for the old ones, so no disc turns and
  // oldGlyphs[k] stays in range.
  const QList<Glyph>& oldGlyphs = previousGlyphs.size() == newGlyphs.size() ? previousGlyphs : newGlyphs;
  const double g = FlipDiscMetrics::pitch(newGlyphs, canvas);
  if (g <= 0) return discs;
  const QSizeF units = FlipDiscMetrics::unitSize(newGlyphs);
  double x0 = (canvas.width() - g * units.width()) / 2;
  const double y0 = (canvas.height() - g * units.height()) / 2;

  const QColor litColour = FlipDiscInk::mix(inks.running, inks.paused, state.pausedAmount).toColor();
  const QColor offColour = inks.resting.toColor();
  const double p = state.progress();
  const double d = FlipDiscMetrics::discFraction * g;

  for (qsizetype k = 0; k < newGlyphs.size(); ++k) {
    const Glyph& glyph = newGlyphs[k];
    const Glyph& old = oldGlyphs[k];
    const int w = glyph.width;
    for (int i = 0; i < 7; ++i) {
      for (int j = 0; j < w; ++j) {
        const bool on = glyph.lit(i, j);
        // Columns of glyphs with different widths do not correspond, so a digit replacing a
        // separator appears without turning.
        const bool wasOn = old.width == w ? old.lit(i, j) : on;
        bool shown = on;
        double heightFactor = 1;
        if (on != wasOn) {
          // Staggers the discs diagonally from the top left. The largest i + j is w + 5, so delays
          // run from 0 to 0.45, and with a turn lasting 0.55 the last disc finishes exactly at
          // progress 1.
          const double delay = double(i + j) / double(w + 5) * 0.45;
          const double t = (p - delay) / 0.55;
          if (t <= 0) {
            shown = wasOn;
          } else if (t <= 1) {
            // The height shrinks to nothing at t = 0.5 and grows back, and the colour changes at
            // that moment, when the disc is edge-on.
            heightFactor = std::abs(std::cos(t * std::numbers::pi));
            shown = t < 0.5 ? wasOn : on;
          }
        }
        // The floor of 5% keeps an edge-on disc visible as a thin line. The box shrinks around a
        // fixed centre, so the disc does not drift.
        const double h = d * std::max(heightFactor, 0.05);
        const double centreY = y0 + g * i + d / 2;
        // The last value says whether the disc differs between the two texts, whatever the
        // progress, so it stays true after the flip has ended.
        discs.append({QRectF(x0 + g * j, centreY - h / 2, d, h), shown ? litColour : offColour, on != wasOn});
      }
    }
    x0 += g * (w + FlipDiscMetrics::glyphGap);
  }
  return discs;
}

void paintFlipDiscs(QPainter& painter, const QList<FlipDiscDisc>& discs) {
  // Saving and restoring keeps the pen, brush and render hint changes from reaching the caller's
  // later drawing.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  for (const FlipDiscDisc& disc : discs) {
    painter.setBrush(disc.colour);
    painter.drawEllipse(disc.rect);
  }
  painter.restore();
}

void paintFlipDiscBoard(QPainter& painter, const QSizeF& canvas, const FlipDiscBoardState& state,
                        const FlipDiscInks& inks) {
  paintFlipDiscs(painter, layOutFlipDiscBoard(canvas, state, inks));
}
