#pragma once
// Files of the build and source tree that a test or benchmark uses reach its
// code as paths relative to the executable's own folder (kelvo_built_path in
// the top CMakeLists.txt): an absolute path in a definition would give every
// clone of the repository objects of its own, which ccache could not share.
#include <QDir>
#include <QFileInfo>
#include <QString>

namespace BuiltPaths {

// The whole path of `relative`, a path relative to the running executable's folder.
inline QString resolve(const char* relative) {
  static const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
  return QDir::cleanPath(folder + u'/' + QString::fromUtf8(relative));
}

}  // namespace BuiltPaths
