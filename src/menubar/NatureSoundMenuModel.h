#pragma once
// What the Background Sounds item and its volume row show: the playback state,
// the sound's title and the volume, and whether the menu is open and the item
// highlighted (which drive the equaliser). The views only read it.
#include <QObject>
#include <QString>

enum class NatureSoundMenuPlayback { stopped, loading, playing };

class NatureSoundMenuModel : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  NatureSoundMenuPlayback playback() const { return playback_; }
  QString soundTitle() const { return soundTitle_; }
  double volume() const { return volume_; }
  bool isMenuOpen() const { return isMenuOpen_; }
  bool isHighlighted() const { return isHighlighted_; }
  // Whether the last change came while the menu was open (views animate it).
  bool animatesChanges() const { return animates_; }

  void setPlayback(NatureSoundMenuPlayback playback);
  void setSoundTitle(const QString& title);
  void setVolume(double volume);
  void setMenuOpen(bool open);
  void setHighlighted(bool highlighted);
  void setAnimatesChanges(bool animates) { animates_ = animates; }

  static QString title(NatureSoundMenuPlayback playback, const QString& soundTitle);

 signals:
  void changed();

 private:
  NatureSoundMenuPlayback playback_ = NatureSoundMenuPlayback::stopped;
  QString soundTitle_;
  double volume_ = 0.55;
  bool isMenuOpen_ = false;
  bool isHighlighted_ = false;
  bool animates_ = false;
};

// The title row's three bars: heights and opacity at a time in seconds.
struct NatureSoundEqualizer {
  bool isLoading = false;
  bool isMenuOpen = false;
  bool isOnScreen = false;
  bool reduceMotion = false;
  double minHeight = 3;
  double maxHeight = 12;

  double barHeight(int index, double time) const;
  double barOpacity(double time) const;
  // Whether frames change at all (else the view draws once and rests).
  bool isAnimating() const { return isMenuOpen && isOnScreen && !reduceMotion; }
};

// The volume row's slider: where a pointer puts the value, and how it reads
// and steps for assistive technologies.
namespace NatureSoundVolumeSlider {
inline constexpr double kThumbSize = 16;
double valueAt(double x, double width, double thumbSize = kThumbSize);
double thumbCentre(double value, double width, double thumbSize = kThumbSize);
QString accessibilityValue(double value);
double increment(double value);
double decrement(double value);
}  // namespace NatureSoundVolumeSlider
