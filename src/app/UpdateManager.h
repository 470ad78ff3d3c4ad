#pragma once
// The software-update state the session engine needs: whether an update
// relaunch was signalled less than a minute ago. The update framework itself
// is not part of the Linux build yet, so nothing signals a relaunch.
#include <QDateTime>
#include <optional>

class Clock;

class UpdateManager {
 public:
  static constexpr double kRelaunchWindowSeconds = 60;

  explicit UpdateManager(Clock& clock);
  static UpdateManager& shared();

  // The framework's relaunch and abort callbacks.
  void onWillRelaunch();
  void onAbort();

  bool isRelaunchingForUpdate() const;

 private:
  Clock& clock_;
  std::optional<QDateTime> relaunchSignaledAt_;
};
