#pragma once
// The connected browser profiles and the domains visited in them recently:
// connects and disconnects profiles, keeps the last read of each, merges them
// into one list (one entry per domain, newest visit first), keeps a status line
// per profile and reads every connected profile again every 15 minutes.
// Main thread only; everything lives in memory and is forgotten at quit.
#include "suggestions/BrowserHistoryIndex.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>

class Clock;
class TimerHandle;

struct BrowserHistorySourceStatus {
  bool isUsingCache = false;
  QString message;
  friend bool operator==(const BrowserHistorySourceStatus&, const BrowserHistorySourceStatus&) = default;
};

struct BrowserHistoryConnectResult {
  enum class Kind { failed, connected, alreadyConnected, alreadyConnecting };
  Kind kind = Kind::failed;
  std::optional<BrowserHistoryReadError> error;  // failed only
  friend bool operator==(const BrowserHistoryConnectResult&, const BrowserHistoryConnectResult&) = default;
};

class BrowserHistorySuggestionStore : public QObject {
  Q_OBJECT
 public:
  static constexpr double kRefreshInterval = 900;

  BrowserHistorySuggestionStore(BrowserHistoryIndexing& index, Clock& clock, QObject* parent = nullptr);
  ~BrowserHistorySuggestionStore() override;
  static BrowserHistorySuggestionStore& shared();

  const QList<BrowserHistoryProfile>& connectedProfiles() const { return connectedProfiles_; }
  const QList<BrowserHistorySuggestion>& suggestions() const { return suggestions_; }
  const QHash<QString, BrowserHistorySourceStatus>& sourceStatuses() const { return sourceStatuses_; }
  const QSet<QString>& connectingProfileIDs() const { return connectingProfileIDs_; }

  bool isConnected(const BrowserHistoryProfile& profile) const;
  // The result arrives later on the main thread; the returned function
  // cancels the connect as a caller giving up would.
  std::function<void()> connect(const BrowserHistoryProfile& profile,
                                std::function<void(BrowserHistoryConnectResult)> done);
  void disconnect(const BrowserHistoryProfile& profile);

  QSet<QString> browserDomains() const;
  std::optional<BrowserHistorySuggestion> suggestion(const QString& domain) const;
  QString sourceLabel(const BrowserHistorySuggestion& suggestion) const;
  static QString plainSourceLabel(const BrowserHistorySuggestion& suggestion);

  bool isRefreshLoopRunning() const { return loopRunning_; }

 signals:
  void connectedProfilesChanged();
  void suggestionsChanged();
  void sourceStatusesChanged();
  void connectingProfileIDsChanged();

 private:
  struct Pass;
  static bool sameProfile(const BrowserHistoryProfile& a, const BrowserHistoryProfile& b);
  quint64 raiseGeneration(const QString& key);
  void setStatus(const QString& key, BrowserHistorySourceStatus status);
  void applyRead(const BrowserHistoryProfile& profile, const BrowserHistoryRefresh& refresh);
  void finishConnect(const BrowserHistoryProfile& profile, quint64 generation, bool callerCancelled,
                     const BrowserHistoryRefresh& refresh, const std::function<void(BrowserHistoryConnectResult)>& done);
  void rebuildSuggestions();
  void startRefreshLoopIfNeeded();
  void scheduleNextPass();
  void stopRefreshLoop();
  void refreshNext(const std::shared_ptr<Pass>& pass);
  void applyRefresh(const std::shared_ptr<Pass>& pass, const BrowserHistoryProfile& profile, quint64 generation,
                    const BrowserHistoryRefresh& refresh);

  BrowserHistoryIndexing& index_;
  Clock& clock_;
  QList<BrowserHistoryProfile> connectedProfiles_;
  QList<BrowserHistorySuggestion> suggestions_;
  QHash<QString, BrowserHistorySourceStatus> sourceStatuses_;
  QSet<QString> connectingProfileIDs_;
  QHash<QString, BrowserHistorySnapshot> snapshots_;
  QSet<QString> cachedProfileIDs_;
  QHash<QString, quint64> sourceGenerations_;
  QHash<QString, BrowserHistoryProfile> profilesBeingConnected_;
  bool loopRunning_ = false;
  std::unique_ptr<TimerHandle> loopTimer_;
  std::shared_ptr<Pass> pass_;
};
