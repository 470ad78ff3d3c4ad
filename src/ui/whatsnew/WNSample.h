#pragma once
// The fixed sample apps and websites of the what's-new pictures, so the
// pictures look the same everywhere and never show the user's own data.
// QML reads them as the `WNSample` singleton; apps are maps with bundleID and name.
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

  static const QList<WNSampleApp>& allowedApps();
  static const QList<WNSampleApp>& blockedApps();
  static const QStringList& websites();
  static const QList<WNSampleApp>& pickedApps();
  static const QStringList& pickedWebsites();
  static QString presetSummary();

 private:
  static QVariantList toList(const QList<WNSampleApp>& apps);
  QVariantList allowedAppsList() const { return toList(allowedApps()); }
  QVariantList blockedAppsList() const { return toList(blockedApps()); }
  QVariantList pickedAppsList() const { return toList(pickedApps()); }
};
