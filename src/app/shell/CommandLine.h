#pragma once
// What the program answers on the command line before it starts: --help and
// --version print and end the process, without a window, a connection to the
// desktop or a word to a running instance. Anything else starts the program.
#include <QString>
#include <QStringList>
#include <optional>

namespace CommandLine {

struct Answer {
  QString text;  // for standard output, ending in a line break
  int exitCode = 0;
};

// `arguments` without the program name.
std::optional<Answer> answer(const QStringList& arguments);

QString helpText();
QString versionText();

}  // namespace CommandLine
