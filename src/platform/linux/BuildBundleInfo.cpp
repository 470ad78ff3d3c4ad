/*
 * Answers information-list lookups from a table of values fixed when the program is compiled.
 */
#include "platform/linux/BuildBundleInfo.h"

#include "BundleInfoValues.h"

#include <QHash>

QVariant BuildBundleInfo::infoValue(const QString& key) const {
  // Filled once, on the first call, which C++ makes safe across threads; later calls only look up.
  static const QHash<QString, QVariant> values = [] {
    QHash<QString, QVariant> v;
    v.insert(nameKey, QStringLiteral("Kelvo"));
    v.insert(displayNameKey, QStringLiteral("Kelvo"));
    v.insert(versionKey, QStringLiteral(KELVO_BUNDLE_VERSION));
    v.insert(buildNumberKey, QStringLiteral(KELVO_BUNDLE_BUILD_NUMBER));
    v.insert(supportEmailKey, QStringLiteral("support@kelvo.app"));
    // An unset deployment value is absent, not empty text.
    const auto optional = [&v](const QString& name, const QString& value) {
      // Leaving the key out makes its lookup the same as that of an unknown key.
      if (!value.isEmpty()) v.insert(name, value);
    };
    optional(natureSoundsBaseURLKey, QStringLiteral(KELVO_BUNDLE_NATURE_SOUNDS_BASE_URL));
    optional(supabaseURLKey, QStringLiteral(KELVO_BUNDLE_SUPABASE_URL));
    optional(supabasePublishableKeyKey, QStringLiteral(KELVO_BUNDLE_SUPABASE_PUBLISHABLE_KEY));
    optional(mixpanelTokenKey, QStringLiteral(KELVO_BUNDLE_MIXPANEL_TOKEN));
    return v;
  }();
  // A key that is not in the table gives an invalid QVariant.
  return values.value(key);
}
