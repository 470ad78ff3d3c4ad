#pragma once
// The system log (syslog), for the fixed storage sentences. Tests install a sink
// to see what was written instead of reaching the real log
// (SystemLog::Capture, platform/fake/SystemLogCapture.h).
#include <QString>
#include <QStringList>
#include <functional>

namespace SystemLog {

void write(const QString& sentence);

using Sink = std::function<void(const QString&)>;
// Replaces where sentences go; an empty sink restores the real system log.
void setSink(Sink sink);

}  // namespace SystemLog
