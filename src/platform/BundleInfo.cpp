#include "platform/BundleInfo.h"

#include "platform/linux/BuildBundleInfo.h"

namespace {
std::shared_ptr<BundleInfo>& mainSlot() {
  static std::shared_ptr<BundleInfo> slot;
  return slot;
}

QString textOrQuestionMark(const QVariant& value) {
  return value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral("?");
}
}  // namespace

QString BundleInfo::appVersion() const { return textOrQuestionMark(infoValue(versionKey)); }

QString BundleInfo::buildNumber() const { return textOrQuestionMark(infoValue(buildNumberKey)); }

BundleInfo& BundleInfo::main() {
  auto& slot = mainSlot();
  if (!slot) slot = std::make_shared<BuildBundleInfo>();
  return *slot;
}

void BundleInfo::setMain(std::shared_ptr<BundleInfo> info) { mainSlot() = std::move(info); }
