/*
 * Writes diagnostic lines to standard output and flushes after each, so they appear at once even
 * when output is piped.
 */
#include "platform/DebugLog.h"

#include <QByteArray>
#include <cstdio>

namespace DebugLog {

// Values such as "true" or "01" leave it off.
bool isEnabled(const char* environmentVariable) { return qgetenv(environmentVariable) == "1"; }

void print(const char* environmentVariable, const char* tag, const QString& message) {
  if (!isEnabled(environmentVariable)) return;
  std::fprintf(stdout, "[%s] %s\n", tag, message.toUtf8().constData());
  std::fflush(stdout);
}

void writeLine(const QString& line) {
  std::fprintf(stdout, "%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

}  // namespace DebugLog
