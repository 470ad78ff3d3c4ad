/*
 * Holds what was last read from the connected browser profiles and publishes it as one merged list
 * through Qt signals. connect starts a read in the index, finishConnect stores a usable result as
 * a snapshot, and rebuildSuggestions folds the snapshots together; a timer then repeats the reads
 * in passes. The maps are keyed by profile id, and a generation number per id tells whether a late
 * result still counts: connect, disconnect and a lost permission raise it, and a result carrying
 * an older number is not applied.
 */
#include "suggestions/BrowserHistorySuggestionStore.h"

#include "platform/Clock.h"

#include <QDir>
#include <QPointer>
#include <algorithm>

using E = BrowserHistoryReadError;
using Kind = BrowserHistoryRefresh::Kind;

namespace {

const QString kDot = QStringLiteral(" \u00B7 ");

BrowserHistoryConnectResult failedWith(E error) { return {BrowserHistoryConnectResult::Kind::failed, error}; }
BrowserHistoryConnectResult resultOf(BrowserHistoryConnectResult::Kind kind) { return {kind, std::nullopt}; }

}  // namespace

// One refresh pass over a copy of the connected profiles, one at a time.
struct BrowserHistorySuggestionStore::Pass {
  QList<BrowserHistoryProfile> profiles;
  int next = 0;
  bool cancelled = false;
  // Cancels the read that is running; empty between reads, so a stop has nothing to cancel then.
  BrowserHistoryIndexing::CancelRefresh inFlight;
};

BrowserHistorySuggestionStore::BrowserHistorySuggestionStore(BrowserHistoryIndexing& index, Clock& clock,
                                                             QObject* parent)
    : QObject(parent), index_(index), clock_(clock) {}

BrowserHistorySuggestionStore::~BrowserHistorySuggestionStore() { stopRefreshLoop(); }

BrowserHistorySuggestionStore& BrowserHistorySuggestionStore::shared() {
  // Statics are destroyed in reverse order, so the index outlives the store, whose destructor may
  // still cancel a read.
  static BrowserHistoryIndex index;
  static BrowserHistorySuggestionStore store(index, Clock::shared());
  return store;
}

// Identity is the browser plus the folder, not id(): one folder selected twice can have two ids
// and still counts as one profile. Paths are cleaned as text, so "/a/b/../c" equals "/a/c", but
// symbolic links are not resolved.
bool BrowserHistorySuggestionStore::sameProfile(const BrowserHistoryProfile& a, const BrowserHistoryProfile& b) {
  return a.browser == b.browser &&
         QDir::cleanPath(QDir(a.profileDirectory).absolutePath()) ==
             QDir::cleanPath(QDir(b.profileDirectory).absolutePath());
}

bool BrowserHistorySuggestionStore::isConnected(const BrowserHistoryProfile& profile) const {
  return std::any_of(connectedProfiles_.cbegin(), connectedProfiles_.cend(),
                     [&](const BrowserHistoryProfile& p) { return sameProfile(p, profile); });
}

// A key without an entry goes from 0 to 1. disconnect keeps the entry, so a later connect counts
// on instead of starting at 1 again, a number that a pending read might still hold.
quint64 BrowserHistorySuggestionStore::raiseGeneration(const QString& key) {
  const quint64 next = sourceGenerations_.value(key, 0) + 1;  // wraps
  sourceGenerations_.insert(key, next);
  return next;
}

void BrowserHistorySuggestionStore::setStatus(const QString& key, BrowserHistorySourceStatus status) {
  if (auto it = sourceStatuses_.constFind(key); it != sourceStatuses_.cend() && *it == status) return;
  sourceStatuses_.insert(key, std::move(status));
  emit sourceStatusesChanged();
}

