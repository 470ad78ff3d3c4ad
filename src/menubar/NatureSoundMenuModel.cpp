/*
 * Holds the state behind the sound item and computes its bars and slider. Setters store a value
 * and emit changed, while the drawing and slider functions work only from their arguments and the
 * equaliser's own fields.
 */
#include "menubar/NatureSoundMenuModel.h"

#include <QtMath>
#include <algorithm>
#include <cmath>

void NatureSoundMenuModel::setPlayback(NatureSoundMenuPlayback playback) {
  // An unchanged value emits nothing, which spares listeners needless work; the setters below do
  // the same.
  if (playback_ == playback) return;
  playback_ = playback;
  emit changed();
}

void NatureSoundMenuModel::setSoundTitle(const QString& title) {
  if (soundTitle_ == title) return;
  soundTitle_ = title;
  emit changed();
}

void NatureSoundMenuModel::setVolume(double volume) {
  // Clamped before comparing, so setting 1.2 at full volume emits nothing.
  volume = std::clamp(volume, 0.0, 1.0);
  if (volume_ == volume) return;
  volume_ = volume;
  emit changed();
}

void NatureSoundMenuModel::setMenuOpen(bool open) {
  if (isMenuOpen_ == open) return;
  isMenuOpen_ = open;
  emit changed();
}

void NatureSoundMenuModel::setHighlighted(bool highlighted) {
  if (isHighlighted_ == highlighted) return;
  isHighlighted_ = highlighted;
  emit changed();
}

QString NatureSoundMenuModel::title(NatureSoundMenuPlayback playback, const QString& soundTitle) {
  const QString base = QStringLiteral("Background Sounds");
  switch (playback) {
    case NatureSoundMenuPlayback::stopped: return base;
    case NatureSoundMenuPlayback::loading: return base + QStringLiteral(": Loading");
    case NatureSoundMenuPlayback::playing: return base + QStringLiteral(": ") + soundTitle;
  }
  return base;
}

// Works out a fraction f and places the bar that far between minHeight and maxHeight. Loading wins
// over reduced motion, which wins over a closed menu.
double NatureSoundEqualizer::barHeight(int index, double time) const {
  static constexpr double kLevels[] = {0.55, 0.9, 0.7};
  static constexpr double kPeriods[] = {0.8, 1.4, 1.1};
  static constexpr double kPhases[] = {0, 0.35, 0.7};
  const int i = std::clamp(index, 0, 2);
  double f;
  if (isLoading) {
    f = 0.45;
  } else if (reduceMotion) {
    f = kLevels[i];
  } else if (!isMenuOpen || !isOnScreen) {
    f = 0.5;
  } else {
    // The wave runs from 0 to 1 and back once a period. With the default heights, bar 0 is 3 high
    // at time 0 and 12 at 0.4 seconds.
    f = 0.5 - 0.5 * std::cos(2 * M_PI * (time / kPeriods[i] + kPhases[i]));
  }
  return minHeight + f * (maxHeight - minHeight);
}

double NatureSoundEqualizer::barOpacity(double time) const {
  if (!isLoading) return 1;
  if (!isMenuOpen || !isOnScreen || reduceMotion) return 0.4;
  // Swings between 0.25 and 0.55 every 1.6 seconds.
  return 0.25 + 0.3 * (0.5 - 0.5 * std::cos(2 * M_PI * time / 1.6));
}

double NatureSoundVolumeSlider::valueAt(double x, double width, double thumbSize) {
  // The thumb's centre can travel only the width less one thumb; the floor of 1 avoids dividing by
  // zero. For width 116 and thumb 16, x = 58 gives 50 / 100 = 0.5.
  const double usable = std::max(width - thumbSize, 1.0);
  return std::clamp((x - thumbSize / 2) / usable, 0.0, 1.0);
}

// The inverse of valueAt: 0.5 in that same slider gives 8 + 50 = 58.
double NatureSoundVolumeSlider::thumbCentre(double value, double width, double thumbSize) {
  const double usable = std::max(width - thumbSize, 1.0);
  return thumbSize / 2 + usable * std::clamp(value, 0.0, 1.0);
}

QString NatureSoundVolumeSlider::accessibilityValue(double value) {
  return QString::number(static_cast<qint64>(std::round(value * 100))) + QStringLiteral(" percent");
}

double NatureSoundVolumeSlider::increment(double value) { return std::min(value + 0.05, 1.0); }
double NatureSoundVolumeSlider::decrement(double value) { return std::max(value - 0.05, 0.0); }
