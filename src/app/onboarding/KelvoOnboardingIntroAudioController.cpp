#include "app/onboarding/KelvoOnboardingIntroAudioController.h"

#include "platform/DebugLog.h"
#include "sounds/AudioEngine.h"

#include <QFile>

namespace {
// The sounds are bundled as WAV under :/kelvo/sounds/.
class EffectPlayer : public KelvoOnboardingIntroAudioController::Player {
 public:
  explicit EffectPlayer(std::unique_ptr<KelvoAudioEffect> effect) : effect_(std::move(effect)) {}
  void setVolume(float volume) override { effect_->setVolume(volume); }
  void play() override { effect_->play(); }
  void stop() override { effect_->stop(); }

 private:
  std::unique_ptr<KelvoAudioEffect> effect_;
};
}  // namespace

KelvoOnboardingIntroAudioController::KelvoOnboardingIntroAudioController(Clock& clock, MakePlayer makePlayer)
    : clock_(clock), makePlayer_(std::move(makePlayer)) {}

KelvoOnboardingIntroAudioController& KelvoOnboardingIntroAudioController::shared() {
  // Players exist only while a moment plays, so nothing of the audio backend outlives the application.
  static KelvoOnboardingIntroAudioController controller(Clock::shared(),
                                                        effectPlayers(QStringLiteral(":/kelvo/sounds")));
  return controller;
}

KelvoOnboardingIntroAudioController::MakePlayer KelvoOnboardingIntroAudioController::effectPlayers(QString folder) {
  return [folder = std::move(folder)](const QString& resource, float volume) {
    const QString path = QStringLiteral("%1/%2.wav").arg(folder, resource);
    std::unique_ptr<Player> player;
    if (!QFile::exists(path)) return player;
    const KelvoAudioEngine* engine = KelvoAudio::engine();
    if (!engine) return player;
    if (const QString error = engine->effectLoadError(path); !error.isEmpty()) {
      DebugLog::writeLine(QStringLiteral("Failed to load onboarding sound %1: %2").arg(resource, error));
      return player;
    }
    player = std::make_unique<EffectPlayer>(engine->makeEffect(KelvoAudio::fileUrl(path)));
    player->setVolume(volume);
    return player;
  };
}

float KelvoOnboardingIntroAudioController::ease(float t) {
  if (t < 0.5f) return 4.0f * t * t * t;
  const float u = 2.0f - 2.0f * t;
  return 1.0f - u * u * u / 2.0f;
}

void KelvoOnboardingIntroAudioController::playIntroMoment(double duration) {
  stopIntroMoment();
  duration_ = duration;
  startupPlayer_ = makePlayer_ ? makePlayer_(chimeResource, 0.0f) : nullptr;
  clickPlayer_ = makePlayer_ ? makePlayer_(clickResource, kClickVolume) : nullptr;
  sequenceTask_ = clock_.after(0, [this] {
    if (!startupPlayer_) {
      sequenceTask_.reset();
      return;
    }
    startupPlayer_->setVolume(0);
    startupPlayer_->play();
    ramp(0);
  });
  clickTask_ = clock_.after(kClickDelay, [this] {
    if (!clickPlayer_) return;
    clickPlayer_->setVolume(kClickVolume);
    clickPlayer_->play();
  });
  stopTask_ = clock_.after(duration, [this] { stopIntroMoment(); });
}

void KelvoOnboardingIntroAudioController::ramp(int k) {
  startupPlayer_->setVolume(k == 0 ? 0.0f : ease(float(k) / kSteps));
  sequenceTask_ = clock_.after(kRampStep, [this, k] {
    if (k < kSteps) {
      ramp(k + 1);
      return;
    }
    sequenceTask_ = clock_.after(kHold, [this] {
      if (duration_ <= kFadeStart) {
        startupPlayer_->setVolume(0);
        endChime();
        return;
      }
      fade(0, (duration_ - kFadeStart) / kSteps);
    });
  });
}

void KelvoOnboardingIntroAudioController::fade(int k, double step) {
  startupPlayer_->setVolume(k == 0 ? 1.0f : 1.0f - ease(float(k) / kSteps));
  sequenceTask_ = clock_.after(step, [this, k, step] {
    if (k < kSteps)
      fade(k + 1, step);
    else
      endChime();
  });
}

void KelvoOnboardingIntroAudioController::endChime() {
  if (startupPlayer_) startupPlayer_->stop();
  sequenceTask_.reset();
}

void KelvoOnboardingIntroAudioController::stopIntroMoment() {
  // Cancelled first: a stopped moment makes no further sound.
  stopTask_.reset();
  sequenceTask_.reset();
  clickTask_.reset();
  if (startupPlayer_) startupPlayer_->stop();
  if (clickPlayer_) clickPlayer_->stop();
  startupPlayer_.reset();
  clickPlayer_.reset();
}