std::function<void()> BrowserHistorySuggestionStore::connect(const BrowserHistoryProfile& profile,
                                                             std::function<void(BrowserHistoryConnectResult)> done) {
  using K = BrowserHistoryConnectResult::Kind;
  // Both refusals call done before connect returns, and the function they return does nothing.
  if (isConnected(profile)) {
    done(resultOf(K::alreadyConnected));
    return [] {};
  }
  for (const BrowserHistoryProfile& running : std::as_const(profilesBeingConnected_))
    if (sameProfile(running, profile)) {
      done(resultOf(K::alreadyConnecting));
      return [] {};
    }
  const QString key = profile.id();
  const quint64 generation = raiseGeneration(key);
  profilesBeingConnected_.insert(key, profile);
  connectingProfileIDs_.insert(key);
  emit connectingProfileIDsChanged();

  auto callerCancelled = std::make_shared<bool>(false);
  // The read may finish after the store is destroyed; the pointer is then null and done is not
  // called.
  QPointer<BrowserHistorySuggestionStore> self(this);
  auto cancelRefresh = index_.refresh(profile, clock_.now(), [=](BrowserHistoryRefresh refresh) {
    if (self) self->finishConnect(profile, generation, *callerCancelled, refresh, done);
  });
  // The flag is set before the read is cancelled, so a result delivered during or after the
  // cancelling, even a good one, is reported as cancelled and not applied.
  return [callerCancelled, cancelRefresh] {
    *callerCancelled = true;
    if (cancelRefresh) cancelRefresh();
  };
}

// The result starts as cancelled and keeps that value for a caller that gave up, an outdated
// generation and a superseded read. For example, connect raises a new key to 1 and disconnect to
// 2; the read then arrives with 1 and changes nothing, but done still runs.
void BrowserHistorySuggestionStore::finishConnect(const BrowserHistoryProfile& profile, quint64 generation,
                                                  bool callerCancelled, const BrowserHistoryRefresh& refresh,
                                                  const std::function<void(BrowserHistoryConnectResult)>& done) {
  using K = BrowserHistoryConnectResult::Kind;
  const QString key = profile.id();
  const bool current = sourceGenerations_.value(key, 0) == generation;
  BrowserHistoryConnectResult result = failedWith(E::cancelled);
  if (callerCancelled || !current) {
    // overtaken: nothing of it is applied
  } else if (refresh.kind == Kind::failed) {
    setStatus(key, {false, BrowserHistoryReadErrors::errorDescription(*refresh.error)});
    result = failedWith(*refresh.error);
  } else if (isConnected(profile)) {
    result = resultOf(K::alreadyConnected);
  } else if (refresh.kind != Kind::superseded) {
    // The profile, its snapshot, the merged list and the loop are in place before
    // connectedProfilesChanged goes out, so a slot that reads the store sees them together.
    connectedProfiles_.append(profile);
    applyRead(profile, refresh);
    rebuildSuggestions();
    startRefreshLoopIfNeeded();
    emit connectedProfilesChanged();
    result = resultOf(K::connected);
  }
  // An overtaken connect leaves these entries alone: disconnect has already removed them, or they
  // belong to a newer connect of the same key.
  if (current) {
    profilesBeingConnected_.remove(key);
    if (connectingProfileIDs_.remove(key)) emit connectingProfileIDsChanged();
  }
  done(result);
}

// Takes only fresh and cached reads; callers sort out the failed and superseded ones. A cached
// read must carry an error, because its text explains in the status line why the cache was used.
void BrowserHistorySuggestionStore::applyRead(const BrowserHistoryProfile& profile,
                                              const BrowserHistoryRefresh& refresh) {
  const QString key = profile.id();
  snapshots_.insert(key, refresh.snapshot);
  if (refresh.kind == Kind::fresh) {
    cachedProfileIDs_.remove(key);
    setStatus(key, {false, refresh.snapshot.suggestions.isEmpty()
                               ? QStringLiteral("Connected") + kDot + QStringLiteral("no recent domains found")
                               : QStringLiteral("Connected")});
  } else {
    cachedProfileIDs_.insert(key);
    setStatus(key, {true, QStringLiteral("Using cached domains") + kDot +
                              BrowserHistoryReadErrors::errorDescription(*refresh.error)});
  }
}

