#pragma once
// The interface sounds: one short cue per session event. Playing never fails:
// a cue whose sound is missing or cannot be played is simply not heard.
// The player is a seam: live QtSoundPlayer (app/QtSoundPlayer.h) on the audio
// library's effects, RecordingSoundPlayer (tests/support) in tests.
#include "session/SessionSounds.h"

#include <QString>
#include <memory>

class UserDefaults;

// The session engine reaches it as its SessionSounds.
class SoundManager : public SessionSounds {
 public:
  using Cue = SessionCue;

  class Player {
   public:
    virtual ~Player() = default;
    // Plays the cue's sound from its start, stopping it first if it still plays.
    virtual void play(Cue cue) = 0;
  };

  // Stores true under "soundEffectsEnabled" when the key is absent.
  SoundManager(UserDefaults& defaults, std::unique_ptr<Player> player);
  // Built on first use with the standard defaults and the live player.
  static SoundManager& shared();

  // Plays one cue. (Named emitCue: Qt reserves `emit` as a keyword macro.)
  void emitCue(Cue cue);
  void play(Cue cue) override { emitCue(cue); }

  // The user's switch (stored "soundEffectsEnabled"). The caller of a cue
  // checks it; emitCue() does not.
  bool isEnabled() const;
  void setEnabled(bool enabled);

  // The file name of a cue's sound, without folder: "session_sparkle.wav".
  // Resuming plays the start sound again.
  static QString soundFileName(Cue cue);

 private:
  UserDefaults& defaults_;
  std::unique_ptr<Player> player_;
};
