#pragma once
// The icon the catalogue captured for an application of the app chooser,
// scaled to fit with its aspect kept. `hasIcon` tells the view to draw the
// placeholder tile instead.
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class KelvoAddAppsModel;

class KelvoInstalledAppIconImage : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(KelvoAddAppsModel* picker READ picker WRITE setPicker NOTIFY sourceChanged)
  Q_PROPERTY(QString bundleID READ bundleID WRITE setBundleID NOTIFY sourceChanged)
  Q_PROPERTY(bool hasIcon READ hasIcon NOTIFY sourceChanged)

 public:
  explicit KelvoInstalledAppIconImage(QQuickItem* parent = nullptr);
  KelvoAddAppsModel* picker() const { return picker_; }
  void setPicker(KelvoAddAppsModel* picker);
  QString bundleID() const { return bundleID_; }
  void setBundleID(const QString& id);
  bool hasIcon() const;
  void paint(QPainter* painter) override;

 signals:
  void sourceChanged();

 private:
  QPointer<KelvoAddAppsModel> picker_;
  QString bundleID_;
};
