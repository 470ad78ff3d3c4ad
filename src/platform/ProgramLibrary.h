#pragma once
// Libraries of the program's own that it loads only when it needs them (the
// web engine for the intro, the audio stack for the first sound), so that a
// launch which does not need them never maps them. They sit beside the program
// in the build and in its library folder once installed.
#include <QString>
#include <QStringList>
#include <functional>

namespace ProgramLibrary {
// Where the library `name` is looked for, in order: beside the program at
// `programPath`, then at `fromProgram` (relative to the program's folder).
QStringList places(const QString& programPath, const QString& name, const QString& fromProgram);
// The entry point `entry` of the first of `places` that exists, loaded for the
// rest of the process; null, with `error` saying why, where none can be had.
QFunctionPointer resolve(const QStringList& places, const char* entry, QString* error);
}  // namespace ProgramLibrary
