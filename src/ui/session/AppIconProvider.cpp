#include "ui/session/AppIconProvider.h"

#include "enforcement/SessionAppIconCache.h"
#include "platform/BrowserProfiles.h"

#include <QUrl>

AppIconProvider::AppIconProvider(Lookup lookup)
    : QQuickImageProvider(QQuickImageProvider::Pixmap),
      lookup_(lookup ? std::move(lookup) : Lookup([](const QString& id) { return SessionAppIconCache::icon(id); })) {}

QString AppIconProvider::key(const QString& bundleID) {
  // Everything but letters and digits is encoded, dots included.
  return QString::fromLatin1(bundleID.toUtf8().toPercentEncoding(QByteArray(), QByteArrayLiteral("-._~")));
}

std::optional<QString> AppIconProvider::bundleID(const QString& key) {
  // The engine may hand the key back with unreserved characters already decoded.
  const QByteArray raw = QByteArray::fromPercentEncoding(key.toUtf8());
  const QString id = QString::fromUtf8(raw);
  if (id.isEmpty() || id.toUtf8() != raw) return std::nullopt;
  for (const QChar c : id)
    if (c.category() == QChar::Other_Control) return std::nullopt;
  return id;
}

bool AppIconProvider::hasIcon(const QString& bundleID) { return !SessionAppIconCache::icon(bundleID).isNull(); }

QString AppIconProvider::browserSourceIfAny(const QString& browserBundleID) {
  for (const QString& desktopID : BrowserProfiles::desktopEntryIDs(browserBundleID))
    if (hasIcon(desktopID)) return source(desktopID);
  return {};
}

QPixmap AppIconProvider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) {
  QPixmap pixmap;
  if (const auto bundle = bundleID(id)) pixmap = lookup_(*bundle);
  if (!pixmap.isNull() && requestedSize.isValid())
    pixmap = pixmap.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  if (size) *size = pixmap.size();
  return pixmap;
}
