#include "platform/ProgramLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

QStringList ProgramLibrary::places(const QString& programPath, const QString& name, const QString& fromProgram) {
  if (programPath.isEmpty()) return {};  // never the working folder
  const QDir folder = QFileInfo(programPath).absoluteDir();
  return {QDir::cleanPath(folder.filePath(name)), QDir::cleanPath(folder.filePath(fromProgram))};
}

QFunctionPointer ProgramLibrary::resolve(const QStringList& places, const char* entry, QString* error) {
  for (const QString& place : places) {
    if (place.isEmpty() || !QFileInfo::exists(place)) continue;
    // Never unloaded: what the library starts (threads, process-wide state) outlives any of its objects.
    QLibrary library(place);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (QFunctionPointer found = library.resolve(entry)) return found;
    if (error) *error = library.errorString();
    return nullptr;
  }
  if (error) *error = QStringLiteral("not installed");
  return nullptr;
}
