#pragma once
// The system log (syslog), for the fixed storage sentences. Tests install a sink
// to see what was written instead of reaching the real log.
#include <QString>
#include <QStringList>
#include <functional>

namespace SystemLog {

void write(const QString& sentence);

using Sink = std::function<void(const QString&)>;
// Replaces where sentences go; an empty sink restores the real system log.
void setSink(Sink sink);

// A test helper: records every sentence while it lives.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  const QStringList& lines() const { return lines_; }
  int count(const QString& sentence) const { return int(lines_.count(sentence)); }

 private:
  QStringList lines_;
};

}  // namespace SystemLog
