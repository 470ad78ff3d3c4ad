/*
 * Passes session cues to a player, maps each cue to its sound file and keeps the on/off switch in
 * the user defaults.
 */
#include "sounds/SoundManager.h"

#include "sounds/QtSoundPlayer.h"
#include "platform/UserDefaults.h"

SoundManager::SoundManager(UserDefaults& defaults, std::unique_ptr<Player> player)
    : defaults_(defaults), player_(std::move(player)) {
  // Only an absent key is written, so a stored false survives the next start.
  if (!defaults.contains(kSoundEffectsEnabledKey)) defaults.set(kSoundEffectsEnabledKey, true);
}

SoundManager& SoundManager::shared() {
  static SoundManager manager(UserDefaults::standard(), std::make_unique<QtSoundPlayer>());
  return manager;
}

void SoundManager::emitCue(Cue cue) {
  // A null player is accepted and makes cues silent.
  if (player_) player_->play(cue);
}

bool SoundManager::isEnabled() const { return defaults_.boolValue(kSoundEffectsEnabledKey); }

void SoundManager::setEnabled(bool enabled) { defaults_.set(kSoundEffectsEnabledKey, enabled); }

QString SoundManager::soundFileName(Cue cue) {
  // Without a default case, the compiler can warn when a new cue has no file.
  switch (cue) {
    case Cue::sessionStart: return QStringLiteral("session_sparkle.wav");
    case Cue::sessionComplete: return QStringLiteral("session_arrival.wav");
    case Cue::sessionEnd: return QStringLiteral("session_whisper.wav");
    case Cue::pause: return QStringLiteral("session_droplet.wav");
    case Cue::resume: return QStringLiteral("session_sparkle.wav");
  }
  return {};
}
