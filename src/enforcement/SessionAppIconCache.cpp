#include "enforcement/SessionAppIconCache.h"

#include "platform/linux/DesktopEntries.h"
#include "platform/linux/DesktopEntryIcon.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QThread>

namespace {

SessionAppIconCache::Platform& platformSlot() {
  static SessionAppIconCache::Platform platform = SessionAppIconCache::livePlatform();
  return platform;
}

// A null pixmap is a remembered miss.
QHash<QString, QPixmap>& iconTable() {
  static QHash<QString, QPixmap> table;
  return table;
}

QHash<QString, std::optional<QUrl>>& urlTable() {
  static QHash<QString, std::optional<QUrl>> table;
  return table;
}

void assertGuiThread() {
  Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
}

// Exactly 40 x 40 device-independent pixels: an icon that only comes smaller is
// scaled up, one of another shape is centred.
QPixmap renderAtIconSize(const QIcon& icon) {
  const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  const QSize logical(SessionAppIconCache::kIconSize, SessionAppIconCache::kIconSize);
  const QPixmap source = icon.pixmap(logical, dpr);
  if (source.isNull()) return {};
  if (source.deviceIndependentSize() == QSizeF(logical)) return source;

  QPixmap canvas(logical * dpr);
  canvas.setDevicePixelRatio(dpr);
  canvas.fill(Qt::transparent);
  const QSizeF fitted = source.deviceIndependentSize().scaled(QSizeF(logical), Qt::KeepAspectRatio);
  const QRectF target(QPointF((logical.width() - fitted.width()) / 2, (logical.height() - fitted.height()) / 2), fitted);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(target, source, QRectF(source.rect()));
  return canvas;
}

}  // namespace

SessionAppIconCache::Platform SessionAppIconCache::livePlatform() {
  Platform p;
  p.applicationURL = [](const QString& bundleID) -> std::optional<QUrl> {
    const auto found = DesktopEntries::find(DesktopEntries::applicationDirectories(), bundleID,
                                            DesktopEntry::userLocaleCandidates());
    if (!found || found->entry.hidden() || !found->entry.isApplication()) return std::nullopt;
    return QUrl::fromLocalFile(found->path);
  };
  p.iconForFile = [](const QUrl& url) {
    const auto entry = DesktopEntry::read(url.toLocalFile(), DesktopEntry::userLocaleCandidates());
    return DesktopEntryIcon::make(entry ? entry->icon() : QString());
  };
  return p;
}

void SessionAppIconCache::setPlatform(Platform platform) {
  assertGuiThread();
  platformSlot() = std::move(platform);
}

std::optional<QUrl> SessionAppIconCache::applicationURL(const QString& bundleID) {
  assertGuiThread();
  auto& table = urlTable();
  if (const auto it = table.constFind(bundleID); it != table.constEnd()) return *it;
  const std::optional<QUrl> url = platformSlot().applicationURL(bundleID);
  table.insert(bundleID, url);
  return url;
}

QPixmap SessionAppIconCache::icon(const QString& bundleID) {
  assertGuiThread();
  auto& table = iconTable();
  if (const auto it = table.constFind(bundleID); it != table.constEnd()) return *it;
  QPixmap pixmap;
  if (const auto url = applicationURL(bundleID)) {
    const QIcon icon = platformSlot().iconForFile(*url);
    if (!icon.isNull()) pixmap = renderAtIconSize(icon);
  }
  table.insert(bundleID, pixmap);
  return pixmap;
}
