#pragma once
// Every control of the home screen that can hold keyboard focus. Four targets
// carry a payload (a preset's identifier, a bundle identifier, a domain); two
// targets are equal only when kind and payload match exactly. QML carries a
// target as its key string (`key()`), which is unique per value.
#include <QHash>
#include <QString>
#include <QUuid>
#include <optional>

class KelvoFocusKeyboardTarget {
 public:
  enum class Kind {
    SidebarHome, SidebarSchedule, SidebarAnalytics, SidebarAI, SidebarShareFeedback, SidebarSettings,
    CreateEmptyPreset, CreatePresetHeader, SavedPresetCreate, ResetPresetStorage,
    PresetUse, PresetDelete, PresetName, EditPreset, AddBlockedApp, AddWebsite,
    RemoveBlockedApp, RemoveWebsite, CancelNewPreset, CancelPresetChanges, SavePreset,
    DurationMenu, StartFocus, ViewSchedule, ActivePauseResume, ActiveEndSession,
    ActiveAppScope, ActiveWebsiteScope,
  };
  static constexpr int kindCount = 28;

  // Plain targets; payload kinds go through the named makers below.
  KelvoFocusKeyboardTarget(Kind kind);  // NOLINT: a plain kind reads naturally as a target
  static KelvoFocusKeyboardTarget presetUse(const QUuid& id) { return {Kind::PresetUse, id.toString(QUuid::WithoutBraces)}; }
  static KelvoFocusKeyboardTarget presetDelete(const QUuid& id) { return {Kind::PresetDelete, id.toString(QUuid::WithoutBraces)}; }
  static KelvoFocusKeyboardTarget removeBlockedApp(const QString& bundleID) { return {Kind::RemoveBlockedApp, bundleID}; }
  static KelvoFocusKeyboardTarget removeWebsite(const QString& domain) { return {Kind::RemoveWebsite, domain}; }

  Kind kind() const { return kind_; }
  QString payload() const { return payload_; }
  static bool carriesPayload(Kind kind);

  // "removeBlockedApp:com.example.App"; plain kinds are their name alone.
  QString key() const;
  static std::optional<KelvoFocusKeyboardTarget> fromKey(const QString& key);
  static QString kindName(Kind kind);

  friend bool operator==(const KelvoFocusKeyboardTarget& a, const KelvoFocusKeyboardTarget& b) {
    return a.kind_ == b.kind_ && a.payload_ == b.payload_;
  }
  friend bool operator!=(const KelvoFocusKeyboardTarget& a, const KelvoFocusKeyboardTarget& b) { return !(a == b); }
  friend size_t qHash(const KelvoFocusKeyboardTarget& t, size_t seed = 0) {
    return qHashMulti(seed, int(t.kind_), t.payload_);
  }

 private:
  KelvoFocusKeyboardTarget(Kind kind, QString payload) : kind_(kind), payload_(std::move(payload)) {}
  Kind kind_;
  QString payload_;
};
