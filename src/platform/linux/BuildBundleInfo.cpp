#include "platform/linux/BuildBundleInfo.h"

#include "BundleInfoValues.h"

#include <QHash>

QVariant BuildBundleInfo::infoValue(const QString& key) const {
  static const QHash<QString, QVariant> values = [] {
    QHash<QString, QVariant> v;
    v.insert(versionKey, QStringLiteral(KELVO_BUNDLE_VERSION));
    v.insert(buildNumberKey, QStringLiteral(KELVO_BUNDLE_BUILD_NUMBER));
    // An unset deployment value is absent, not empty text.
    const QString token = QStringLiteral(KELVO_BUNDLE_MIXPANEL_TOKEN);
    if (!token.isEmpty()) v.insert(QStringLiteral("MixpanelToken"), token);
    return v;
  }();
  return values.value(key);
}
