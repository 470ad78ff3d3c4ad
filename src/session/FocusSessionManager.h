#pragma once
// The session engine. (Grows into the full state machine.)
#include <QString>

class FocusSessionManager {
 public:
  // Hours and minutes ("25m", "1h 2m"); left-over seconds are dropped and
  // negative values read as zero.
  static QString formatSeconds(qint64 seconds);
};
