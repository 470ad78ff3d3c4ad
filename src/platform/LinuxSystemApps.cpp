#include "platform/LinuxSystemApps.h"

namespace LinuxSystemApps {

const QList<DesktopProfile>& profiles() {
  static const QList<DesktopProfile> table = {
      {{"GNOME", "GNOME-Classic", "GNOME-Flashback"},
       {"org.gnome.Nautilus.desktop", "nautilus.desktop", "org.gnome.Settings.desktop", "gnome-control-center.desktop",
        "org.gnome.Terminal.desktop", "gnome-terminal.desktop", "org.gnome.Console.desktop", "org.gnome.Ptyxis.desktop",
        "org.gnome.Software.desktop", "snap-store_snap-store.desktop"}},
      {{"KDE"},
       {"org.kde.dolphin.desktop", "systemsettings.desktop", "org.kde.konsole.desktop", "org.kde.discover.desktop"}},
      {{"XFCE"}, {"thunar.desktop", "Thunar.desktop", "xfce-settings-manager.desktop", "xfce4-terminal.desktop"}},
      {{"X-Cinnamon", "Cinnamon"},
       {"nemo.desktop", "cinnamon-settings.desktop", "org.gnome.Terminal.desktop", "mintinstall.desktop"}},
      {{"MATE"}, {"caja-browser.desktop", "matecc.desktop", "mate-terminal.desktop"}},
      {{"LXQt"}, {"pcmanfm-qt.desktop", "lxqt-config.desktop", "qterminal.desktop"}},
      {{"Pantheon"},
       {"io.elementary.files.desktop", "io.elementary.settings.desktop", "io.elementary.switchboard.desktop",
        "io.elementary.terminal.desktop", "io.elementary.appcenter.desktop"}},
  };
  return table;
}

QSet<QString> appIDs(const QString& xdgCurrentDesktop) {
  const QStringList names = xdgCurrentDesktop.split(u':', Qt::SkipEmptyParts);
  QSet<QString> matched, all;
  for (const auto& profile : profiles()) {
    const QSet<QString> ids(profile.appIDs.begin(), profile.appIDs.end());
    all.unite(ids);
    for (const auto& name : names)
      if (profile.desktopNames.contains(name.trimmed(), Qt::CaseInsensitive)) {
        matched.unite(ids);
        break;
      }
  }
  return matched.isEmpty() ? all : matched;
}

QSet<QString> currentAppIDs() { return appIDs(qEnvironmentVariable("XDG_CURRENT_DESKTOP")); }

}  // namespace LinuxSystemApps
