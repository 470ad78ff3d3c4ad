#pragma once
// The pictures' application icon and website badge. Both only read what the
// program's caches already hold: no look-up on disk beyond the icon cache's
// own first one, never a favicon fetch.
#include <QImage>
#include <QPixmap>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class WNAppIconItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(WNAppIcon)
  Q_PROPERTY(QString bundleID READ bundleID WRITE setBundleID NOTIFY bundleIDChanged)
  Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
  Q_PROPERTY(bool hasIcon READ hasIcon NOTIFY bundleIDChanged)

 public:
  using IconLookup = std::function<QPixmap(const QString& bundleID)>;
  explicit WNAppIconItem(QQuickItem* parent = nullptr);

  QString bundleID() const { return bundleID_; }
  void setBundleID(const QString& bundleID);
  qreal size() const { return size_; }
  void setSize(qreal size);
  bool hasIcon() const { return !icon_.isNull(); }
  void paint(QPainter* painter) override;

  // The program's icon cache unless a test sets another.
  static void setIconLookup(IconLookup lookup);

 signals:
  void bundleIDChanged();
  void sizeChanged();

 private:
  QString bundleID_;
  qreal size_ = 16;
  QPixmap icon_;
};

class WNSiteBadgeItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(WNSiteBadge)
  Q_PROPERTY(QString domain READ domain WRITE setDomain NOTIFY domainChanged)
  Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
  Q_PROPERTY(QString letter READ letter NOTIFY domainChanged)
  Q_PROPERTY(bool hasImage READ hasImage NOTIFY domainChanged)

 public:
  using ImageLookup = std::function<std::optional<QImage>(const QString& domain)>;
  explicit WNSiteBadgeItem(QQuickItem* parent = nullptr);

  QString domain() const { return domain_; }
  void setDomain(const QString& domain);
  qreal size() const { return size_; }
  void setSize(qreal size);
  // The domain's first character, upper-cased; empty for an empty domain.
  QString letter() const;
  bool hasImage() const { return !image_.isNull(); }
  void paint(QPainter* painter) override;

  // The favicons already fetched in this run (exact key) unless a test sets another.
  static void setImageLookup(ImageLookup lookup);

 signals:
  void domainChanged();
  void sizeChanged();

 private:
  QString domain_;
  qreal size_ = 16;
  QImage image_;
};
