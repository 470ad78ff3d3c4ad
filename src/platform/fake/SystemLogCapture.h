#pragma once
#include "platform/SystemLog.h"

#include <QStringList>

namespace SystemLog {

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
