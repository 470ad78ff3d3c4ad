#pragma once
// The interface sounds as the session engine knows them: one cue per session
// event. The engine only names the cue; the program's sound manager plays it.
// The program installs its sounds with setLive() at launch, so the engine
// never links the shell above it.
#include <QString>
#include <functional>

enum class SessionCue { sessionStart, sessionComplete, sessionEnd, pause, resume };

class SessionSounds {
 public:
  // The user's switch for every cue.
  static inline const QString kSoundEffectsEnabledKey = QStringLiteral("soundEffectsEnabled");

  virtual ~SessionSounds() = default;
  virtual void play(SessionCue cue) = 0;

  // Asked for at every cue, so the sounds can be made on first use.
  using Source = std::function<SessionSounds&()>;
  static void setLive(Source source);
  // The program's sounds; silence until the program installed its own.
  static SessionSounds& live();
};
