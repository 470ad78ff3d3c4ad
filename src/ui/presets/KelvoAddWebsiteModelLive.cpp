// The website dialog over the program's own stores.
#include "platform/Clock.h"
#include "session/FocusSessionManager.h"
#include "session/SessionStore.h"
#include "suggestions/BrowserHistorySuggestionStore.h"
#include "ui/presets/KelvoAddWebsiteModel.h"
#include "ui/suggestions/BrowserHistoryConnectionSheetModel.h"

// Starts with empty sources because live() needs this object as the context of its connections.
// The body then fills them in, and each store change reaches the view through refresh().
KelvoAddWebsiteModel::KelvoAddWebsiteModel(QObject* parent)
    : KelvoAddWebsiteModel(Sources{}, Clock::shared(), parent) {
  sources_ = live(this, [this] { refresh(); });
}

// The connections end when `context` is destroyed. The returned functions hold references to the
// shared stores, so they must not be called after those stores are gone.
KelvoAddWebsiteModel::Sources KelvoAddWebsiteModel::live(QObject* context, const std::function<void()>& onChange) {
  SessionStore& presets = SessionStore::shared();
  BrowserHistorySuggestionStore& history = BrowserHistorySuggestionStore::shared();
  QObject::connect(&presets, &SessionStore::sessionsChanged, context, onChange);
  QObject::connect(&history, &BrowserHistorySuggestionStore::suggestionsChanged, context, onChange);
  QObject::connect(&history, &BrowserHistorySuggestionStore::connectedProfilesChanged, context, onChange);
  QObject::connect(&history, &BrowserHistorySuggestionStore::sourceStatusesChanged, context, onChange);
  Sources sources;
  // Read anew on each call. The set merges the domains of all presets with those blocked now, so
  // one found in both appears once.
  sources.historyDomains = [&presets] {
    QSet<QString> domains;
    for (const FocusSessionPreset& preset : presets.sessions())
      for (const QString& domain : preset.blockedDomains) domains.insert(domain);
    for (const QString& domain : FocusSessionManager::shared().getBlockedDomains()) domains.insert(domain);
    return domains;
  };
  sources.browserDomains = [&history] { return history.browserDomains(); };
  // A domain the history store has no suggestion for gets no label, and its row shows none.
  sources.sourceLabel = [&history](const QString& domain) -> std::optional<QString> {
    if (const auto suggestion = history.suggestion(domain)) return history.sourceLabel(*suggestion);
    return std::nullopt;
  };
  sources.connectedProfileCount = [&history] { return int(history.connectedProfiles().size()); };
  sources.makeConnectionSheet = [](QObject* parent) -> QObject* { return BrowserHistoryConnectionSheetModel::live(parent); };
  return sources;
}
