#pragma once
// Where the installed-applications catalogue finds applications: on Linux, the
// desktop-entry database. The source reports the facts of each entry; the
// catalogue classifies them. Live: DesktopEntryAppsSource (platform/linux/);
// fake: FakeInstalledAppsSource (platform/fake/).
#include <QIcon>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class InstalledAppsSource {
 public:
  struct Entry {
    QString id;            // the desktop-file id
    QString name;          // the entry's name in the user's language, as written; the file's base name without one
    QString path;          // the desktop file as found
    QString resolvedPath;  // the same with symbolic links resolved
    QString iconName;      // the entry's Icon value, unchecked
    bool isApplication = true;  // Type=Application
    bool noDisplay = false;     // NoDisplay "1", "true" or "yes" in any case: installed but kept out of menus
    bool hidden = false;        // Hidden=true: the entry counts as deleted
    bool isDesktopTool = false; // one of the desktop's own tools (see LinuxSystemApps)
    bool isSafariExtensionContainer = false;  // Safari does not exist here: always false
    bool operator==(const Entry&) const = default;
  };

  virtual ~InstalledAppsSource() = default;
  // Any thread. One entry per id in order of precedence; malformed and
  // unreadable entries left out. Never runs anything an entry names.
  virtual QList<Entry> entries() const = 0;
  // Any thread. The Icon value of the entry file at path ("" when it has none or
  // no longer reads as an entry); nullopt when no file is there any more.
  virtual std::optional<QString> iconNameAt(const QString& path) const = 0;
  // GUI thread only. The icon for an Icon value (see DesktopEntryIcon::make).
  virtual QIcon icon(const QString& iconName) const = 0;
};
