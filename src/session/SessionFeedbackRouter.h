#pragma once
// The one road by which a refused start or resume reaches the user: the message
// is kept until the main window shows it, the main window is asked to open when
// it is not on screen, and `sessionStartDidFail` carries the message.
#include "session/SessionSounds.h"

#include <QString>
#include <functional>
#include <optional>

class NotificationCenter;
class UserDefaults;

class SessionFeedbackRouter {
 public:
  using MainWindowShown = std::function<bool()>;

  explicit SessionFeedbackRouter(NotificationCenter& notificationCenter, MainWindowShown isMainWindowShown = {});
  static SessionFeedbackRouter& shared();

  void presentStartError(const QString& message);
  // The same road for a refused resume, which the main window titles as one.
  void presentResumeError(const QString& message);

  NotificationCenter& notificationCenter() const { return notificationCenter_; }
  // The shell replaces this at launch; the default answers false.
  MainWindowShown isMainWindowShown;
  std::optional<QString> pendingStartErrorMessage;
  bool pendingErrorRefusedResume = false;  // the pending message refused a resume, not a start

 private:
  void present(const QString& message, bool refusedResume);

  NotificationCenter& notificationCenter_;
};

// Plays the engine's cues, only while the user's "soundEffectsEnabled" is on.
// The sounds are made before the setting is read (the sound manager stores
// "on" for a setting never written), so a setting never written counts as on.
class SessionCuePlayer {
 public:
  SessionCuePlayer(UserDefaults& defaults, SessionSounds::Source sounds);
  void play(SessionCue cue);

 private:
  UserDefaults& defaults_;
  SessionSounds::Source sounds_;
};
