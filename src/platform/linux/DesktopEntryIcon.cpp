/*
 * Turns an Icon value into a QIcon in two steps: source() classifies the text without file access,
 * then make() checks and loads what it names.
 */
#include "platform/linux/DesktopEntryIcon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>

namespace DesktopEntryIcon {

Source source(const QString& iconValue) {
  const QString value = iconValue.trimmed();
  if (value.isEmpty()) return {};
  if (QDir::isAbsolutePath(value)) return {Source::File, QDir::cleanPath(value)};
  QString name = value;
  for (const char* ext : {".png", ".svg", ".svgz", ".xpm"})
    if (name.endsWith(QLatin1String(ext), Qt::CaseInsensitive)) {
      name.chop(qsizetype(qstrlen(ext)));
      break;
    }
  // Checked after the extension is dropped, because chopping can create these cases: ".png" leaves
  // an empty name and "...png" leaves "..".
  if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == QLatin1String("..")) return {};
  return {Source::ThemeName, name};
}

QIcon make(const QString& iconValue) {
  Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
  // Without a QGuiApplication, as in a console program, the result is a null icon and the theme is
  // never queried.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};

  QIcon icon;
  const Source s = source(iconValue);
  // Only a regular file: a pipe or device named here would stall the GUI thread when drawn.
  if (s.kind == Source::File && QFileInfo(s.text).isFile()) icon = QIcon(s.text);
  else if (s.kind == Source::ThemeName) icon = QIcon::fromTheme(s.text);
  // Also reached for kind None and for a path that is not a regular file, since icon is still null
  // then.
  if (icon.isNull()) icon = QIcon::fromTheme(QLatin1String(kGenericApplicationIcon));
  return icon;
}

}  // namespace DesktopEntryIcon