void BrowserHistorySuggestionStore::disconnect(const BrowserHistoryProfile& profile) {
  const QString key = profile.id();
  // Raised before the signals below, so a read still under way for this key is outdated from here
  // on.
  raiseGeneration(key);
  profilesBeingConnected_.remove(key);
  if (connectingProfileIDs_.remove(key)) emit connectingProfileIDsChanged();
  const auto removed = connectedProfiles_.removeIf([&](const BrowserHistoryProfile& p) { return sameProfile(p, profile); });
  snapshots_.remove(key);
  cachedProfileIDs_.remove(key);
  if (sourceStatuses_.remove(key)) emit sourceStatusesChanged();
  rebuildSuggestions();
  index_.invalidate(key);
  if (removed) emit connectedProfilesChanged();
  // With other profiles left, a running pass goes on; its copied list may still hold this profile,
  // whose result applyRefresh then drops.
  if (connectedProfiles_.isEmpty()) stopRefreshLoop();
}

QSet<QString> BrowserHistorySuggestionStore::browserDomains() const {
  QSet<QString> out;
  for (const auto& s : suggestions_) out.insert(s.domain);
  return out;
}

std::optional<BrowserHistorySuggestion> BrowserHistorySuggestionStore::suggestion(const QString& domain) const {
  for (const auto& s : suggestions_)
    if (s.domain == domain) return s;
  return std::nullopt;
}

// Leaves out the cache state, so the tie-break in rebuildSuggestions does not change when a
// profile switches between fresh and cached data.
QString BrowserHistorySuggestionStore::plainSourceLabel(const BrowserHistorySuggestion& suggestion) {
  return BrowserHistoryBrowsers::displayName(suggestion.browser) + kDot + suggestion.profileName;
}

// A Chrome profile named "Work" gives "Chrome · Work", or "Cached · Chrome · Work" while its last
// read came from the cache.
QString BrowserHistorySuggestionStore::sourceLabel(const BrowserHistorySuggestion& suggestion) const {
  const QString label = plainSourceLabel(suggestion);
  return cachedProfileIDs_.contains(suggestion.profileID) ? QStringLiteral("Cached") + kDot + label : label;
}

// Keeps one entry per domain: the latest visit wins, and at equal times the source label that
// sorts first. The hash yields snapshots in no fixed order, so the label rule keeps the winner
// from depending on it when labels differ.
void BrowserHistorySuggestionStore::rebuildSuggestions() {
  QHash<QString, BrowserHistorySuggestion> kept;
  for (const BrowserHistorySnapshot& snapshot : std::as_const(snapshots_)) {
    for (const BrowserHistorySuggestion& s : snapshot.suggestions) {
      auto it = kept.find(s.domain);
      if (it == kept.end()) {
        kept.insert(s.domain, s);
      } else if (s.lastVisitedAt > it->lastVisitedAt ||
                 (s.lastVisitedAt == it->lastVisitedAt &&
                  localizedStandardCompare(plainSourceLabel(*it), plainSourceLabel(s)) > 0)) {
        *it = s;
      }
    }
  }
  QList<BrowserHistorySuggestion> merged = kept.values();
  // Domains are unique by now, so time and then domain give one definite order, which the
  // comparison with the old list relies on to suppress needless signals.
  std::sort(merged.begin(), merged.end(), [](const BrowserHistorySuggestion& a, const BrowserHistorySuggestion& b) {
    if (a.lastVisitedAt != b.lastVisitedAt) return a.lastVisitedAt > b.lastVisitedAt;
    return a.domain < b.domain;
  });
  if (merged == suggestions_) return;
  suggestions_ = std::move(merged);
  emit suggestionsChanged();
}

// ---- refresh loop ----

void BrowserHistorySuggestionStore::startRefreshLoopIfNeeded() {
  if (loopRunning_) return;
  loopRunning_ = true;
  scheduleNextPass();
}

