#include "ui/whatsnew/WNSample.h"

#include "enforcement/SessionAppIconCache.h"
#include "ui/presets/FocusPresetForm.h"

#include <QVariantMap>
#include <algorithm>

QList<WNSampleApp> WNSample::resolved(const QList<Kind>& kinds) {
  QList<WNSampleApp> apps;
  for (const Kind& kind : kinds) {
    // The icon cache remembers each look-up, found or not, for the whole run.
    const auto installed = std::find_if(kind.desktopIDs.begin(), kind.desktopIDs.end(), [](const QString& id) {
      return SessionAppIconCache::applicationURL(id).has_value();
    });
    apps.append({installed != kind.desktopIDs.end() ? *installed : kind.desktopIDs.first(), kind.name});
  }
  return apps;
}

QList<WNSampleApp> WNSample::allowedApps() {
  static const QList<Kind> kinds{
      {{QStringLiteral("org.gnome.Notes.desktop"), QStringLiteral("org.gnome.TextEditor.desktop"),
        QStringLiteral("org.gnome.gedit.desktop"), QStringLiteral("gedit.desktop"), QStringLiteral("org.kde.kate.desktop"),
        QStringLiteral("org.xfce.mousepad.desktop"), QStringLiteral("vim.desktop")},
       QStringLiteral("Notes")},
      {{QStringLiteral("org.gnome.Calendar.desktop"), QStringLiteral("org.kde.korganizer.desktop")},
       QStringLiteral("Calendar")}};
  return resolved(kinds);
}

QList<WNSampleApp> WNSample::blockedApps() {
  static const QList<Kind> kinds{
      {{QStringLiteral("org.gnome.Fractal.desktop"), QStringLiteral("signal-desktop.desktop"),
        QStringLiteral("org.telegram.desktop.desktop"), QStringLiteral("org.gnome.Polari.desktop")},
       QStringLiteral("Messages")},
      {{QStringLiteral("org.gnome.Evolution.desktop"), QStringLiteral("thunderbird.desktop"),
        QStringLiteral("org.mozilla.Thunderbird.desktop"), QStringLiteral("org.gnome.Geary.desktop"),
        QStringLiteral("org.kde.kmail2.desktop")},
       QStringLiteral("Mail")},
      {{QStringLiteral("org.gnome.Music.desktop"), QStringLiteral("org.gnome.Rhythmbox3.desktop"),
        QStringLiteral("rhythmbox.desktop"), QStringLiteral("org.kde.elisa.desktop")},
       QStringLiteral("Music")},
      {{QStringLiteral("org.gnome.Totem.desktop"), QStringLiteral("vlc.desktop"), QStringLiteral("mpv.desktop"),
        QStringLiteral("org.kde.dragonplayer.desktop")},
       QStringLiteral("TV")}};
  return resolved(kinds);
}

const QStringList& WNSample::websites() {
  static const QStringList sites{QStringLiteral("youtube.com"), QStringLiteral("reddit.com"), QStringLiteral("x.com")};
  return sites;
}

QList<WNSampleApp> WNSample::pickedApps() { return blockedApps().mid(0, 2); }

const QStringList& WNSample::pickedWebsites() {
  static const QStringList sites = websites().mid(0, 2);
  return sites;
}

QString WNSample::presetSummary() {
  return FocusPresetForm::summary(int(blockedApps().size()), int(websites().size()), 0);
}

QVariantList WNSample::toList(const QList<WNSampleApp>& apps) {
  QVariantList list;
  for (const auto& app : apps)
    list << QVariantMap{{QStringLiteral("bundleID"), app.bundleID}, {QStringLiteral("name"), app.name}};
  return list;
}
