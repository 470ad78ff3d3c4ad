#pragma once
// Where a quit request comes from, and the text of the confirmation shown when
// the user quits during a session. Pure functions; the session manager exposes
// them as its own.
#include <QString>
#include <optional>

namespace FocusSessionQuit {

enum class QuitSource { user, system, update };

struct QuitConfirmation {
  QString title;
  QString message;
  bool operator==(const QuitConfirmation&) const = default;
};

// Four-character quit reasons that mean the system is going down.
constexpr quint32 fourCharCode(const char (&c)[5]) {
  return (quint32(quint8(c[0])) << 24) | (quint32(quint8(c[1])) << 16) | (quint32(quint8(c[2])) << 8) | quint32(quint8(c[3]));
}
inline constexpr quint32 kShutDown = fourCharCode("shut");
inline constexpr quint32 kRestart = fourCharCode("rest");
inline constexpr quint32 kLogOut = fourCharCode("logo");
inline constexpr quint32 kReallyLogOut = fourCharCode("rlgo");

QuitSource quitSource(std::optional<quint32> appleEventQuitReason, bool isRelaunchingForUpdate);
QuitConfirmation quitConfirmation(qint64 totalDurationSeconds, qint64 remainingSeconds, const QString& appName);

// The remaining time in full unit names: seconds only below a minute, else hours
// and minutes with zero units left out. Left-over seconds are dropped (59 min 59 s
// reads "59 minutes"), as in every other duration text of the program.
QString remainingText(qint64 remainingSeconds);

}  // namespace FocusSessionQuit