void BrowserHistorySuggestionStore::scheduleNextPass() {
  QPointer<BrowserHistorySuggestionStore> self(this);
  loopTimer_ = clock_.after(kRefreshInterval, [self] {
    if (!self) return;
    self->loopTimer_.reset();
    auto pass = std::make_shared<Pass>();
    // A copy, so connecting or disconnecting during the pass cannot shift the positions that next
    // counts through.
    pass->profiles = self->connectedProfiles_;
    self->pass_ = pass;
    if (pass->profiles.isEmpty()) {
      self->stopRefreshLoop();
      return;
    }
    self->refreshNext(pass);
  });
}

// Can be called when nothing runs. The members are emptied and the pass is marked cancelled before
// cancel is called, so a callback or a second stop arriving from inside it finds no work.
void BrowserHistorySuggestionStore::stopRefreshLoop() {
  loopRunning_ = false;
  loopTimer_.reset();
  if (auto pass = std::exchange(pass_, nullptr)) {
    pass->cancelled = true;
    if (auto cancel = std::exchange(pass->inFlight, nullptr)) cancel();
  }
}

// Starts one read, whose callback leads through applyRefresh back here, so reads of a pass do not
// overlap. The next timer is set only after the last profile, so the interval runs from the end of
// a pass, not from its start.
void BrowserHistorySuggestionStore::refreshNext(const std::shared_ptr<Pass>& pass) {
  if (pass->cancelled) return;
  if (pass->next >= pass->profiles.size()) {
    pass_.reset();
    // A lost permission removes a profile without stopping the loop, so the list may have become
    // empty during this pass.
    if (connectedProfiles_.isEmpty()) stopRefreshLoop();
    else scheduleNextPass();
    return;
  }
  const BrowserHistoryProfile profile = pass->profiles.at(pass->next++);
  const quint64 generation = sourceGenerations_.value(profile.id(), 0);
  QPointer<BrowserHistorySuggestionStore> self(this);
  pass->inFlight = index_.refresh(profile, clock_.now(), [self, pass, profile, generation](BrowserHistoryRefresh r) {
    pass->inFlight = nullptr;
    if (self && !pass->cancelled) self->applyRefresh(pass, profile, generation, r);
  });
}

void BrowserHistorySuggestionStore::applyRefresh(const std::shared_ptr<Pass>& pass,
                                                 const BrowserHistoryProfile& profile, quint64 generation,
                                                 const BrowserHistoryRefresh& refresh) {
  const QString key = profile.id();
  // The generation was noted when the read began. A profile disconnected before its turn is read
  // with the already raised number, so the generations match and only isConnected rejects the
  // result.
  const bool current = sourceGenerations_.contains(key) && sourceGenerations_.value(key) == generation &&
                       isConnected(profile);
  if (current) {
    switch (refresh.kind) {
      case Kind::fresh:
      case Kind::cached:
        applyRead(profile, refresh);
        rebuildSuggestions();
        break;
      case Kind::superseded:
        break;
      case Kind::failed: {
        const E error = *refresh.error;
        // The snapshot is kept on a failure other than a lost permission, so the domains from the
        // last good read stay in the list while the status shows the error.
        setStatus(key, {false, BrowserHistoryReadErrors::errorDescription(error)});
        if (error == E::permissionRequired) {
          // Access is gone: the profile is disconnected, its line stays to say why.
          const quint64 lost = raiseGeneration(key);
          snapshots_.remove(key);
          cachedProfileIDs_.remove(key);
          if (connectedProfiles_.removeIf([&](const BrowserHistoryProfile& p) { return p.id() == key; }))
            emit connectedProfilesChanged();
          index_.invalidate(key);
          if (sourceGenerations_.value(key) == lost) rebuildSuggestions();
        } else {
          rebuildSuggestions();
        }
        break;
      }
    }
  }
  // Runs for outdated, superseded and failed reads too, so one profile does not hold up the rest.
  // If a slot above stopped the loop, the pass is cancelled and refreshNext returns at once.
  refreshNext(pass);
}
