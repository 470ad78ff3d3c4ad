// The shortcut manager wired to the program's own services.
#include "hotkeys/HotkeyManager.h"

#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "session/ScheduleStore.h"
#include "session/SessionFeedbackRouter.h"
#include "session/SessionStore.h"
#include "stats/AnalyticsManager.h"

HotkeyManager& HotkeyManager::shared() {
  static HotkeyManager manager(UserDefaults::standard(), NotificationCenter::defaultCenter(), GlobalHotKeys::shared(), [] {
    Services s;
    s.currentState = [] { return FocusSessionManager::shared().currentState(); };
    s.pauseSession = [] { FocusSessionManager::shared().pauseSession(); };
    s.resumeSession = [] { FocusSessionManager::shared().resumeSession(); };
    s.stopSession = [] { FocusSessionManager::shared().stopSession(); };
    s.presentStartError = [](const QString& message) { SessionFeedbackRouter::shared().presentStartError(message); };
    s.presets = [] {
      QList<PresetInfo> presets;
      for (const auto& preset : SessionStore::shared().sessions())
        presets.append({preset.id, preset.createdAt, preset.lastUsedAt});
      return presets;
    };
    s.rules = [] {
      QList<RuleInfo> rules;
      for (const auto& rule : ScheduleStore::shared().rules()) rules.append({rule.presetID, rule.isEnabled});
      return rules;
    };
    s.manualStartBlockReason = [](const QDateTime& at) {
      return ScheduleStore::shared().manualStartBlockReason(std::nullopt, at);
    };
    s.track = [](const AnalyticsEvent& event) { AnalyticsManager::shared().track(event); };
    s.now = [] { return Clock::shared().now(); };
    return s;
  }());
  return manager;
}
