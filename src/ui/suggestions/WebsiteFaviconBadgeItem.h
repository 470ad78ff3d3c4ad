#pragma once
// A small square picture of a website: its favicon once the shared cache has
// it, else the site's initial. A badge made again for a known site shows the
// icon in its first frame. The load it starts goes on when the badge goes away;
// only the result is no longer taken.
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class WebsiteFaviconImageCache;

class WebsiteFaviconBadgeItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString domain READ domain WRITE setDomain NOTIFY domainChanged)
  Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
  Q_PROPERTY(QString lookupKey READ lookupKey NOTIFY domainChanged)
  Q_PROPERTY(QString initial READ initial NOTIFY domainChanged)
  Q_PROPERTY(bool hasImage READ hasImage NOTIFY hasImageChanged)
  // False for a site known only from the user's browser history: asking that
  // site for its icon would tell it the user has visited it. Such a badge shows
  // an icon only when one is already cached, else its initial.
  Q_PROPERTY(bool fetchesIcon READ fetchesIcon WRITE setFetchesIcon NOTIFY fetchesIconChanged)

 public:
  explicit WebsiteFaviconBadgeItem(QQuickItem* parent = nullptr);

  QString domain() const { return domain_; }
  void setDomain(const QString& domain);
  qreal size() const { return size_; }
  void setSize(qreal size);
  QString lookupKey() const { return key_; }
  QString initial() const;
  bool hasImage() const { return !image_.isNull(); }
  bool fetchesIcon() const { return fetchesIcon_; }
  void setFetchesIcon(bool fetches);

  void paint(QPainter* painter) override;

  // The cache badges use; the shared one unless a test set another.
  static void setImageCache(WebsiteFaviconImageCache* cache);

 signals:
  void domainChanged();
  void sizeChanged();
  void hasImageChanged();
  void fetchesIconChanged();

 protected:
  void componentComplete() override;

 private:
  static WebsiteFaviconImageCache& cache();
  void load();

  QString domain_;
  QString key_;
  qreal size_ = 16;
  QImage image_;
  quint64 loadGeneration_ = 0;
  bool fetchesIcon_ = true;
};
