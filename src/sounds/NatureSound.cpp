/*
 * Holds the fixed table of sounds and answers lookups in it, works out where a sound is downloaded
 * from, and builds the error values with their diagnostic text. An address is made in two steps:
 * baseURL settles on a host and remoteURL appends the remote path that row derived from the
 * sound's base name. The table is built on first use and never changes, so the references and
 * pointers handed out stay good for the rest of the run.
 */
#include "sounds/NatureSound.h"

#include "platform/BundleInfo.h"

namespace {

// One base name gives both the cache file name and the remote path: calm_day_river becomes
// calm_day_river.m4a in the cache and audio/calm_day_river.m4a on the host.
NatureSound row(const char* id, const char* title, const char* base) {
  const QString b = QString::fromLatin1(base);
  return {QString::fromLatin1(id), QString::fromLatin1(title), b, QStringLiteral("m4a"),
          QStringLiteral("audio/") + b + QStringLiteral(".m4a")};
}

}  // namespace

const QList<NatureSound>& NatureSoundCatalog::all() {
  // The manager stores these ids in the user defaults. Changing one makes a stored selection or
  // enabled entry unknown, and it is dropped the next time the settings are read.
  static const QList<NatureSound> sounds{
      row("night-forest-river-1", "Night Forest River", "night_forest_river_01"),
      row("night-forest-river-2", "Deep Night Forest", "night_forest_river_02"),
      row("forest-rain-roof-1", "Forest Rain Roof", "forest_rain_roof_01"),
      row("forest-rain-roof-2", "Dense Forest Rain", "forest_rain_roof_02"),
      row("forest-rain-roof-3", "Soft Forest Rain", "forest_rain_roof_03"),
      row("day-forest-river-birds", "Day Forest River", "day_forest_river_birds"),
      row("forest-waterfall-birds", "Forest Waterfall", "forest_waterfall_birds"),
      row("forest-waterfall-deep", "Deep Waterfall", "forest_waterfall_deep"),
      row("calm-river-potholes", "Calm River", "calm_river_potholes"),
      row("calm-day-river", "Bright River", "calm_day_river"),
      row("calm-evening-river", "Evening River", "calm_evening_river"),
      row("coastal-wind-waves", "Coastal Wind", "coastal_wind_waves"),
      row("lakeside-wind-1", "Lakeside Wind", "lakeside_wind_01"),
      row("lakeside-wind-2", "Wide Lakeside Wind", "lakeside_wind_02"),
  };
  return sounds;
}

const NatureSound* NatureSoundCatalog::find(const QString& id) {
  for (const NatureSound& s : all())
    if (s.id == id) return &s;
  return nullptr;
}

QStringList NatureSoundCatalog::ids() {
  QStringList out;
  for (const NatureSound& s : all()) out << s.id;
  return out;
}

// Where the files are hosted when the information list has no usable address.
QUrl NatureSoundCatalog::builtInBaseURL() { return QUrl(QStringLiteral("https://assets.kelvo.app/")); }

QUrl NatureSoundCatalog::baseURL() {
  return baseURL(BundleInfo::main().infoValue(BundleInfo::natureSoundsBaseURLKey));
}

QUrl NatureSoundCatalog::baseURL(const QVariant& infoValue) {
  // Nothing is converted: a value of another type, or an invalid one, goes straight to the
  // default.
  if (infoValue.typeId() == QMetaType::QString) {
    const QString text = infoValue.toString().trimmed();
    if (!text.isEmpty() && !text.contains(QStringLiteral("$("))) {
      // Strict parsing makes a malformed address invalid where tolerant parsing would repair it,
      // so a damaged value falls back too.
      const QUrl url(text, QUrl::StrictMode);
      // Files are only ever fetched over TLS.
      if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()) return url;
    }
  }
  return builtInBaseURL();
}

QUrl NatureSoundCatalog::remoteURL(const NatureSound& sound) { return remoteURL(sound, baseURL()); }

QUrl NatureSoundCatalog::remoteURL(const NatureSound& sound, const QUrl& base) {
  QString path = base.path(QUrl::FullyDecoded);
  // Adds a slash only where one is lacking: base paths /v1 and /v1/ both give
  // /v1/audio/calm_day_river.m4a, and an empty one gives /audio/calm_day_river.m4a.
  for (const QString& part : sound.remotePath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    path += part;
  }
  QUrl url = base;
  // The path was read decoded, so it is set decoded as well; otherwise a percent sign in the base
  // path would be read as the start of an escape.
  url.setPath(path, QUrl::DecodedMode);
  return url;
}

NatureSoundError NatureSoundError::cachedAssetMissing(const QString& fileName) {
  return {Kind::cachedAssetMissing, QStringLiteral("Missing cached nature sound: ") + fileName};
}
NatureSoundError NatureSoundError::downloadFailed(const QString& title, int statusCode) {
  return {Kind::downloadFailed, QStringLiteral("Failed to download %1: HTTP %2").arg(title).arg(statusCode)};
}
NatureSoundError NatureSoundError::downloadedAssetTooSmall(const QString& fileName) {
  return {Kind::downloadedAssetTooSmall, QStringLiteral("Downloaded nature sound is too small: ") + fileName};
}
NatureSoundError NatureSoundError::emptyAsset(const QString& fileName) {
  return {Kind::emptyAsset, QStringLiteral("Nature sound is empty: ") + fileName};
}
NatureSoundError NatureSoundError::invalidDownloadResponse(const QString& title) {
  return {Kind::invalidDownloadResponse, QStringLiteral("Nature sound download returned an invalid response: ") + title};
}
NatureSoundError NatureSoundError::invalidMIMEType(const QString& title, const std::optional<QString>& contentType) {
  return {Kind::invalidMIMEType, QStringLiteral("Nature sound download returned ") +
                                     contentType.value_or(QStringLiteral("an unknown content type")) +
                                     QStringLiteral(": ") + title};
}
NatureSoundError NatureSoundError::unreadableAsset(const QString& fileName) {
  return {Kind::unreadableAsset, QStringLiteral("Nature sound is not readable audio: ") + fileName};
}
NatureSoundError NatureSoundError::downloadTooLarge(const QString& title) {
  return {Kind::downloadTooLarge, QStringLiteral("Nature sound download is too large: ") + title};
}
NatureSoundError NatureSoundError::downloadTimedOut(const QString& title) {
  return {Kind::downloadTimedOut, QStringLiteral("Nature sound download timed out: ") + title};
}
NatureSoundError NatureSoundError::system(const QString& message) { return {Kind::system, message}; }
