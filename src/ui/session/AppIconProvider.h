#pragma once
// Application icons for QML, as "image://appicon/<key>". A key is the bundle
// identifier percent-encoded in full, so it reads as one opaque name: never a
// path or an address, and a malformed key is simply no icon.
#include <QPixmap>
#include <QQuickImageProvider>
#include <functional>

class AppIconProvider : public QQuickImageProvider {
 public:
  using Lookup = std::function<QPixmap(const QString& bundleID)>;
  static constexpr char kName[] = "appicon";

  // Defaults to the session's icon cache.
  explicit AppIconProvider(Lookup lookup = {});

  static QString key(const QString& bundleID);
  // The bundle identifier, or nothing when the key is not one this provider made.
  static std::optional<QString> bundleID(const QString& key);
  static QString source(const QString& bundleID) {
    return QStringLiteral("image://") + QLatin1String(kName) + QLatin1Char('/') + key(bundleID);
  }

  // Whether the session's icon cache has an icon for the application.
  static bool hasIcon(const QString& bundleID);
  // `source`, or empty for an application without an icon: asking for that
  // one would only fail (and warn), so the view draws its placeholder instead.
  static QString sourceIfAny(const QString& bundleID) { return hasIcon(bundleID) ? source(bundleID) : QString(); }
  // A browser of the browser tables by its table identifier: the icon of the
  // first of its desktop entries that is installed, or empty.
  static QString browserSourceIfAny(const QString& browserBundleID);

  QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;

 private:
  Lookup lookup_;
};
