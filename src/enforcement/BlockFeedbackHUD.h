#pragma once
// The block toast: a small frameless window at the top centre of the screen
// under the pointer that never takes focus or clicks. It fades in over 0.15 s,
// stays 1.5 s and fades out over 0.3 s; a new toast replaces the one on screen
// at once and restarts the timing. Light or dark follows the desktop's
// preference, not the program's own look. One controller per process.
//
// The controller holds the placement and timing; the window itself sits behind
// BlockFeedbackHUDSurface so that tests drive the controller on a manual clock.
#include "enforcement/BlockFeedback.h"

#include <QFont>
#include <QList>
#include <QStringList>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class QPainter;
class TimerHandle;

// What the toast draws, and how it measures and paints itself.
struct BlockFeedbackHUDView {
  QString text;
  QPixmap icon;  // null: text alone, with no gap for an icon
  bool dark = false;
  // Room around the card for its shadow, where the desktop composites (the
  // clear pixels around the card show through); 0 draws the card alone.
  int shadowMargin = 0;

  static constexpr int kIconSize = 18;
  static constexpr int kSpacing = 9;
  static constexpr int kPaddingX = 15;
  static constexpr int kPaddingY = 10;
  static constexpr int kMaxWidth = 560;
  // A refused browser's fix runs over a few lines; past these the last one is cut.
  static constexpr int kMaxLines = 4;
  static constexpr qreal kCornerRadius = 16;
  static constexpr int kShadowMargin = 14;
  static constexpr int kShadowOffsetY = 3;

  static QFont font();
  // The whole card, padding included; never wider than kMaxWidth.
  QSize size() const;
  // The text as drawn, line by line: its own line breaks kept, a line too
  // long for the card wrapped at its spaces, a word too long for a line cut
  // in the middle, and at most kMaxLines, the last cut at its end.
  QStringList displayedLines() const;
  QString displayedText() const { return displayedLines().join(QLatin1Char('\n')); }
  // Paints into a window of `size`: the card inside shadowMargin, its shadow around it.
  void paint(QPainter& painter, const QSize& size) const;

 private:
  int textRoom() const;
};

namespace BlockFeedbackHUDLayout {

struct Screen {
  QRect geometry;           // the whole screen, in Qt's y-down desktop coordinates
  QRect availableGeometry;  // without panels and docks
};

// The toast's top-left: the screen whose geometry holds the pointer, else the
// primary one, else the first; centred, 10 px below the available top. None
// without a screen.
std::optional<QPoint> origin(const QList<Screen>& screens, int primaryIndex, const std::optional<QPoint>& pointer,
                             const QSize& size);

inline constexpr double kFadeInSeconds = 0.15;
inline constexpr double kHoldSeconds = 1.5;
inline constexpr double kFadeOutSeconds = 0.3;
inline constexpr int kTopInset = 10;

}  // namespace BlockFeedbackHUDLayout

// The window that shows the toast.
class BlockFeedbackHUDSurface {
 public:
  virtual ~BlockFeedbackHUDSurface() = default;
  virtual void setView(const BlockFeedbackHUDView& view, const QSize& size) = 0;
  virtual void move(const QPoint& topLeft) = 0;
  // Shows the window (without activating it) at its current opacity.
  virtual void orderFront() = 0;
  virtual void orderOut() = 0;
  // Animates the opacity from where it is; completion runs when the animation
  // reaches its end, not when a later animation replaces it.
  virtual void animateOpacity(double to, double seconds, std::function<void()> completion) = 0;
  // Tells assistive technologies the toast's text.
  virtual void announce(const QString& text) = 0;
};

class BlockFeedbackHUDController {
 public:
  struct Environment {
    std::function<bool()> isSuppressed;  // unit-test mode: nothing is shown
    std::function<std::unique_ptr<BlockFeedbackHUDSurface>()> makeSurface;
    std::function<bool()> prefersDark;
    std::function<QPixmap(const QString& bundleID)> icon;
    std::function<QList<BlockFeedbackHUDLayout::Screen>()> screens;
    std::function<int()> primaryScreenIndex;
    std::function<std::optional<QPoint>()> pointer;
  };

  BlockFeedbackHUDController(Clock& clock, Environment environment);
  ~BlockFeedbackHUDController();

  // The live environment: a Qt window, the desktop's colour scheme through
  // the settings portal, the application icon cache, Qt's screens and cursor.
  static Environment liveEnvironment();
  static BlockFeedbackHUDController& shared();

  void show(const BlockFeedbackPresentation& presentation);

  BlockFeedbackHUDSurface* surface() const { return surface_.get(); }
  quint64 generation() const { return generation_; }
  const BlockFeedbackHUDView& view() const { return view_; }

 private:
  void fadeOut(quint64 generation);

  Clock& clock_;
  Environment env_;
  std::unique_ptr<BlockFeedbackHUDSurface> surface_;
  BlockFeedbackHUDView view_;
  quint64 generation_ = 0;
  std::unique_ptr<TimerHandle> holdTimer_;
  std::shared_ptr<BlockFeedbackHUDController*> self_;
};
