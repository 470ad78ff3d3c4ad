#pragma once
// The timed scenes of the what's-new pictures, on the Clock so tests step
// them with a ManualClock. Each scene runs while its slide is current and
// starts again from the beginning whenever `isActive` changes; the QML
// picture only binds to the state and animates with `animationMs` and
// `easingType`.
#include <QObject>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/Clock.h"
#include "ui/whatsnew/WNSceneAnimation.h"

class WNScene : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ANONYMOUS
  Q_PROPERTY(bool isActive READ isActive WRITE setActive NOTIFY isActiveChanged)
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
  Q_PROPERTY(int animationMs READ animationMs NOTIFY animationChanged)
  Q_PROPERTY(int easingType READ easingType NOTIFY animationChanged)
  Q_PROPERTY(QVariantList bezierCurve READ bezierCurve NOTIFY animationChanged)

 public:
  explicit WNScene(Clock& clock, QObject* parent = nullptr);
  ~WNScene() override;

  bool isActive() const { return active_; }
  void setActive(bool active);
  bool reduceMotion() const { return reduceMotion_; }
  void setReduceMotion(bool reduce);
  WNSceneAnimation animation() const { return animation_; }
  int animationMs() const { return animation_.ms; }
  int easingType() const { return animation_.easingType(); }
  QVariantList bezierCurve() const { return animation_.bezierCurve(); }

  // The picture is on screen: the first run starts (QML calls it when the
  // component is complete).
  void start();

  void classBegin() override {}
  void componentComplete() override { start(); }

 signals:
  void isActiveChanged();
  void reduceMotionChanged();
  void animationChanged();

 protected:
  // One run of the scene, from its beginning.
  virtual void run() {}
  // The running run is cancelled: its pending wait ends now.
  virtual void cancelled() {}
  // Runs `then` after `seconds` unless the run is cancelled first.
  void wait(double seconds, std::function<void()> then);
  void setAnimation(WNSceneAnimation animation);
  Clock& clock_;

 private:
  void restart();
  bool started_ = false;
  bool active_ = false;
  bool reduceMotion_ = false;
  WNSceneAnimation animation_;
  Timer pending_;
};

// The pick-apps scene: steps 0 to 6 with their holds, looping.
class WNPickAppsScene : public WNScene {
  Q_OBJECT
  QML_ELEMENT
  // Unset (undefined) while the scene plays; a number shows that step still.
  Q_PROPERTY(QVariant pinnedStep READ pinnedStep WRITE setPinnedStep NOTIFY stepChanged)
  Q_PROPERTY(int playedStep READ playedStep NOTIFY stepChanged)
  Q_PROPERTY(int shownStep READ shownStep NOTIFY stepChanged)
  Q_PROPERTY(bool struck READ struck NOTIFY stepChanged)
  Q_PROPERTY(bool allowHeadingShown READ allowHeadingShown NOTIFY stepChanged)
  Q_PROPERTY(int appsAdded READ appsAdded NOTIFY stepChanged)
  Q_PROPERTY(int websitesAdded READ websitesAdded NOTIFY stepChanged)

 public:
  // How long each step stays before the next change, in nanoseconds.
  static constexpr std::array<std::uint64_t, 7> holds{1300000000, 800000000, 700000000, 450000000,
                                                      750000000,  450000000, 2200000000};

  explicit WNPickAppsScene(QObject* parent = nullptr);
  explicit WNPickAppsScene(Clock& clock, QObject* parent = nullptr);

  QVariant pinnedStep() const;
  void setPinnedStep(const QVariant& step);
  int playedStep() const { return played_; }
  int shownStep() const { return pinned_ ? *pinned_ : played_; }
  bool struck() const { return shownStep() > 0; }
  bool allowHeadingShown() const { return shownStep() < 2; }
  int appsAdded() const;
  int websitesAdded() const;
  // The animation a change to step k plays.
  static WNSceneAnimation animationForStep(int k, bool reduceMotion);

 signals:
  void stepChanged();

 protected:
  void run() override;

 private:
  void advance(int k);
  void setPlayed(int step, WNSceneAnimation animation);
  std::optional<int> pinned_;
  int played_ = 0;
};

// The preset picture's two pulses of the ring around its Edit button.
class WNPresetHighlight : public WNScene {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool highlightsEdit READ highlightsEdit NOTIFY highlightsEditChanged)

 public:
  explicit WNPresetHighlight(QObject* parent = nullptr);
  explicit WNPresetHighlight(Clock& clock, QObject* parent = nullptr);
  bool highlightsEdit() const { return highlights_; }

 signals:
  void highlightsEditChanged();

 protected:
  void run() override;
  void cancelled() override;

 private:
  void set(bool on, WNSceneAnimation animation);
  void pulse(int remaining);
  // A ring that is showing always fades out, also when the run is cancelled.
  std::function<void()> pendingTurnOff_;
  bool highlights_ = false;
};

// The session picture's countdown from 25:00, one second at a time.
class WNSessionCountdown : public WNScene {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int seconds READ seconds NOTIFY secondsChanged)
  Q_PROPERTY(QString clockText READ clockText NOTIFY secondsChanged)

 public:
  static constexpr int kStartSeconds = 1500;
  explicit WNSessionCountdown(QObject* parent = nullptr);
  explicit WNSessionCountdown(Clock& clock, QObject* parent = nullptr);
  int seconds() const { return seconds_; }
  QString clockText() const;

 signals:
  void secondsChanged();

 protected:
  void run() override;

 private:
  void setSeconds(int seconds);
  void tick();
  int seconds_ = kStartSeconds;
};
