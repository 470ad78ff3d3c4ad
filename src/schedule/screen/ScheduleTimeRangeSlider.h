#pragma once
// The two-handle time range of a schedule row: a track from midnight to the
// next midnight, the handles dragged by the pointer (a press takes the nearer
// handle), stepped by the keys, snapped to the half-hour grid on release and
// committed through the row, which may refuse (the handles then go back).
#include "platform/Calendar.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <utility>

namespace ScheduleTimeRange {

enum class Thumb { start, end };

inline constexpr int kMinuteStep = 30;
inline constexpr int kMinimumDuration = 60;
inline constexpr int kMinuteRange = 1440;
inline constexpr double kThumbHitSize = 32;
inline constexpr double kTimeLabelWidth = 66;
inline constexpr double kDurationShownFrom = 150;

using Range = std::pair<int, int>;

// Rounds to the nearest integer, halves away from zero.
int roundHalfAway(double value);

// Track geometry for a track area w points wide.
double usableWidth(double width);
double position(int minute, double width);

// The handle a press at x takes; a tie within half a point takes the one grabbed last.
Thumb closestThumb(double x, double startX, double endX, Thumb lastActive);
// Where a press grabs a handle at c: the offset is kept within half the hit size, else the handle jumps.
double grabOffset(double pressX, double thumbX);
// The minute under the pointer while dragging, whole minutes.
int draggedMinute(double x, double grabOffset, double width);
// Moves one handle to m, clamped against the other in a fixed order.
Range moved(Thumb thumb, int minute, Range drafts);
// The range on release: the moved handle rounded to the grid, then clamped.
Range snapped(std::optional<Thumb> thumb, Range drafts);
// A keyboard or accessibility step of ±30 minutes from wherever the handle is.
Range stepped(Thumb thumb, int delta, Range drafts);

QString startLabel(int start, const Calendar& calendar);
QString endLabel(int end, const Calendar& calendar);
QString durationLabel(int start, int end);

// Centres of the labels under the track, for a label row w wide.
struct LabelLayout {
  double startX = 0;
  double endX = 0;
  bool showsDuration = false;
  bool operator==(const LabelLayout&) const = default;
};
LabelLayout labelLayout(double width, int start, int end);

}  // namespace ScheduleTimeRange

// What the slider view binds to: the committed range from the row, the drafts
// the user moves, and the positions and texts computed for the track's width.
class ScheduleTimeRangeSliderModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by its schedule row")
  Q_PROPERTY(int startMinuteOfDay READ startMinuteOfDay NOTIFY changed)
  Q_PROPERTY(int endMinuteOfDay READ endMinuteOfDay NOTIFY changed)
  Q_PROPERTY(int draftStartMinuteOfDay READ draftStart NOTIFY changed)
  Q_PROPERTY(int draftEndMinuteOfDay READ draftEnd NOTIFY changed)
  Q_PROPERTY(double width READ width WRITE setWidth NOTIFY changed)
  Q_PROPERTY(double startX READ startX NOTIFY changed)
  Q_PROPERTY(double endX READ endX NOTIFY changed)
  Q_PROPERTY(int activeThumb READ activeThumbValue NOTIFY changed)  // -1 none, 0 start, 1 end
  Q_PROPERTY(bool isDragging READ isDragging NOTIFY changed)
  Q_PROPERTY(QString startLabel READ startLabel NOTIFY changed)
  Q_PROPERTY(QString endLabel READ endLabel NOTIFY changed)
  Q_PROPERTY(QString durationLabel READ durationLabel NOTIFY changed)
  Q_PROPERTY(double startLabelX READ startLabelX NOTIFY changed)
  Q_PROPERTY(double endLabelX READ endLabelX NOTIFY changed)
  Q_PROPERTY(bool showsDuration READ showsDuration NOTIFY changed)
  // How the last move should be drawn: "drag" and "step" at once, "snap" and "refused" with a spring.
  Q_PROPERTY(QString lastMotion READ lastMotion NOTIFY changed)

 public:
  using Thumb = ScheduleTimeRange::Thumb;
  using Commit = std::function<bool(int start, int end)>;
  using CalendarSource = std::function<Calendar()>;

  explicit ScheduleTimeRangeSliderModel(Commit onCommit, CalendarSource calendar = &Calendar::current,
                                        QObject* parent = nullptr);

  // The committed range; reaches the drafts only while no handle is dragged.
  void setCommitted(int start, int end);

  int startMinuteOfDay() const { return start_; }
  int endMinuteOfDay() const { return end_; }
  int draftStart() const { return draftStart_; }
  int draftEnd() const { return draftEnd_; }
  double width() const { return width_; }
  void setWidth(double width);
  double startX() const { return ScheduleTimeRange::position(draftStart_, width_); }
  double endX() const { return ScheduleTimeRange::position(draftEnd_, width_); }
  std::optional<Thumb> activeThumb() const { return activeThumb_; }
  int activeThumbValue() const { return activeThumb_ ? int(*activeThumb_) : -1; }
  Thumb lastActiveThumb() const { return lastActiveThumb_; }
  double dragGrabOffsetX() const { return dragGrabOffsetX_; }
  bool isDragging() const { return activeThumb_.has_value(); }
  QString startLabel() const;
  QString endLabel() const;
  QString durationLabel() const { return ScheduleTimeRange::durationLabel(draftStart_, draftEnd_); }
  double startLabelX() const { return labels().startX; }
  double endLabelX() const { return labels().endX; }
  bool showsDuration() const { return labels().showsDuration; }
  QString lastMotion() const { return lastMotion_; }

  // One change event of the drag: where it was pressed and where the pointer is.
  Q_INVOKABLE void dragChanged(double pressX, double currentX);
  // The release: snaps, commits, and goes back to the committed range when refused.
  Q_INVOKABLE void dragEnded();
  // Arrow keys and the assistive adjust action (thumb 0 start, 1 end).
  Q_INVOKABLE void adjust(int thumb, bool increment);
  // A value set by assistive technology: the handle goes to that minute as a
  // drag there and its release would take it, within the same limits.
  Q_INVOKABLE void moveTo(int thumb, int minute);

 signals:
  void changed();

 private:
  ScheduleTimeRange::LabelLayout labels() const {
    return ScheduleTimeRange::labelLayout(width_, draftStart_, draftEnd_);
  }
  void setDrafts(int start, int end, const QString& motion);

  Commit onCommit_;
  CalendarSource calendar_;
  int start_ = 540;
  int end_ = 1020;
  int draftStart_ = 540;
  int draftEnd_ = 1020;
  double width_ = 320;
  std::optional<Thumb> activeThumb_;
  Thumb lastActiveThumb_ = Thumb::start;
  double dragGrabOffsetX_ = 0;
  QString lastMotion_ = QStringLiteral("step");
};
