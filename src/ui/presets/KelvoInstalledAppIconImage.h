#pragma once
// The icon the catalogue captured for an installed application, scaled to fit
// with its aspect kept. Any model whose rows show installed apps (the app
// chooser, the running session's apps pop-over) hands it the icons through
// `InstalledAppIcons`. `hasIcon` tells the view to draw a placeholder instead.
// With a `cornerRadius` the drawing is cut to the item's rounded rectangle.
#include "ui/presets/InstalledAppIcons.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class KelvoInstalledAppIconImage : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  // A QObject that is also `InstalledAppIcons`; anything else shows no icon.
  Q_PROPERTY(QObject* iconSource READ iconSource WRITE setIconSource NOTIFY sourceChanged)
  Q_PROPERTY(QString bundleID READ bundleID WRITE setBundleID NOTIFY sourceChanged)
  Q_PROPERTY(bool hasIcon READ hasIcon NOTIFY sourceChanged)
  Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)

 public:
  explicit KelvoInstalledAppIconImage(QQuickItem* parent = nullptr);
  QObject* iconSource() const { return source_; }
  void setIconSource(QObject* source);
  QString bundleID() const { return bundleID_; }
  void setBundleID(const QString& id);
  bool hasIcon() const;
  qreal cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(qreal radius);
  void paint(QPainter* painter) override;

 signals:
  void sourceChanged();
  void cornerRadiusChanged();

 private:
  QIcon icon() const;

  QPointer<QObject> source_;
  InstalledAppIcons* icons_ = nullptr;  // source_ seen as icons; valid while source_ is
  QMetaObject::Connection changes_;
  QString bundleID_;
  qreal cornerRadius_ = 0;
};
