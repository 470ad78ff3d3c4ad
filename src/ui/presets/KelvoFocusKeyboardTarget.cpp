#include "ui/presets/KelvoFocusKeyboardTarget.h"

#include <array>

namespace {
constexpr std::array<const char*, KelvoFocusKeyboardTarget::kindCount> kindNames = {
    "sidebarHome", "sidebarSchedule", "sidebarAnalytics", "sidebarAI", "sidebarShareFeedback", "sidebarSettings",
    "createEmptyPreset", "createPresetHeader", "savedPresetCreate", "resetPresetStorage",
    "presetUse", "presetDelete", "presetName", "editPreset", "addBlockedApp", "addWebsite",
    "removeBlockedApp", "removeWebsite", "cancelNewPreset", "cancelPresetChanges", "savePreset",
    "durationMenu", "startFocus", "viewSchedule", "activePauseResume", "activeEndSession",
    "activeAppScope", "activeWebsiteScope",
};
}  // namespace

KelvoFocusKeyboardTarget::KelvoFocusKeyboardTarget(Kind kind) : kind_(kind) {
  // A payload kind made without its payload carries an empty one, never another value.
}

bool KelvoFocusKeyboardTarget::carriesPayload(Kind kind) {
  return kind == Kind::PresetUse || kind == Kind::PresetDelete || kind == Kind::RemoveBlockedApp ||
         kind == Kind::RemoveWebsite;
}

QString KelvoFocusKeyboardTarget::kindName(Kind kind) { return QString::fromLatin1(kindNames[size_t(kind)]); }

QString KelvoFocusKeyboardTarget::key() const {
  return carriesPayload(kind_) ? kindName(kind_) + QLatin1Char(':') + payload_ : kindName(kind_);
}

std::optional<KelvoFocusKeyboardTarget> KelvoFocusKeyboardTarget::fromKey(const QString& key) {
  const qsizetype colon = key.indexOf(QLatin1Char(':'));
  const QString name = colon < 0 ? key : key.left(colon);
  for (int i = 0; i < kindCount; ++i) {
    const auto kind = Kind(i);
    if (name != QLatin1String(kindNames[size_t(i)])) continue;
    if (carriesPayload(kind) != (colon >= 0)) return std::nullopt;
    if (!carriesPayload(kind)) return KelvoFocusKeyboardTarget(kind);
    const QString payload = key.mid(colon + 1);
    if ((kind == Kind::PresetUse || kind == Kind::PresetDelete) && QUuid::fromString(payload).isNull())
      return std::nullopt;
    return KelvoFocusKeyboardTarget(kind, payload);
  }
  return std::nullopt;
}
