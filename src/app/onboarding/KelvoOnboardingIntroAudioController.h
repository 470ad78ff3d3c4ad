#pragma once
// The intro's sound moment: a chime that swells in, holds and fades away, and
// one click 2.86 s in, over 9.6 s. Players are fresh for every moment and a
// missing sound simply is not heard. Everything runs on the Clock.
#include "platform/Clock.h"

#include <QString>
#include <functional>
#include <memory>

class KelvoOnboardingIntroAudioController {
 public:
  class Player {
   public:
    virtual ~Player() = default;
    virtual void setVolume(float volume) = 0;
    // From the start.
    virtual void play() = 0;
    virtual void stop() = 0;
  };
  // A player of the named sound at the given volume, or none when it cannot be had.
  using MakePlayer = std::function<std::unique_ptr<Player>(const QString& resource, float volume)>;

  static constexpr double kDuration = 9.6;
  static constexpr int kSteps = 42;
  static constexpr double kRampStep = 1.0 / 56;
  static constexpr double kHold = 4.65;
  static constexpr double kFadeStart = 5.4;
  static constexpr double kClickDelay = 2.86;
  static constexpr float kClickVolume = 0.66f;
  static inline const QString chimeResource = QStringLiteral("onboarding_startup_chime");
  static inline const QString clickResource = QStringLiteral("onboarding_intro_click");

  KelvoOnboardingIntroAudioController(Clock& clock, MakePlayer makePlayer);
  static KelvoOnboardingIntroAudioController& shared();
  // Players of the audio library for the sounds in `folder` (<name>.wav; the
  // program's resources for the shared controller). A sound that is there but
  // cannot be loaded is said on standard output and not heard.
  static MakePlayer effectPlayers(QString folder);

  void playIntroMoment(double duration = kDuration);
  void stopIntroMoment();
  bool isPlaying() const { return bool(stopTask_); }

  // Cubic ease-in-out over 0…1.
  static float ease(float t);

 private:
  void ramp(int k);
  void fade(int k, double step);
  void endChime();

  Clock& clock_;
  MakePlayer makePlayer_;
  std::unique_ptr<Player> startupPlayer_;
  std::unique_ptr<Player> clickPlayer_;
  Timer sequenceTask_;
  Timer clickTask_;
  Timer stopTask_;
  double duration_ = kDuration;
};
