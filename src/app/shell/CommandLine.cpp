#include "app/shell/CommandLine.h"

#ifndef KELVO_VERSION
#define KELVO_VERSION "0"
#endif

namespace CommandLine {

QString helpText() {
  return QStringLiteral(
      "Usage: kelvo [options]\n"
      "Kelvo blocks the apps and websites you choose while a focus session runs.\n"
      "\n"
      "Options:\n"
      "  -h, --help     Show this help and exit.\n"
      "  -v, --version  Show the version and exit.\n"
      "\n"
      "Started while Kelvo is already running, it brings the running Kelvo forward.\n");
}

QString versionText() { return QStringLiteral("Kelvo " KELVO_VERSION "\n"); }

std::optional<Answer> answer(const QStringList& arguments) {
  for (const QString& argument : arguments) {
    // Everything after "--" is an operand, not an option.
    if (argument == QLatin1String("--")) break;
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) return Answer{helpText(), 0};
    if (argument == QLatin1String("--version") || argument == QLatin1String("-v")) return Answer{versionText(), 0};
  }
  return std::nullopt;
}

}  // namespace CommandLine
