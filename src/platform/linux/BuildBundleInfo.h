#pragma once
// The information list of this build. Every value comes from the build's
// configuration (BundleInfoValues.h.in), the one place they are set.
#include "platform/BundleInfo.h"

class BuildBundleInfo : public BundleInfo {
 public:
  QVariant infoValue(const QString& key) const override;
};
