#pragma once
// A candidate's icon in the apps pop-over's picker: the catalogue's own image,
// fitted without distortion. `hasIcon` tells the view to draw the session's
// application icon instead.
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class SessionAppsPopoverModel;

class SessionAppsCatalogIcon : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(SessionAppsPopoverModel* appsPopover READ popover WRITE setPopover NOTIFY sourceChanged)
  Q_PROPERTY(QString bundleID READ bundleID WRITE setBundleID NOTIFY sourceChanged)
  Q_PROPERTY(bool hasIcon READ hasIcon NOTIFY sourceChanged)

 public:
  explicit SessionAppsCatalogIcon(QQuickItem* parent = nullptr);
  SessionAppsPopoverModel* popover() const { return popover_; }
  void setPopover(SessionAppsPopoverModel* popover);
  QString bundleID() const { return bundleID_; }
  void setBundleID(const QString& id);
  bool hasIcon() const;
  void paint(QPainter* painter) override;

 signals:
  void sourceChanged();

 private:
  QPointer<SessionAppsPopoverModel> popover_;
  QString bundleID_;
};
