#include "platform/linux/XdgAutostartLoginItem.h"

#include "platform/OwnIdentity.h"
#include "platform/linux/DesktopEntry.h"
#include "platform/linux/DesktopExec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

XdgAutostartLoginItem::XdgAutostartLoginItem(QString folder, QString executable)
    : folder_(std::move(folder)), executable_(std::move(executable)) {}

QString XdgAutostartLoginItem::userAutostartFolder() {
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME counts only as an absolute path; a relative value is ignored.
  const QString base = !config.isEmpty() && QDir::isAbsolutePath(config) ? config
                                                                           : QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/autostart");
}

QString XdgAutostartLoginItem::runningExecutable() { return QCoreApplication::applicationFilePath(); }

QString XdgAutostartLoginItem::execValue(const QString& program) {
  // Inside double quotes, " ` $ and \ take a backslash; the whole value then
  // gets the string escapes, so every backslash is doubled once more.
  QString quoted = QStringLiteral("\"");
  for (QChar c : program) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
    quoted += c;
  }
  quoted += u'"';
  QString out;
  for (QChar c : quoted) {
    if (c == u'\\') out += QStringLiteral("\\\\");
    else if (c == u'\n') out += QStringLiteral("\\n");
    else if (c == u'\t') out += QStringLiteral("\\t");
    else if (c == u'\r') out += QStringLiteral("\\r");
    else if (c == u'%') out += QStringLiteral("%%");  // a field code otherwise
    else out += c;
  }
  return out;
}

QString XdgAutostartLoginItem::entryPath() const {
  return folder_ + u'/' + OwnIdentity::desktopEntryID();
}

bool XdgAutostartLoginItem::hasEntry() const {
  const QFileInfo info(entryPath());
  return info.exists() || info.isSymLink();
}

LoginItem::Status XdgAutostartLoginItem::status() const {
  if (!hasEntry()) return Status::notRegistered;
  const auto entry = DesktopEntry::read(entryPath());
  if (!entry || entry->type() != QStringLiteral("Application") || entry->boolean(u"Hidden")) return Status::notRegistered;
  if (entry->contains(u"X-GNOME-Autostart-enabled") && !entry->boolean(u"X-GNOME-Autostart-enabled"))
    return Status::notRegistered;
  if (!DesktopExec::program(entry->string(u"Exec"))) return Status::notRegistered;
  return Status::enabled;
}

QString XdgAutostartLoginItem::registerItem() {
  if (executable_.isEmpty()) return QStringLiteral("The program's own path is unknown.");
  if (!QDir().mkpath(folder_)) return QStringLiteral("Could not create %1.").arg(folder_);
  // A link in the entry's place is replaced, never written through.
  if (QFileInfo(entryPath()).isSymLink() && !QFile::remove(entryPath()))
    return QStringLiteral("Could not replace %1.").arg(entryPath());
  QSaveFile file(entryPath());
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  const QString text = QStringLiteral(
                           "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Kelvo\n"
                           "Exec=%1\n"
                           "Icon=%2\n"
                           "Terminal=false\n"
                           "X-GNOME-Autostart-enabled=true\n")
                           .arg(execValue(executable_), QLatin1String(OwnIdentity::kAppID));
  file.write(text.toUtf8());
  if (!file.commit()) return file.errorString();
  return {};
}

QString XdgAutostartLoginItem::unregisterItem() {
  if (!hasEntry()) return {};
  if (!QFile::remove(entryPath())) return QStringLiteral("Could not remove %1.").arg(entryPath());
  return {};
}
