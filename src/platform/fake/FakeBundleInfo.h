/*
 * Serves information values from an editable map preset with a version and build number; absent
 * keys give an invalid QVariant.
 */
#pragma once
// An information list as plain data.
#include "platform/BundleInfo.h"

#include <QVariantMap>

class FakeBundleInfo : public BundleInfo {
 public:
  QVariantMap values{{versionKey, QStringLiteral("1.4.2")}, {buildNumberKey, QStringLiteral("87")}};

  QVariant infoValue(const QString& key) const override { return values.value(key); }
};
