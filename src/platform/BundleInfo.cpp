/*
 * Reads the program's information list through two virtual lookups and turns absent or non-text
 * values into fixed fallbacks, so callers get no error. The current instance sits in one slot,
 * filled on first use.
 */
#include "platform/BundleInfo.h"

#include "platform/linux/BuildBundleInfo.h"

namespace {
std::shared_ptr<BundleInfo>& mainSlot() {
  static std::shared_ptr<BundleInfo> slot;
  return slot;
}

// Compares the stored type, since QVariant would also convert a number: an integer 42 under the
// build number key reads as "?".
bool isText(const QVariant& value) { return value.typeId() == QMetaType::QString; }

QString textOrQuestionMark(const QVariant& value) {
  return isText(value) ? value.toString() : QStringLiteral("?");
}
}  // namespace

QString BundleInfo::appDisplayName() const {
  if (const QVariant v = localizedInfoValue(displayNameKey); isText(v)) return v.toString();
  if (const QVariant v = localizedInfoValue(nameKey); isText(v)) return v.toString();
  return QStringLiteral("Kelvo");
}

QString BundleInfo::appVersion() const { return textOrQuestionMark(infoValue(versionKey)); }

QString BundleInfo::buildNumber() const { return textOrQuestionMark(infoValue(buildNumberKey)); }

QUrl BundleInfo::httpsAddress(const QString& key) const {
  const QVariant value = infoValue(key);
  if (!isText(value)) return {};
  const QUrl url(value.toString().trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return {};
  return url;
}

QString BundleInfo::text(const QString& key) const {
  const QVariant value = infoValue(key);
  return isText(value) ? value.toString() : QString();
}

BundleInfo& BundleInfo::main() {
  auto& slot = mainSlot();
  if (!slot) slot = std::make_shared<BuildBundleInfo>();
  return *slot;
}

void BundleInfo::setMain(std::shared_ptr<BundleInfo> info) { mainSlot() = std::move(info); }
