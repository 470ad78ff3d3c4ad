#include "schedule/screen/ScheduleTimeRangeSlider.h"

#include "session/FocusScheduleRule.h"

#include <algorithm>
#include <cmath>

namespace ScheduleTimeRange {

int roundHalfAway(double value) { return int(std::round(value)); }  // std::round rounds halves away from zero

double usableWidth(double width) { return std::max(width - kThumbHitSize, 1.0); }

double position(int minute, double width) {
  return kThumbHitSize / 2 + usableWidth(width) * minute / kMinuteRange;
}

Thumb closestThumb(double x, double startX, double endX, Thumb lastActive) {
  const double dS = std::abs(x - startX);
  const double dE = std::abs(x - endX);
  if (std::abs(dS - dE) < 0.5) return lastActive;
  return dS < dE ? Thumb::start : Thumb::end;
}

double grabOffset(double pressX, double thumbX) {
  const double offset = pressX - thumbX;
  return std::abs(offset) <= kThumbHitSize / 2 ? offset : 0;
}

int draggedMinute(double x, double offset, double width) {
  return roundHalfAway((x - offset - kThumbHitSize / 2) / usableWidth(width) * kMinuteRange);
}

Range moved(Thumb thumb, int minute, Range drafts) {
  auto [s, e] = drafts;
  if (thumb == Thumb::end) return {s, std::max(s + kMinimumDuration, std::min(kMinuteRange, minute))};
  return {std::min(e - kMinimumDuration, std::max(0, minute)), e};
}

Range snapped(std::optional<Thumb> thumb, Range drafts) {
  if (!thumb) return drafts;
  const int value = *thumb == Thumb::end ? drafts.second : drafts.first;
  return moved(*thumb, roundHalfAway(double(value) / kMinuteStep) * kMinuteStep, drafts);
}

Range stepped(Thumb thumb, int delta, Range drafts) {
  return moved(thumb, (thumb == Thumb::end ? drafts.second : drafts.first) + delta, drafts);
}

QString startLabel(int start, const Calendar& calendar) { return FocusScheduleRule::timeLabel(start, calendar); }

QString endLabel(int end, const Calendar& calendar) {
  // The midnight that ends the day reads the same in every locale.
  if (end == kMinuteRange) return QStringLiteral("12:00 AM +1");
  return FocusScheduleRule::timeLabel(end, calendar);
}

QString durationLabel(int start, int end) {
  const int d = end - start;
  const int minutes = std::max(d, 0);
  if (d <= 59) return QString::number(minutes) + QLatin1Char('m');
  if (minutes % 60 == 0) return QString::number(minutes / 60) + QLatin1Char('h');
  return QString::number(minutes / 60) + QStringLiteral("h ") + QString::number(minutes % 60) + QLatin1Char('m');
}

LabelLayout labelLayout(double width, int start, int end) {
  const double half = kTimeLabelWidth / 2;
  const double maxX = std::max(width - half, half);
  double a = std::min(maxX, std::max(half, position(start, width)));
  double b = std::min(maxX, std::max(half, position(end, width)));
  if (b - a < kTimeLabelWidth) {
    const double mid = std::min(maxX - half, std::max(kTimeLabelWidth, (a + b) / 2));
    a = mid - half;
    b = mid + half;
  }
  return {a, b, b - a >= kDurationShownFrom};
}

}  // namespace ScheduleTimeRange

using namespace ScheduleTimeRange;

ScheduleTimeRangeSliderModel::ScheduleTimeRangeSliderModel(Commit onCommit, CalendarSource calendar, QObject* parent)
    : QObject(parent), onCommit_(std::move(onCommit)), calendar_(std::move(calendar)) {}

void ScheduleTimeRangeSliderModel::setCommitted(int start, int end) {
  if (start == start_ && end == end_) return;
  start_ = start;
  end_ = end;
  // While a handle is dragged the pointer owns the drafts.
  if (!activeThumb_) {
    draftStart_ = start;
    draftEnd_ = end;
    // A rule changed elsewhere is shown where it is, without a spring.
    lastMotion_ = QStringLiteral("step");
  }
  emit changed();
}

void ScheduleTimeRangeSliderModel::setWidth(double width) {
  if (qFuzzyCompare(width, width_)) return;
  width_ = width;
  emit changed();
}

QString ScheduleTimeRangeSliderModel::startLabel() const {
  return ScheduleTimeRange::startLabel(draftStart_, calendar_());
}

QString ScheduleTimeRangeSliderModel::endLabel() const { return ScheduleTimeRange::endLabel(draftEnd_, calendar_()); }

void ScheduleTimeRangeSliderModel::setDrafts(int start, int end, const QString& motion) {
  draftStart_ = start;
  draftEnd_ = end;
  lastMotion_ = motion;
  emit changed();
}

void ScheduleTimeRangeSliderModel::dragChanged(double pressX, double currentX) {
  if (!activeThumb_) {
    const Thumb thumb = closestThumb(pressX, startX(), endX(), lastActiveThumb_);
    dragGrabOffsetX_ = grabOffset(pressX, thumb == Thumb::start ? startX() : endX());
    lastActiveThumb_ = thumb;
    activeThumb_ = thumb;
  }
  const Range next = moved(*activeThumb_, draggedMinute(currentX, dragGrabOffsetX_, width_), {draftStart_, draftEnd_});
  setDrafts(next.first, next.second, QStringLiteral("drag"));
}

void ScheduleTimeRangeSliderModel::dragEnded() {
  const Range range = snapped(activeThumb_, {draftStart_, draftEnd_});
  dragGrabOffsetX_ = 0;
  activeThumb_.reset();
  setDrafts(range.first, range.second, QStringLiteral("snap"));
  // Every release commits, also when nothing moved.
  if (!onCommit_ || !onCommit_(range.first, range.second))
    setDrafts(start_, end_, QStringLiteral("refused"));
}

void ScheduleTimeRangeSliderModel::moveTo(int thumb, int minute) {
  // A drag under way keeps the handles.
  if ((thumb != 0 && thumb != 1) || activeThumb_) return;
  lastActiveThumb_ = Thumb(thumb);
  const Range range = snapped(Thumb(thumb), moved(Thumb(thumb), minute, {draftStart_, draftEnd_}));
  setDrafts(range.first, range.second, QStringLiteral("snap"));
  if (!onCommit_ || !onCommit_(range.first, range.second)) setDrafts(start_, end_, QStringLiteral("refused"));
}

void ScheduleTimeRangeSliderModel::adjust(int thumb, bool increment) {
  if (thumb != 0 && thumb != 1) return;
  const Range range = stepped(Thumb(thumb), increment ? kMinuteStep : -kMinuteStep, {draftStart_, draftEnd_});
  if (onCommit_ && onCommit_(range.first, range.second)) setDrafts(range.first, range.second, QStringLiteral("step"));
}
