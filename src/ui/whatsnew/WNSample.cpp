#include "ui/whatsnew/WNSample.h"

#include "ui/presets/FocusPresetForm.h"

#include <QVariantMap>

const QList<WNSampleApp>& WNSample::allowedApps() {
  static const QList<WNSampleApp> apps{{QStringLiteral("com.apple.Notes"), QStringLiteral("Notes")},
                                       {QStringLiteral("com.apple.iCal"), QStringLiteral("Calendar")}};
  return apps;
}

const QList<WNSampleApp>& WNSample::blockedApps() {
  static const QList<WNSampleApp> apps{{QStringLiteral("com.apple.MobileSMS"), QStringLiteral("Messages")},
                                       {QStringLiteral("com.apple.mail"), QStringLiteral("Mail")},
                                       {QStringLiteral("com.apple.Music"), QStringLiteral("Music")},
                                       {QStringLiteral("com.apple.TV"), QStringLiteral("TV")}};
  return apps;
}

const QStringList& WNSample::websites() {
  static const QStringList sites{QStringLiteral("youtube.com"), QStringLiteral("reddit.com"), QStringLiteral("x.com")};
  return sites;
}

const QList<WNSampleApp>& WNSample::pickedApps() {
  static const QList<WNSampleApp> apps = blockedApps().mid(0, 2);
  return apps;
}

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
