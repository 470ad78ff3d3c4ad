#include "session/SessionFeedbackRouter.h"

#include "platform/KeyHold.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

SessionFeedbackRouter::SessionFeedbackRouter(NotificationCenter& notificationCenter, MainWindowShown shown)
    : isMainWindowShown(shown ? std::move(shown) : MainWindowShown([] { return false; })),
      notificationCenter_(notificationCenter) {}

SessionFeedbackRouter& SessionFeedbackRouter::shared() {
  static SessionFeedbackRouter router(NotificationCenter::defaultCenter());
  return router;
}

void SessionFeedbackRouter::presentStartError(const QString& message) { present(message, false); }

void SessionFeedbackRouter::presentResumeError(const QString& message) { present(message, true); }

void SessionFeedbackRouter::present(const QString& message, bool refusedResume) {
  pendingStartErrorMessage = message;
  pendingErrorRefusedResume = refusedResume;
  // A predicate cleared by its owner counts as "not shown".
  if (!isMainWindowShown || !isMainWindowShown()) {
    KeyHold::shared().programMoves();
    notificationCenter_.post(Notifications::appOpenMainWindowRequested);
  }
  notificationCenter_.post(Notifications::sessionStartDidFail, message);
}

SessionCuePlayer::SessionCuePlayer(UserDefaults& defaults, SessionSounds::Source sounds)
    : defaults_(defaults), sounds_(std::move(sounds)) {}

void SessionCuePlayer::play(SessionCue cue) {
  SessionSounds& sounds = sounds_();
  if (defaults_.boolValue(SessionSounds::kSoundEffectsEnabledKey)) sounds.play(cue);
}
