#include "platform/TransientSystemUI.h"

namespace TransientSystemUI {

const QList<Entry>& linuxProfile() {
  static const QList<Entry> table = [] {
    QList<Entry> t;
    const auto add = [&t](Role role, std::initializer_list<const char*> ids) {
      for (const char* id : ids) t.append({role, QString::fromLatin1(id)});
    };
    add(Role::panel, {"org.gnome.Shell", "gnome-shell", "org.kde.plasmashell", "plasmashell", "xfce4-panel",
                      "mate-panel", "cinnamon", "lxpanel", "lxqt-panel", "budgie-panel", "tint2", "polybar",
                      "waybar"});
    add(Role::notificationDaemon, {"xfce4-notifyd", "org.freedesktop.Notifications", "notification-daemon",
                                   "mate-notification-daemon", "lxqt-notificationd", "dunst", "mako",
                                   "org.kde.plasma.notifications", "swaync"});
    add(Role::screenLocker, {"org.gnome.ScreenSaver", "gnome-screensaver", "xscreensaver", "light-locker",
                             "xfce4-screensaver", "mate-screensaver", "cinnamon-screensaver", "kscreenlocker_greet",
                             "org.kde.kscreenlocker_greet", "i3lock", "xsecurelock", "slock", "swaylock"});
    add(Role::polkitAgent, {"polkit-gnome-authentication-agent-1", "org.kde.polkit-kde-authentication-agent-1",
                            "polkit-kde-authentication-agent-1", "polkit-mate-authentication-agent-1",
                            "xfce-polkit", "lxpolkit", "lxqt-policykit-agent", "mate-polkit",
                            "cinnamon-polkit-agent"});
    return t;
  }();
  return table;
}

const QSet<QString>& linuxDesktopEntryIDs() {
  static const QSet<QString> ids = [] {
    QSet<QString> s;
    for (const Entry& e : linuxProfile()) {
      s.insert(e.desktopEntryID);
      s.insert(e.desktopEntryID + QStringLiteral(".desktop"));
    }
    return s;
  }();
  return ids;
}

}  // namespace TransientSystemUI
