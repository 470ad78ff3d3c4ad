#pragma once
// The fixed sample apps and websites of the what's-new pictures, so the
// pictures look the same everywhere and never show the user's own data.
// QML reads them as the `WNSample` singleton; apps are maps with bundleID and name.
// A sample app names desktop ids of the usual Linux apps of its kind; its
// bundleID is the first of them installed here, so its chip shows that app's
// icon, or the first one (the missing-app tile) when none is.
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

struct WNSampleApp {
  QString bundleID;
  QString name;
  friend bool operator==(const WNSampleApp&, const WNSampleApp&) = default;
};

class WNSample : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QVariantList allowedApps READ allowedAppsList CONSTANT)
  Q_PROPERTY(QVariantList blockedApps READ blockedAppsList CONSTANT)
  Q_PROPERTY(QStringList websites READ websites CONSTANT)
  Q_PROPERTY(QVariantList pickedApps READ pickedAppsList CONSTANT)
  Q_PROPERTY(QStringList pickedWebsites READ pickedWebsites CONSTANT)
  // The summary line the preset form writes for the sample preset.
  Q_PROPERTY(QString presetSummary READ presetSummary CONSTANT)

 public:
  using QObject::QObject;
  static WNSample* create(QQmlEngine*, QJSEngine*) { return new WNSample; }

  static QList<WNSampleApp> allowedApps();
  static QList<WNSampleApp> blockedApps();
  static const QStringList& websites();
  static QList<WNSampleApp> pickedApps();
  static const QStringList& pickedWebsites();
  static QString presetSummary();

 private:
  static QVariantList toList(const QList<WNSampleApp>& apps);
  struct Kind {
    QStringList desktopIDs;  // in order of preference
    QString name;
  };
  static QList<WNSampleApp> resolved(const QList<Kind>& kinds);
  QVariantList allowedAppsList() const { return toList(allowedApps()); }
  QVariantList blockedAppsList() const { return toList(blockedApps()); }
  QVariantList pickedAppsList() const { return toList(pickedApps()); }
};
