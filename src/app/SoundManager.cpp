/*
 * Turns a session cue into a sound by passing it to the player given at construction; without a
 * player, cues are silent. The shared instance is built on first use.
 */
#include "app/SoundManager.h"

#include "app/QtSoundPlayer.h"
#include "platform/UserDefaults.h"

SoundManager::SoundManager(UserDefaults& defaults, std::unique_ptr<Player> player) : player_(std::move(player)) {
  // Written only when the key is absent, so a stored false survives the next launch.
  if (!defaults.contains(kSoundEffectsEnabledKey)) defaults.set(kSoundEffectsEnabledKey, true);
}

SoundManager& SoundManager::shared() {
  static SoundManager manager(UserDefaults::standard(), std::make_unique<QtSoundPlayer>());
  return manager;
}

void SoundManager::emitCue(Cue cue) {
  if (player_) player_->play(cue);
}

QString SoundManager::soundFileName(Cue cue) {
  switch (cue) {
    case Cue::sessionStart: return QStringLiteral("session-start.wav");
    case Cue::sessionComplete: return QStringLiteral("session-complete.wav");
    case Cue::sessionEnd: return QStringLiteral("session-end.wav");
    case Cue::pause: return QStringLiteral("pause.wav");
    case Cue::resume: return QStringLiteral("resume.wav");
  }
  return {};
}
