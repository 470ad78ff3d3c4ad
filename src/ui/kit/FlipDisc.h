#pragma once
// The flip-disc board: a built-in 5 x 7 digit font, its metrics, inks and the
// state of a flip, and the drawing of one frame. No resources, no text rendering.
#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <array>

class QPainter;

namespace FlipDiscFont {

struct Glyph {
  int width = 0;
  // Top to bottom; bit (width - 1) is the leftmost column, a set bit a lit disc.
  std::array<quint8, 7> rows{};
  bool lit(int row, int column) const { return (rows[row] >> (width - 1 - column)) & 1; }
  bool operator==(const Glyph&) const = default;
};

const Glyph& digit(int value);
const Glyph& separator();
// One glyph per user-perceived character: a decimal digit of any script gives
// its digit, anything else the separator (a colon).
QList<Glyph> glyphs(const QString& text);

}  // namespace FlipDiscFont

namespace FlipDiscMetrics {

inline constexpr double glyphGap = 1.4;
inline constexpr double discFraction = 0.86;
inline constexpr double boardHeightUnits = 6.86;

// Board size in disc pitches; empty for no glyphs.
QSizeF unitSize(const QList<FlipDiscFont::Glyph>& glyphs);
// The pitch that fits the board into `area`; 0 when nothing can be drawn.
double pitch(const QList<FlipDiscFont::Glyph>& glyphs, const QSizeF& area);
// The box every clock keeps its proportions to: the board of "00:00".
QSizeF referenceUnitSize();

}  // namespace FlipDiscMetrics

struct FlipDiscInk {
  double red = 0, green = 0, blue = 0, opacity = 1;
  static FlipDiscInk from(const QColor& colour, double opacity);
  static FlipDiscInk mix(const FlipDiscInk& from, const FlipDiscInk& to, double amount);
  QColor toColor() const;
  bool operator==(const FlipDiscInk&) const = default;
};

struct FlipDiscInks {
  FlipDiscInk running, paused, resting;
  // Strong ink running, subtle ink paused, the strong ink at 0.045 for discs that are off.
  static FlipDiscInks standard();
};

// What the board shows: the last two texts, the flip's progress and the pause fade.
struct FlipDiscBoardState {
  QString previous, current;
  double raw = 1;  // animated towards 0 or 1, read backwards while `reversed`
  bool reversed = false;
  double pausedAmount = 0;  // 0 running ... 1 paused

  double progress() const;
  // Moves to a new text. Returns the value `raw` must animate to when a flip
  // starts, or a negative number when the new text shows at once.
  double advance(const QString& text, bool reduceMotion);
};

inline constexpr int flipDurationMs = 440;
inline constexpr int pauseFadeDurationMs = 220;

// One disc of a frame: the box of its ellipse, its colour, and whether it
// turns over in the flip from the previous text to the current one.
struct FlipDiscDisc {
  QRectF rect;
  QColor colour;
  bool turns = false;
};

// Every disc of one frame for a canvas of `canvas`, glyph by glyph, row by row.
QList<FlipDiscDisc> layOutFlipDiscBoard(const QSizeF& canvas, const FlipDiscBoardState& state,
                                        const FlipDiscInks& inks);
void paintFlipDiscs(QPainter& painter, const QList<FlipDiscDisc>& discs);
void paintFlipDiscBoard(QPainter& painter, const QSizeF& canvas, const FlipDiscBoardState& state,
                        const FlipDiscInks& inks);
