#pragma once
// An application's icon as the statistics model found it for the current
// rendering, drawn fitted (aspect kept) and centred. Nothing is drawn when the
// model has none for the id.
#include <QPixmap>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "ui/stats/KelvoAnalyticsViewModel.h"

class AppIconImage : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(KelvoAnalyticsViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
  Q_PROPERTY(QString bundleID READ bundleID WRITE setBundleID NOTIFY bundleIDChanged)
  Q_PROPERTY(bool hasIcon READ hasIcon NOTIFY hasIconChanged)

 public:
  explicit AppIconImage(QQuickItem* parent = nullptr);
  KelvoAnalyticsViewModel* viewModel() const;
  void setViewModel(KelvoAnalyticsViewModel* model);
  QString bundleID() const { return bundleID_; }
  void setBundleID(const QString& id);
  bool hasIcon() const { return !pixmap_.isNull(); }
  void paint(QPainter* painter) override;

 signals:
  void viewModelChanged();
  void bundleIDChanged();
  void hasIconChanged();

 private:
  void reload();

  QPointer<KelvoAnalyticsViewModel> model_;
  QMetaObject::Connection modelConnection_;
  QString bundleID_;
  QPixmap pixmap_;
};
