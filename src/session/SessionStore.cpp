/*
 * Loads the preset list once at construction, then serves it from memory and routes each edit
 * through commit(), which writes a changed copy before replacing the list and telling observers.
 * persistenceAllowsWrites_ gates the edits: it goes false when loading finds an unrecoverable
 * value and comes back only through resetUnrecoverableStorage(). The drafts live beside the list
 * in a hash keyed by preset ID, with one active ID and a separate flag for the new-preset draft.
 * The setters keep those two from both being active once a call returns. Setters compare before
 * assigning, so a signal means a real change.
 */
#include "session/SessionStore.h"

#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "session/ScheduleStore.h"

#include <algorithm>

SessionStore::SessionStore(UserDefaults& defaults, NotificationCenter& center, Clock& clock, ScheduleStore& schedules,
                           QString storageKey, SaveFunction save, QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      center_(center),
      clock_(clock),
      schedules_(schedules),
      storageKey_(std::move(storageKey)),
      save_(save ? std::move(save) : SaveFunction(&Persistence::save)) {
  // The schedule store's one-time migration reads the per-preset schedules of
  // older editions; it must see the stored list before loading rewrites it in
  // the current form, which has no schedules. Only for the program's own list,
  // in the database the schedule store keeps its rules in.
  if (storageKey_ == kDefaultStorageKey && &defaults_ == &schedules_.defaults())
    schedules_.migrateLegacySchedulesIfNeeded(defaults_.object(storageKey_), std::nullopt);
  // Signals emitted during this call reach nobody, since nothing can be connected before the
  // constructor ends. An owner must read the list and the error flag once after construction.
  loadSessions();
}

SessionStore& SessionStore::shared() {
  static SessionStore store(UserDefaults::standard(), NotificationCenter::defaultCenter(), Clock::shared(),
                            ScheduleStore::shared());
  return store;
}

// ---------------------------------------------------------------- storage

void SessionStore::loadSessions() {
  const auto result = Persistence::load(defaults_, storageKey_);
  persistenceAllowsWrites_ = !result.isUnrecoverable();
  if (result.isUnrecoverable()) {
    hasUnrecoverablePersistenceError_ = true;
    emit hasUnrecoverablePersistenceErrorChanged();
    SystemLog::write(kUnrecoverableSentence);
    return;
  }
  // Neither loaded nor unrecoverable: the list stays empty and writes stay allowed.
  if (!result.isLoaded()) return;

  const Presets& loaded = *result.value;
  Presets kept;
  bool dropped = false;
  for (const auto& preset : loaded) {
    const FocusSessionPreset normalized = preset.normalizedForPersistence();
    // Stored order decides who stays: of 12 named presets the first 10 are kept and the last 2
    // dropped. A nameless preset is skipped without using up a place.
    if (!countsAsNamed(normalized) || kept.size() >= kPresetLimit) {
      dropped = true;
      continue;
    }
    kept.append(normalized);
  }
  setSessions(kept);
  // Equal lists mean normalizing changed nothing and nothing was dropped, so storage is left
  // untouched.
  if (kept == loaded) return;
  if (dropped) {
    // The rewrite below replaces both the key and its backup; keep what is
    // stored now so the dropped presets can still be recovered by hand.
    RecoverableDefaults::quarantine(defaults_.object(storageKey_), defaults_, storageKey_);
    SystemLog::write(kDroppedPresetsSentence);
  }
  // Unlike commit(), memory is already updated here and no sessionsDidChange is posted.
  save(kept);
}

bool SessionStore::save(const Presets& presets) {
  // The flag travels with each write, so the save function has to be told of a read-only store
  // rather than find out itself.
  return save_(presets, defaults_, storageKey_, persistenceAllowsWrites_);
}

bool SessionStore::commit(const Presets& presets, const std::function<void()>& beforePost) {
  // A list that was not written is not announced: memory keeps agreeing with storage.
  if (!save(presets)) return false;
  // The order matters to listeners: sessionsChanged fires first, while drafts and schedules are
  // still the old ones. Observers of sessionsDidChange run last and see everything in step.
  setSessions(presets);
  if (beforePost) beforePost();
  center_.post(Notifications::sessionsDidChange);
  return true;
}

void SessionStore::setSessions(const Presets& presets) {
  // An equal list emits nothing here, yet commit() still posts its notification.
  if (sessions_ == presets) return;
  sessions_ = presets;
  emit sessionsChanged();
}

// Answers the first match, or -1 for an unknown ID. The index is valid only until the list is next
// replaced.
qsizetype SessionStore::indexOf(const QUuid& id) const {
  for (qsizetype i = 0; i < sessions_.size(); ++i)
    if (sessions_.at(i).id == id) return i;
  return -1;
}

// ---------------------------------------------------------------- presets

std::optional<FocusSessionPreset> SessionStore::getSession(const QUuid& id) const {
  const qsizetype i = indexOf(id);
  if (i < 0) return std::nullopt;
  return sessions_.at(i);
}

void SessionStore::markUsed(const QUuid& id) {
  if (!persistenceAllowsWrites_) return;
  const qsizetype i = indexOf(id);
  if (i < 0) return;
  // Edits go to a copy, so a failed write leaves sessions_ as it was.
  Presets next = sessions_;
  next[i].lastUsedAt = clock_.now();
  commit(next);
}

// The order of the checks decides the answer when several apply: with 10 presets stored, a new one
// with an existing ID gives limitReached, not duplicateID, and one with a blank name gives
// invalidName.
SessionStore::MutationResult SessionStore::createSessionResult(const FocusSessionPreset& preset) {
  if (!persistenceAllowsWrites_) return MutationResult::storageUnavailable;
  const FocusSessionPreset normalized = preset.normalizedForPersistence();
  if (!countsAsNamed(normalized)) return MutationResult::invalidName;
  if (presetsTowardLimit() >= kPresetLimit) return MutationResult::limitReached;
  if (indexOf(normalized.id) >= 0) return MutationResult::duplicateID;
  Presets next = sessions_;
  next.append(normalized);
  return commit(next) ? MutationResult::success : MutationResult::storageUnavailable;
}

// No limit check is needed, because replacing an entry in place leaves the count and the order
// unchanged.
SessionStore::MutationResult SessionStore::updateSessionResult(const FocusSessionPreset& preset) {
  if (!persistenceAllowsWrites_) return MutationResult::storageUnavailable;
  const FocusSessionPreset normalized = preset.normalizedForPersistence();
  if (normalized.name.trimmed().isEmpty()) return MutationResult::invalidName;
  const qsizetype i = indexOf(normalized.id);
  if (i < 0) return MutationResult::notFound;
  Presets next = sessions_;
  next[i] = normalized;
  // The lambda may capture locals by reference because commit() calls it before returning, and
  // only after a successful write.
  const bool written = commit(next, [&] {
    // An open draft of this preset now shows what was saved.
    if (!homePresetDrafts_.contains(normalized.id)) return;
    homePresetDrafts_.insert(normalized.id,
                             HomePresetDraft{normalized.id, normalized.blockedAppBundleIDs, normalized.blockedAppNames,
                                             normalized.excludedSystemAppBundleIDs, normalized.blockedDomains});
    emit homePresetDraftsChanged();
  });
  return written ? MutationResult::success : MutationResult::storageUnavailable;
}

void SessionStore::deleteSession(const QUuid& presetID) {
  if (!persistenceAllowsWrites_) return;
  // A copy: the caller's may live in the list that the commit replaces.
  const QUuid id = presetID;
  Presets next = sessions_;
  // An ID that matches nothing is no special case: the unchanged list is still written and
  // announced.
  next.removeIf([&](const FocusSessionPreset& p) { return p.id == id; });
  // Saved before the drafts and schedules go, so a list that could not be
  // written leaves the preset whole.
  commit(next, [&] {
    if (homePresetDrafts_.remove(id) > 0) emit homePresetDraftsChanged();
    // Without this the active ID would point at a draft that was just removed. The new-preset flag
    // is left alone.
    if (activeHomePresetDraftID_ == id) setActiveHomePresetDraftID(std::nullopt);
    schedules_.deleteRules(id);
  });
}

// Loading, creating and updating all refuse blank names, so this equals the size of the list.
qsizetype SessionStore::presetsTowardLimit() const {
  return std::count_if(sessions_.cbegin(), sessions_.cend(), &SessionStore::countsAsNamed);
}

namespace {
// Quarantines the value stored under `key` (if any) and reads it back.
bool quarantinedSafely(UserDefaults& defaults, const QString& key) {
  const QVariant stored = defaults.object(key);
  // Nothing stored means nothing to lose, so an absent primary or backup does not block the reset.
  if (!stored.isValid()) return true;
  RecoverableDefaults::quarantine(stored, defaults, key);
  // The quarantine list is searched for the value's byte form, so entries from earlier quarantines
  // do not disturb the check.
  const QByteArray bytes = RecoverableDefaults::quarantineBytes(stored);
  const auto list = defaults.array(RecoverableDefaults::quarantineKey(key));
  if (!list) return false;
  for (const auto& item : *list)
    if (item.typeId() == QMetaType::QByteArray && item.toByteArray() == bytes) return true;
  return false;
}
}  // namespace

bool SessionStore::resetUnrecoverableStorage() {
  // Refused for a readable store, where it would throw away a good list.
  if (!hasUnrecoverablePersistenceError_) return false;
  // The quarantine lists are the user's only copy of the lost list: nothing is
  // removed before both values are there.
  const QString backup = RecoverableDefaults::backupKey(storageKey_);
  if (!quarantinedSafely(defaults_, storageKey_) || !quarantinedSafely(defaults_, backup)) {
    SystemLog::write(kResetRefusedSentence);
    return false;
  }
  defaults_.remove(storageKey_);
  defaults_.remove(backup);
  // The list is already empty in this state, so this normally emits nothing.
  setSessions({});
  // Must come before the commit below, which hands this flag to the save function.
  persistenceAllowsWrites_ = true;
  hasUnrecoverablePersistenceError_ = false;
  emit hasUnrecoverablePersistenceErrorChanged();
  // Writes the empty list under the key and tells observers that the store is usable again.
  commit({});
  return true;
}

// ---------------------------------------------------------------- drafts

void SessionStore::setActiveHomePresetDraftID(const std::optional<QUuid>& id) {
  if (activeHomePresetDraftID_ == id) return;
  activeHomePresetDraftID_ = id;
  emit activeHomePresetDraftIDChanged();
}

void SessionStore::setNewHomePresetDraft(const std::optional<NewHomePresetDraft>& draft) {
  if (newHomePresetDraft_ == draft) return;
  newHomePresetDraft_ = draft;
  emit newHomePresetDraftChanged();
}

void SessionStore::setNewHomePresetDraftActive(bool active) {
  // Runs before the comparison, so a saved preset's draft is deactivated even if the flag was
  // already set. Passing false leaves the active ID as it is.
  if (active) setActiveHomePresetDraftID(std::nullopt);
  if (isNewHomePresetDraftActive_ == active) return;
  isNewHomePresetDraftActive_ = active;
  emit isNewHomePresetDraftActiveChanged();
}

void SessionStore::setSelectedLaunchDurationSeconds(qint64 seconds) {
  if (selectedLaunchDurationSeconds_ == seconds) return;
  selectedLaunchDurationSeconds_ = seconds;
  emit selectedLaunchDurationSecondsChanged();
}

// Empty both when no draft is active and when the active ID has no entry in the hash.
std::optional<HomePresetDraft> SessionStore::homePresetDraft() const {
  if (!activeHomePresetDraftID_) return std::nullopt;
  const auto it = homePresetDrafts_.constFind(*activeHomePresetDraftID_);
  if (it == homePresetDrafts_.cend()) return std::nullopt;
  return *it;
}

// The parameter order differs from the member order of HomePresetDraft. All four lists have the
// same type, so the compiler will not notice a swap. Only the excluded system apps are normalized
// here.
void SessionStore::rememberHomePresetDraft(const QUuid& presetID, const QStringList& excludedSystemAppBundleIDs,
                                           const QStringList& blockedDomains, const QStringList& blockedAppBundleIDs,
                                           const QStringList& blockedAppNames) {
  const HomePresetDraft draft{presetID, blockedAppBundleIDs, blockedAppNames,
                              normalizedBundleIDs(excludedSystemAppBundleIDs), blockedDomains};
  const auto it = homePresetDrafts_.constFind(presetID);
  if (it != homePresetDrafts_.cend() && *it == draft && activeHomePresetDraftID_ == presetID) return;
  // The draft is stored before its ID becomes active, so a slot on the ID's signal already finds
  // it through homePresetDraft().
  if (it == homePresetDrafts_.cend() || !(*it == draft)) {
    homePresetDrafts_.insert(presetID, draft);
    emit homePresetDraftsChanged();
  }
  setActiveHomePresetDraftID(presetID);
  setNewHomePresetDraftActive(false);
}

// Only switches to a draft remembered earlier; an unknown ID changes nothing.
void SessionStore::activateHomePresetDraft(const QUuid& presetID) {
  if (!homePresetDrafts_.contains(presetID)) return;
  if (activeHomePresetDraftID_ == presetID && !isNewHomePresetDraftActive_) return;
  setActiveHomePresetDraftID(presetID);
  setNewHomePresetDraftActive(false);
}

// Needs a draft set with setNewHomePresetDraft() first; without one the current selection stays.
void SessionStore::activateNewHomePresetDraft() {
  if (!newHomePresetDraft_ || isNewHomePresetDraftActive_) return;
  setNewHomePresetDraftActive(true);
  setActiveHomePresetDraftID(std::nullopt);
}

// Drops the active draft only. Drafts of other presets and the new-preset draft survive.
void SessionStore::clearHomePresetDraft() {
  if (!activeHomePresetDraftID_) return;
  if (homePresetDrafts_.remove(*activeHomePresetDraftID_) > 0) emit homePresetDraftsChanged();
  setActiveHomePresetDraftID(std::nullopt);
}
