/*
 * Runs the home screen's preset launcher: choosing, creating, editing and saving presets, starting
 * a session and moving the keyboard focus. The rules being edited live in the draft fields; a rule
 * change writes them, stores them through draftDidChange() and ends in publish(), which brings
 * form_ up to date and emits changed(). editingPresetID_, isCreatingPreset_ and isEditingPreset_
 * decide what is shown and which keys apply. A start goes from beginDuration() to
 * services_.startSession, and the engine's new state comes back through follow() and
 * setSessionState(). Focus moves that depend on a new layout are posted with later().
 */
#include "ui/home/KelvoFocusViewModel.h"

#include "web/DomainEntryValidation.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "session/SessionDisplayFormatter.h"
#include "session/SessionStore.h"
#include "web/WebsiteIconStore.h"
#include "ui/main/KelvoRootViewModel.h"
#include "ui/session/ActiveSessionViewModel.h"
#include "ui/session/AppIconProvider.h"
#include "ui/kit/DurationChoice.h"
#include "ui/main/KelvoAppNavigationModel.h"
#include "ui/main/SessionKeyboardNavigation.h"
#include "web/DomainNormalizer.h"

#include <QQmlEngine>
#include <QScopedValueRollback>
#include <algorithm>

using Target = KelvoFocusKeyboardTarget;

namespace {
// A start this screen asks for moves the keys to the session, which says it:
// the window does not say it again (the status menu's or a schedule's it says).
struct StartingHere {
  // A QPointer because the start runs between constructor and destructor: should the root be
  // destroyed meanwhile, it reads null and the flag is not written to a dead object.
  QPointer<KelvoRootViewModel> root;
  explicit StartingHere(KelvoRootViewModel* r) : root(r) {
    if (root) root->setStartingHere(true);
  }
  ~StartingHere() {
    if (root) root->setStartingHere(false);
  }
};


const QString kWebsiteBlockingEnabledKey = QStringLiteral("websiteBlockingEnabled");

// A QSet has no fixed iteration order, so lists made from one are sorted before they are stored or
// compared. Otherwise two equal sets could give two different lists and look like a change.
QStringList sortedList(const QSet<QString>& set) {
  QStringList out(set.cbegin(), set.cend());
  std::sort(out.begin(), out.end());
  return out;
}

QSet<QString> setOf(const QStringList& list) { return QSet<QString>(list.cbegin(), list.cend()); }

// Pairs by position up to the shorter list: three identifiers with two names give two pairs, and
// the third identifier is dropped. Drafts written by this class fill both lists from the same
// pairs, so their lengths match.
QList<FocusPresetBlockedApp> pairsOf(const QStringList& ids, const QStringList& names) {
  QList<FocusPresetBlockedApp> out;
  const qsizetype n = std::min(ids.size(), names.size());
  for (qsizetype i = 0; i < n; ++i) out.append({ids.at(i), names.at(i)});
  return out;
}

QList<FocusPresetBlockedApp> pairsOf(const FocusSessionPreset& preset) {
  QList<FocusPresetBlockedApp> out;
  for (const auto& pair : preset.blockedApps()) out.append({pair.bundleID, pair.appName});
  return out;
}

// A preset that was never used ranks by its creation time, so a freshly made one comes before one
// last used yesterday.
QDateTime recencyOf(const FocusSessionPreset& preset) { return preset.lastUsedAt.value_or(preset.createdAt); }

// QUuid::fromString returns a null id for malformed text. That is turned into nullopt here so that
// callers can't look up or focus a null id by mistake.
std::optional<QUuid> uuidFrom(const QString& text) {
  const QUuid id = QUuid::fromString(text);
  if (id.isNull()) return std::nullopt;
  return id;
}

// The text form handed to QML: upper case, no braces, empty for no id. uuidFrom() reads it back
// when QML returns it.
QString textOf(const std::optional<QUuid>& id) {
  return id ? id->toString(QUuid::WithoutBraces).toUpper() : QString();
}

}  // namespace

KelvoFocusViewModel::KelvoFocusViewModel(QObject* parent) : KelvoFocusViewModel(liveServices(), parent) {}

// services_ has to be initialised before activeSession_, whose clock is taken from it; members
// initialise in the order of their declaration, not of this list. form_ and activeSession_ get
// this object as their parent, which deletes them.
KelvoFocusViewModel::KelvoFocusViewModel(Services services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      form_(new FocusPresetFormModel(this)),
      activeSession_(new ActiveSessionViewModel(services_.clock ? *services_.clock : Clock::shared(), this)) {
  // Pause, Resume and End act on the engine the view follows (follow()).
  activeSession_->setActions({{}, {}, {},
                              // A refused browser is fixed on Settings › Access, where its row says how.
                              [this] {
                                if (root_ && root_->navigationModel())
                                  root_->navigationModel()->showSettings(KelvoSettingsRoute::access);
                              },
                              [this](const SettingsPlaces::Meaning& place) {
                                if (services_.openSettingsPlace) services_.openSettingsPlace(place);
                              }});
  // While a session runs, Tab goes on from its controls to the library below them.
  activeSession_->setPageRing({[this] {
                                 QStringList keys;
                                 for (const Target& t : libraryKeyboardFocusOrder()) keys << t.key();
                                 return keys;
                               },
                               [this] { return keyboardFocusKey(); },
                               [this](const QString& key) { focusByKey(key); }});
  if (services_.makePresetList) presetList_ = services_.makePresetList(this);
  observeStore();
  if (services_.defaults)
    savingObserver_ = services_.defaults->addSavingObserver([this] { emit changed(); });
  // The ids present now are the baseline for sessionsDidChange(). Without it the first store
  // signal would look like a changed list and could reopen the default preset.
  lastPresetIDs_.clear();
  if (services_.store)
    for (const auto& p : services_.store->sessions()) lastPresetIDs_.append(p.id);
}

// Closures posted by later() check alive_ before they touch this object, and the saving observer
// captures `this`, so both are switched off here.
KelvoFocusViewModel::~KelvoFocusViewModel() {
  *alive_ = false;
  // addSavingObserver was given a lambda that emits on this object, so it has to be removed before
  // the object goes.
  if (services_.defaults) services_.defaults->removeSavingObserver(savingObserver_);
}

bool KelvoFocusViewModel::changesAreNotKept() const {
  return services_.defaults && !services_.defaults->isSavingChanges();
}

// qmlEngine() is null for an object not created by QML, and then nothing is registered. The
// provider is added once per engine, since several of these objects may share one; the engine
// takes ownership of it.
void KelvoFocusViewModel::componentComplete() {
  // The running-session view draws application icons through this provider.
  if (QQmlEngine* engine = qmlEngine(this); engine && !engine->imageProvider(QLatin1String(AppIconProvider::kName)))
    engine->addImageProvider(QLatin1String(AppIconProvider::kName), new AppIconProvider());
}

// ---------------------------------------------------------------- wiring

QObject* KelvoFocusViewModel::rootViewModelObject() const { return root_; }

// An object of another type casts to null and so detaches the current root, as an explicit null
// does. setSessionManagerObject() differs: there a failed cast is ignored and the followed engine
// stays.
void KelvoFocusViewModel::setRootViewModelObject(QObject* object) {
  setRootViewModel(qobject_cast<KelvoRootViewModel*>(object));
}

// The old root is disconnected first, so that its focus and request signals no longer reach this
// screen. Both signals at the end are needed: keyboardFocusTarget() reads from the root when there
// is one, so swapping roots can change the focus without any target having been set.
void KelvoFocusViewModel::setRootViewModel(KelvoRootViewModel* root) {
  if (root_ == root) return;
  for (const auto& c : rootConnections_) disconnect(c);
  rootConnections_.clear();
  root_ = root;
  if (root) {
    rootConnections_ << connect(root, &KelvoRootViewModel::keyboardFocusTargetChanged, this,
                                &KelvoFocusViewModel::keyboardFocusChanged);
    rootConnections_ << connect(root, &KelvoRootViewModel::startPresetRequestChanged, this, [this] {
      // A request that arrives before the screen has appeared is left on the root. appear() takes
      // it once the drafts are restored.
      if (appeared_) takeStartPresetRequest();
    });
  }
  emit changed();
  emit keyboardFocusChanged();
}

QObject* KelvoFocusViewModel::sessionManagerObject() const { return manager_; }

void KelvoFocusViewModel::setSessionManagerObject(QObject* object) {
  if (auto* manager = qobject_cast<FocusSessionManager*>(object)) follow(*manager);
}

// Following the same engine again does nothing. A new one is first disconnected from the old
// connections, then given to activeSession_ after services_.prepareActiveSession has had its turn
// with the view model.
void KelvoFocusViewModel::follow(FocusSessionManager& manager) {
  if (manager_ == &manager) return;
  for (const auto& c : managerConnections_) disconnect(c);
  managerConnections_.clear();
  manager_ = &manager;
  if (services_.prepareActiveSession) services_.prepareActiveSession(*activeSession_);
  activeSession_->follow(manager);
  managerConnections_ << connect(&manager, &FocusSessionManager::currentStateChanged, this,
                                 [this, &manager] { setSessionState(manager.currentState()); });
  // The internal setter is called directly so that publish() runs even when the new engine is in
  // the state already held; setSessionState() would return early.
  setSessionStateInternal(manager.currentState());
}

void KelvoFocusViewModel::setKeyboardNavigationIsActive(bool active) {
  if (keyboardNavigationIsActive_ == active) return;
  keyboardNavigationIsActive_ = active;
  activeSession_->setKeyboardNavigationIsActive(active);
  // A card that covers the screen (Settings, an alert) is a press outside the
  // duration pop-over: it closes, and Escape on the card brings the keys back to the screen.
  if (!active) showDurationPicker_ = false;
  emit changed();
}

// List and storage changes go through handlers that may move the focus or reload a draft. A new
// launch duration touches neither the draft nor its rules, so it is passed straight on as
// changed().
void KelvoFocusViewModel::observeStore() {
  if (!services_.store) return;
  SessionStore* store = services_.store;
  storeConnections_ << connect(store, &SessionStore::sessionsChanged, this, &KelvoFocusViewModel::sessionsDidChange);
  storeConnections_ << connect(store, &SessionStore::hasUnrecoverablePersistenceErrorChanged, this,
                               &KelvoFocusViewModel::storageErrorDidChange);
  storeConnections_ << connect(store, &SessionStore::selectedLaunchDurationSecondsChanged, this,
                               &KelvoFocusViewModel::changed);
}

// Posts fn on the clock instead of running it in the current call. The weak pointer covers a
// destroyed object, and the flag covers one whose destructor has begun. Without a clock fn is
// dropped, not run at once, so it must not hold work that other state depends on.
void KelvoFocusViewModel::later(std::function<void()> fn) {
  if (!services_.clock) return;
  std::weak_ptr<bool> alive = alive_;
  services_.clock->post([alive, fn = std::move(fn)] {
    if (auto a = alive.lock(); a && *a) fn();
  });
}

// ---------------------------------------------------------------- lifetime

void KelvoFocusViewModel::appear() {
  // Set before the restore, because from here on store changes and start requests are acted on.
  // The draft comes back before a waiting request is taken, so the duration dialog opens over a
  // filled screen.
  appeared_ = true;
  restoreHomePresetDraftOrOpenDefault();
  takeStartPresetRequest();
  publish();
}

// A name typed just before leaving may still be waiting for its delayed write. It is written now
// instead, so the last letters don't depend on the timer. Rule changes need no such step:
// draftDidChange() stores them at once.
void KelvoFocusViewModel::disappear() {
  appeared_ = false;
  if (!nameDraftWritePending_) return;
  cancelNameDraftWrite();
  if (isCreatingPreset_) rememberNewPresetDraft();
  publish();
}

void KelvoFocusViewModel::takeStartPresetRequest() {
  if (!root_ || !root_->startPresetRequest()) return;
  // Copied, because presentExternalPresetStart() clears the request on the root. If that clearing
  // announces a change, this method runs again and stops at its first line.
  const FocusSessionPreset preset = *root_->startPresetRequest();
  presentExternalPresetStart(preset);
}

// ---------------------------------------------------------------- session state

void KelvoFocusViewModel::setSessionState(State state) {
  if (state == sessionState_) return;
  setSessionStateInternal(state);
}

// Leaving idle closes both add dialogs and drops the half-typed website, while the preset draft
// itself stays. Returning to idle puts the focus on Start, or on the preset's main control when
// nothing can start.
void KelvoFocusViewModel::setSessionStateInternal(State state) {
  const bool changedState = state != sessionState_;
  sessionState_ = state;
  if (changedState && state != State::idle) {
    showAddApps_ = false;
    showAddWebsite_ = false;
    newWebsiteDraft_.clear();
  }
  if (changedState && state == State::idle && keyboardNavigationIsActive_) {
    // Posted, and checked again when it runs: a dialog may have taken the keyboard since.
    // commandCanStart() is also asked only then, so the target fits the state at that moment.
    later([this] {
      if (!keyboardNavigationIsActive_) return;
      setKeyboardFocusTarget(commandCanStart() ? Target::plain(Target::startFocus) : presetPrimaryFocusTarget());
    });
  }
  publish();
}

// ---------------------------------------------------------------- derived values

QList<FocusSessionPreset> KelvoFocusViewModel::visiblePresets() const {
  // Keeps the store's order. Presets refused by countsAsNamed are left out here but remain in
  // sessions(), so an empty result does not mean an empty store.
  QList<FocusSessionPreset> out;
  if (!services_.store) return out;
  for (const auto& p : services_.store->sessions())
    if (SessionStore::countsAsNamed(p)) out.append(p);
  return out;
}

bool KelvoFocusViewModel::hasVisiblePresets() const { return !visiblePresets().isEmpty(); }

// Website blocking counts as on when there are no defaults or the key was never set. The answer
// decides whether websites alone make a preset startable and is passed to the save check.
bool KelvoFocusViewModel::isWebsiteBlockingEnabled() const {
  if (!services_.defaults) return true;
  return services_.defaults->boolean(kWebsiteBlockingEnabledKey).value_or(true);
}

// The order of the tests matters. A session wins over everything, and a named preset gives
// `launcher` even while another one is being created; `firstPreset` is left for creation with no
// named preset at all.
KelvoFocusViewModel::Situation KelvoFocusViewModel::launcherSituation() const {
  if (sessionState_ != State::idle) return Situation::running;
  if (hasVisiblePresets()) return Situation::launcher;
  return isCreatingPreset_ ? Situation::firstPreset : Situation::empty;
}

QString KelvoFocusViewModel::launcherSituationName() const {
  switch (launcherSituation()) {
    case Situation::running: return QStringLiteral("running");
    case Situation::empty: return QStringLiteral("empty");
    case Situation::firstPreset: return QStringLiteral("firstPreset");
    case Situation::launcher: return QStringLiteral("launcher");
  }
  return {};
}

// The summary counts the stored rules, not the draft: removing an app from the open preset leaves
// its row unchanged until the change is saved. commandSubtitle() counts the draft instead.
QVariantList KelvoFocusViewModel::visiblePresetList() const {
  QVariantList out;
  for (const auto& p : visiblePresets()) {
    out.append(QVariantMap{{QStringLiteral("id"), textOf(p.id)},
                           {QStringLiteral("name"), p.name.trimmed()},
                           {QStringLiteral("symbolName"), PresetIconCatalog::symbolName(p.icon)},
                           {QStringLiteral("summary"), FocusPresetForm::summary(int(p.blockedAppBundleIDs.size()),
                                                                                int(p.blockedDomains.size()),
                                                                                int(p.excludedSystemAppBundleIDs.size()))},
                           {QStringLiteral("isSelected"), selectedPresetID_ == p.id}});
  }
  return out;
}

QString KelvoFocusViewModel::selectedPresetIDText() const { return textOf(selectedPresetID_); }

// While creating, the name is returned as typed, spaces included, so that a text field bound to it
// doesn't lose a space in mid-word. A stored name is trimmed for display.
QString KelvoFocusViewModel::shownPresetName() const {
  if (isCreatingPreset_) return draftPresetName_;
  if (!editingPresetID_ || !services_.store) return {};
  const auto preset = services_.store->getSession(*editingPresetID_);
  return preset ? preset->name.trimmed() : QString();
}

bool KelvoFocusViewModel::showsRecoveryBanner() const {
  return services_.store && services_.store->hasUnrecoverablePersistenceError();
}

QStringList KelvoFocusViewModel::draftBlockedAppBundleIDs() const {
  QStringList out;
  for (const auto& app : draftBlockedApps_) out.append(app.bundleID);
  return out;
}

QStringList KelvoFocusViewModel::draftExcludedList() const { return sortedList(draftExcludedSystemAppBundleIDs_); }

// ---------------------------------------------------------------- simple fields

void KelvoFocusViewModel::setPresetSaveAttempted(bool attempted) {
  if (presetSaveAttempted_ == attempted) return;
  presetSaveAttempted_ = attempted;
  publish();
}

// The name is kept between visits just for a preset being created. Its write is delayed, because
// this runs on each keystroke, while publish() updates the screen at once.
void KelvoFocusViewModel::setDraftPresetName(const QString& name) {
  if (draftPresetName_ == name) return;
  draftPresetName_ = name;
  if (isCreatingPreset_) scheduleNameDraftWrite();
  publish();
}

void KelvoFocusViewModel::setShowStorageResetConfirmation(bool shown) {
  if (showStorageResetConfirmation_ == shown) return;
  showStorageResetConfirmation_ = shown;
  emit changed();
}

void KelvoFocusViewModel::setShowPresetLimitAlert(bool shown) {
  if (showPresetLimitAlert_ == shown) return;
  showPresetLimitAlert_ = shown;
  emit changed();
}

QString KelvoFocusViewModel::presetLimitMessage() {
  return QStringLiteral("You can create up to %1 presets.").arg(kPresetLimit);
}

// A start asked for from outside may concern another preset than the open one, so its own name,
// kept when the request came, is shown first.
QString KelvoFocusViewModel::durationModalSubtitle() const {
  if (externallyRequestedPresetID_) return externallyRequestedPresetName_;
  return durationSubtitle();
}

void KelvoFocusViewModel::setShowAddApps(bool shown) {
  if (showAddApps_ == shown) return;
  showAddApps_ = shown;
  emit changed();
}

void KelvoFocusViewModel::setShowAddWebsite(bool shown) {
  if (showAddWebsite_ == shown) return;
  showAddWebsite_ = shown;
  emit changed();
}

void KelvoFocusViewModel::setNewWebsiteDraft(const QString& text) {
  if (newWebsiteDraft_ == text) return;
  newWebsiteDraft_ = text;
  emit changed();
}

void KelvoFocusViewModel::dismissPresetSaveError() {
  if (!presetSaveErrorMessage_) return;
  presetSaveErrorMessage_.reset();
  emit changed();
}

// ---------------------------------------------------------------- keyboard focus

std::optional<Target> KelvoFocusViewModel::keyboardFocusTarget() const {
  // ownFocus_ holds the focus just while there is no root. With a root, the target is shared with
  // the rest of the window and ownFocus_ is neither read nor written.
  return root_ ? root_->keyboardFocusTarget() : ownFocus_;
}

// With a root nothing is emitted here: the root's own change signal is connected to
// keyboardFocusChanged in setRootViewModel(), and a second emit would announce the change twice.
void KelvoFocusViewModel::setKeyboardFocusTarget(const std::optional<Target>& target) {
  if (root_) {
    root_->setKeyboardFocusTarget(target);
    return;
  }
  if (ownFocus_ == target) return;
  ownFocus_ = target;
  emit keyboardFocusChanged();
}

QString KelvoFocusViewModel::keyboardFocusKey() const {
  const auto target = keyboardFocusTarget();
  return target ? target->key() : QString();
}

// Reads "kind" or "kind:value", split at the first colon so that the value may hold more of them.
// "removeWebsite:example.com" gives a text target with the domain; presetUse and presetDelete need
// a UUID after the colon. An unknown kind, including an empty key, clears the focus, while a
// malformed UUID leaves it where it is.
void KelvoFocusViewModel::focusByKey(const QString& key) {
  const auto kind = QMetaEnum::fromType<Target::Kind>();
  const qsizetype colon = key.indexOf(QLatin1Char(':'));
  const QString name = colon < 0 ? key : key.left(colon);
  bool ok = false;
  const int value = kind.keyToValue(name.toLatin1().constData(), &ok);
  if (!ok) {
    setKeyboardFocusTarget(std::nullopt);
    return;
  }
  const auto k = Target::Kind(value);
  if (colon < 0) {
    setKeyboardFocusTarget(Target::plain(k));
  } else if (k == Target::presetUse || k == Target::presetDelete) {
    if (const auto id = uuidFrom(key.mid(colon + 1))) setKeyboardFocusTarget(Target::preset(k, *id));
  } else {
    setKeyboardFocusTarget(Target::text(k, key.mid(colon + 1)));
  }
}

// Setting the target already held is ignored as no change, so it is cleared first. Listeners then
// see a real change and can put the focus back on an item that lost it.
void KelvoFocusViewModel::refreshKeyboardFocus() {
  const auto target = keyboardFocusTarget();
  if (!target) return;
  setKeyboardFocusTarget(std::nullopt);
  setKeyboardFocusTarget(target);
}

// A target that is still in the order is announced again; anything else, or none, becomes the
// first one. False means that a dialog or a running session has the keys, or that there is nothing
// to focus.
bool KelvoFocusViewModel::takeKeyboard() {
  if (!keyboardLayerIsActive()) return false;
  const auto target = keyboardFocusTarget();
  if (target && rootKeyboardFocusOrder().contains(*target)) {
    refreshKeyboardFocus();
    return true;
  }
  return moveRootKeyboardFocus(true);
}

// The control an opened preset starts at: the name field while creating, Add app while editing,
// Edit otherwise. Callers inside later() get the answer for the mode at that time.
Target KelvoFocusViewModel::presetPrimaryFocusTarget() const {
  if (isCreatingPreset_) return Target::plain(Target::presetName);
  if (isEditingPreset_) return Target::plain(Target::addBlockedApp);
  return Target::plain(Target::editPreset);
}

// ---------------------------------------------------------------- publishing

void KelvoFocusViewModel::syncForm() { form_->setForm(presetForm()); }

// The common end of most state changes. form_ is filled first and changed() is emitted last, so
// that listeners find the form, the save hint and the focus already settled. Setters of plain
// dialog flags emit changed() directly, since none of this depends on them.
void KelvoFocusViewModel::publish() {
  syncForm();
  const bool dirty = presetDraftIsDirty();
  if (dirty != lastDirty_) {
    lastDirty_ = dirty;
    // Going from unsaved to clean ends the hint of a refused save: undo the change by hand and the
    // message goes too. While creating, a draft counts as not dirty, so the flag has to be spared
    // there.
    if (!dirty && !isCreatingPreset_) presetSaveAttempted_ = false;
  }
  const bool canStart = commandCanStart();
  if (canStart != lastCanStart_) {
    lastCanStart_ = canStart;
    // Start leaves the focus order once nothing can start, and a focus left on it would point to
    // no control. The duration menu beside it remains in the order. lastCanStart_ is updated
    // above, so a nested publish() doesn't repeat the move.
    if (!canStart && keyboardFocusTarget() == Target::plain(Target::startFocus))
      setKeyboardFocusTarget(Target::plain(Target::durationMenu));
  }
  emit changed();
}

// Ids are compared in order: adding, deleting or moving a preset counts as a list change, whereas
// a rename or edited rules do not and leave the open draft alone.
void KelvoFocusViewModel::sessionsDidChange() {
  QList<QUuid> ids;
  for (const auto& p : services_.store->sessions()) ids.append(p.id);
  const bool orderChanged = ids != lastPresetIDs_;
  lastPresetIDs_ = ids;
  // A preset being created is never replaced from here, which saveNewPreset() relies on. Otherwise
  // an empty editor opens the default preset, and one whose preset was deleted moves to another.
  // An open preset that still exists stays open.
  if (orderChanged && appeared_ && !isCreatingPreset_) {
    if (!editingPresetID_) {
      openDefaultPresetEditor();
    } else if (!services_.store->getSession(*editingPresetID_)) {
      // Cleared before the default editor opens, because loadPresetDraft() stores or activates a
      // draft of its own that a later clear could take away.
      services_.store->clearHomePresetDraft();
      openDefaultPresetEditor();
    }
  }
  publish();
}

// A storage error takes Save out of rootKeyboardFocusOrder(), so a focus resting on it moves to
// the preset's main control.
void KelvoFocusViewModel::storageErrorDidChange() {
  if (services_.store->hasUnrecoverablePersistenceError() &&
      keyboardFocusTarget() == Target::plain(Target::savePreset))
    setKeyboardFocusTarget(presetPrimaryFocusTarget());
  publish();
}

// ---------------------------------------------------------------- launcher

void KelvoFocusViewModel::restoreHomePresetDraftOrOpenDefault() {
  SessionStore* store = services_.store;
  if (!store) return;
  // An unfinished new preset comes before any saved one. Both the flag and the draft are needed: a
  // draft may be kept while another preset is active, and it then waits for
  // openPresetEditorForNew().
  if (store->isNewHomePresetDraftActive() && store->newHomePresetDraft()) {
    selectedPresetID_.reset();
    editingPresetID_.reset();
    isCreatingPreset_ = true;
    applyNewPresetDraft(*store->newHomePresetDraft());
    publish();
    return;
  }
  // A draft counts only if its preset still exists and has a name; otherwise the default preset is
  // opened.
  if (const auto draft = store->homePresetDraft()) {
    const auto preset = store->getSession(draft->presetID);
    if (preset && SessionStore::countsAsNamed(*preset)) {
      selectedPresetID_ = preset->id;
      editingPresetID_ = preset->id;
      isCreatingPreset_ = false;
      applyPresetDraft(*draft);
      // Asked after applyPresetDraft(), since it compares the fields just filled with the stored
      // preset. A draft equal to the stored rules opens in read mode, a differing one returns to
      // edit mode with its changes.
      isEditingPreset_ = presetDraftIsDirty();
      publish();
      return;
    }
  }
  openDefaultPresetEditor();
}

// Opens the most recent preset by recencyOf(). The sort is stable, so presets with equal times
// keep the store's order. With no named preset both ids and the rules are cleared, which
// launcherSituation() shows as `empty`.
void KelvoFocusViewModel::openDefaultPresetEditor() {
  QList<FocusSessionPreset> presets = visiblePresets();
  std::stable_sort(presets.begin(), presets.end(), [](const FocusSessionPreset& a, const FocusSessionPreset& b) {
    return recencyOf(a) > recencyOf(b);
  });
  if (!presets.isEmpty()) {
    selectedPresetID_ = presets.first().id;
    isCreatingPreset_ = false;
    loadPresetDraft(presets.first());
  } else {
    selectedPresetID_.reset();
    editingPresetID_.reset();
    isCreatingPreset_ = false;
    clearDraftRules();
  }
  publish();
}

// Selecting the open preset again does nothing, so its edit mode and the focus are not disturbed.
// While a new preset is being created the call goes through. Rule changes of the preset left
// behind were stored as they were made, so nothing is saved here.
void KelvoFocusViewModel::selectPreset(const FocusSessionPreset& preset) {
  if (editingPresetID_ == preset.id && !isCreatingPreset_) return;
  setPresetMotion(QStringLiteral("presetSelected"));
  selectedPresetID_ = preset.id;
  isCreatingPreset_ = false;
  loadPresetDraft(preset);
  publish();
  later([this] { setKeyboardFocusTarget(presetPrimaryFocusTarget()); });
}

void KelvoFocusViewModel::selectPresetByID(const QString& id) {
  const auto uuid = uuidFrom(id);
  if (!uuid || !services_.store) return;
  if (const auto preset = services_.store->getSession(*uuid)) selectPreset(*preset);
}

// A start asked for from outside opens the duration dialog, or reports why it is refused. The id
// and name are kept apart from the selection, so the open preset and its draft are not touched.
void KelvoFocusViewModel::presentExternalPresetStart(const FocusSessionPreset& preset) {
  const QDateTime now = services_.clock ? services_.clock->now() : QDateTime::currentDateTimeUtc();
  const auto reason = services_.manualStartBlockReason ? services_.manualStartBlockReason(preset.id, now)
                                                       : std::nullopt;
  if (reason) {
    if (services_.presentStartError) services_.presentStartError(*reason);
  } else {
    externallyRequestedPresetID_ = preset.id;
    externallyRequestedPresetName_ = preset.name.trimmed();
    showDurationModal_ = true;
    // One duration chooser at a time: the launch bar's popover would keep the
    // dialog's Return and arrow keys from it.
    showDurationPicker_ = false;
  }
  // Cleared on both paths: a refused request left on the root would be taken again at the next
  // appear().
  if (root_) root_->clearStartPresetRequest();
  publish();
}

void KelvoFocusViewModel::cancelDuration() {
  externallyRequestedPresetID_.reset();
  externallyRequestedPresetName_.clear();
  showDurationModal_ = false;
  // Asked from the status menu or a shortcut, the dialog may have taken the
  // keys from outside the screen: they land where a start begins, not on the
  // page's bare container once the dialog is gone.
  const auto target = keyboardFocusTarget();
  // A focus already on one of this screen's controls is left alone. Otherwise Start is tried
  // first, then the duration menu, then whatever heads the order, such as the name field while
  // creating.
  if (sessionState_ == State::idle && !(target && rootKeyboardFocusOrder().contains(*target))) {
    const QList<Target> order = rootKeyboardFocusOrder();
    if (commandCanStart()) setKeyboardFocusTarget(Target::plain(Target::startFocus));
    else if (order.contains(Target::plain(Target::durationMenu))) setKeyboardFocusTarget(Target::plain(Target::durationMenu));
    else if (!order.isEmpty()) setKeyboardFocusTarget(order.first());
  }
  publish();
}

// Serves both ways to start. A request from outside starts the stored preset without unsaved
// changes, even if that preset is open for editing. Any other start goes to beginSession(), which
// uses the draft with its unsaved rules.
void KelvoFocusViewModel::beginDuration(qint64 seconds) {
  showDurationModal_ = false;
  // Another start (a scheduled one) got there first: the engine would refuse
  // this one without a word.
  if (sessionState_ != State::idle) {
    externallyRequestedPresetID_.reset();
    externallyRequestedPresetName_.clear();
    publish();
    if (services_.presentStartError) services_.presentStartError(kSessionAlreadyRunningMessage);
    return;
  }
  // The id is taken and cleared in one step, before publish(), so the dialog is gone from the
  // state and a second call can't start the same request again.
  if (const auto id = std::exchange(externallyRequestedPresetID_, std::nullopt)) {
    externallyRequestedPresetName_.clear();
    publish();
    // The preset as it is stored now: it may have changed or gone while the dialog was open.
    const auto preset = services_.store ? services_.store->getSession(*id) : std::nullopt;
    if (!preset) {
      if (services_.presentStartError) services_.presentStartError(kExternalPresetGoneMessage);
      return;
    }
    // Named so that it lives until the return and covers startSession. An unnamed temporary would
    // end at once and reset the flag before the start.
    const StartingHere starting(root_);
    if (services_.startSession) services_.startSession(*preset, std::max<qint64>(seconds, 0));
    return;
  }
  publish();
  beginSession(seconds);
}

// Start needs a stored preset, at least one effective rule and no reason against it; unsaved
// changes do not prevent it. The presence of a reason is what blocks, even if its text is empty.
bool KelvoFocusViewModel::commandCanStart() const {
  if (isCreatingPreset_) return false;
  const auto preset = presetDraft();
  if (!preset) return false;
  if (!hasDraftAppSelection()) return false;
  const QDateTime now = services_.clock ? services_.clock->now() : QDateTime::currentDateTimeUtc();
  if (services_.manualStartBlockReason && services_.manualStartBlockReason(preset->id, now)) return false;
  return true;
}

// Takes the duration from the store, the same value that setDurationSeconds() writes, and passes
// it on as if the dialog had been confirmed.
void KelvoFocusViewModel::beginCommandSession() {
  if (!commandCanStart() || !services_.store) return;
  const auto preset = presetDraft();
  if (!preset || !hasDraftAppSelection()) return;
  selectedPresetID_ = preset->id;
  beginDuration(services_.store->selectedLaunchDurationSeconds());
}

// Callers set this before they change the preset state, so the view already knows which transition
// applies when changed() arrives. The same motion twice in a row is not announced again.
void KelvoFocusViewModel::setPresetMotion(const QString& motion) {
  if (presetMotion_ == motion) return;
  presetMotion_ = motion;
  emit presetMotionChanged();
}

// The limit is tested before anything changes, so a refusal leaves the open preset and its draft
// as they were.
void KelvoFocusViewModel::openPresetEditorForNew() {
  if (services_.store && services_.store->presetsTowardLimit() >= kPresetLimit) {
    setShowPresetLimitAlert(true);
    return;
  }
  setPresetMotion(QStringLiteral("newPresetOpened"));
  selectedPresetID_.reset();
  editingPresetID_.reset();
  isCreatingPreset_ = true;
  showAddApps_ = false;
  showAddWebsite_ = false;
  newWebsiteDraft_.clear();
  presetSaveAttempted_ = false;
  // A new preset begun earlier is taken up again with its name, icon and rules. Otherwise an empty
  // draft is stored right away and made active, so that leaving and returning finds the creation
  // still open.
  if (services_.store && services_.store->newHomePresetDraft()) {
    applyNewPresetDraft(*services_.store->newHomePresetDraft());
    services_.store->activateNewHomePresetDraft();
  } else {
    draftPresetName_.clear();
    draftPresetIconID_ = kDefaultIconID;
    clearDraftRules();
    rememberNewPresetDraft();
  }
  publish();
  later([this] { setKeyboardFocusTarget(Target::plain(Target::presetName)); });
}

void KelvoFocusViewModel::cancelNewPresetCreation() {
  setPresetMotion(QStringLiteral("newPresetCancelled"));
  // The draft goes and its flag is cleared, so that the next New starts empty and the next
  // appear() doesn't fall back into creation.
  if (services_.store) {
    services_.store->setNewHomePresetDraft(std::nullopt);
    services_.store->setNewHomePresetDraftActive(false);
  }
  cancelNameDraftWrite();
  isCreatingPreset_ = false;
  presetSaveAttempted_ = false;
  draftPresetName_.clear();
  draftPresetIconID_ = kDefaultIconID;
  clearDraftRules();
  openDefaultPresetEditor();
  // The target is chosen when this runs, after the default editor has settled: a shown preset gets
  // its main control, and with none left the button that creates the first one is focused.
  later([this] {
    const bool shown = editingPresetID_ && services_.store && services_.store->getSession(*editingPresetID_);
    setKeyboardFocusTarget(shown ? presetPrimaryFocusTarget() : Target::plain(Target::createEmptyPreset));
  });
}

// Edit mode alone changes nothing in the draft, so the preset stays clean until a rule is altered.
// Without a stored preset behind the editor there is nothing to edit and the call is ignored.
void KelvoFocusViewModel::beginEditingPreset() {
  if (isCreatingPreset_ || !presetDraft()) return;
  setPresetMotion(QStringLiteral("editMode"));
  isEditingPreset_ = true;
  publish();
  later([this] { setKeyboardFocusTarget(Target::plain(Target::addBlockedApp)); });
}

// Goes back to the stored rules. The kept draft has to be gone before loadPresetDraft(), which
// prefers a kept draft to the stored preset and would otherwise bring the discarded changes back.
void KelvoFocusViewModel::cancelPresetChanges() {
  if (!editingPresetID_ || !services_.store) return;
  const auto saved = services_.store->getSession(*editingPresetID_);
  if (!saved) return;
  setPresetMotion(QStringLiteral("editMode"));
  // clearHomePresetDraft() takes no id; the activation just before it names the preset whose draft
  // is meant.
  services_.store->activateHomePresetDraft(saved->id);
  services_.store->clearHomePresetDraft();
  loadPresetDraft(*saved);
  publish();
  later([this] { setKeyboardFocusTarget(Target::plain(Target::editPreset)); });
}

QString KelvoFocusViewModel::editModeAnnouncement() const {
  return QStringLiteral("Editing %1. Add app, Add website, Save changes or Cancel.").arg(commandTitle());
}

QString KelvoFocusViewModel::launchBarAnnouncement() const {
  switch (launchBarForm()) {
    case LaunchBarForm::none: return {};
    case LaunchBarForm::scheduled: return QStringLiteral("This preset is controlled by Schedule. View Schedule.");
    case LaunchBarForm::controls: {
      QString said = QStringLiteral("Duration %1. Start Focus.").arg(durationLabel());
      if (const QString note = launchNote(); !note.isEmpty()) said += QLatin1Char(' ') + note;
      return said;
    }
  }
  return {};
}

// Enters edit mode and opens the app chooser in one step, so a preset without apps can be filled
// from read mode. No focus is posted, because showAddApps_ takes the keys from the screen behind
// it.
void KelvoFocusViewModel::chooseAppsForReadOnlyPreset() {
  if (isCreatingPreset_ || !presetDraft()) return;
  setPresetMotion(QStringLiteral("editMode"));
  isEditingPreset_ = true;
  showAddWebsite_ = false;
  showAddApps_ = true;
  publish();
}

// A refused save turns on the hint that presetFormFooter() shows, except for an unchanged stored
// preset, which has nothing to complain about. While storage needs recovery the call does nothing
// at all.
void KelvoFocusViewModel::savePresetDraft() {
  if (showsRecoveryBanner()) return;
  if (!canSavePresetDraft()) {
    if (isCreatingPreset_ || presetDraftIsDirty()) setPresetSaveAttempted(true);
    return;
  }
  presetSaveAttempted_ = false;
  if (isCreatingPreset_) {
    setPresetMotion(QStringLiteral("newPresetSaved"));
    saveNewPreset();
    // saveNewPreset() returns no result; having ended creation is its sign of success. After a
    // failure the focus and the form stay put so that the user can correct the entry.
    if (!isCreatingPreset_) focusAfterPresetSave();
    publish();
    return;
  }
  if (!presetDraftIsDirty()) return;
  const auto draft = presetDraft();
  if (!draft) return;
  setPresetMotion(QStringLiteral("editMode"));
  // services_.store needs no test here: presetDraft() above gave a preset, which it can't do
  // without a store.
  const auto result = services_.store->updateSessionResult(*draft);
  if (result == SessionStore::MutationResult::success) {
    // Edit mode ends only on success. After a failure it stays on with the draft intact, and the
    // result is shown instead.
    isEditingPreset_ = false;
    focusAfterPresetSave();
  } else {
    presentMutationResult(result);
  }
  publish();
}

void KelvoFocusViewModel::saveNewPreset() {
  if (!services_.store) return;
  // The trimmed name is what gets stored, so " Work " becomes "Work" and a name of spaces alone is
  // refused. The draft keeps the untrimmed text.
  const QString name = draftPresetName_.trimmed();
  if (name.isEmpty() || !hasDraftAppSelection()) return;
  FocusSessionPreset preset;
  preset.id = QUuid::createUuid();
  preset.name = name;
  preset.excludedSystemAppBundleIDs = sortedList(draftExcludedSystemAppBundleIDs_);
  preset.blockedDomains = draftBlockedDomains_;
  // Both lists are filled in the same step because identifier and name belong together by
  // position.
  for (const auto& app : draftBlockedApps_) {
    preset.blockedAppBundleIDs.append(app.bundleID);
    preset.blockedAppNames.append(app.appName);
  }
  preset.icon = draftPresetIconID_;
  preset.createdAt = services_.clock ? services_.clock->now() : QDateTime::currentDateTimeUtc();
  // The new preset is listed while creation is still on: the list change leaves the launcher alone.
  const auto result = services_.store->createSessionResult(preset);
  // On failure the method leaves before any creation state is cleared, so the form keeps what was
  // typed and can be saved again.
  if (result != SessionStore::MutationResult::success) {
    presentMutationResult(result);
    return;
  }
  // The pending name write is dropped before the draft is removed, as its text is now part of a
  // saved preset.
  cancelNameDraftWrite();
  services_.store->setNewHomePresetDraft(std::nullopt);
  services_.store->setNewHomePresetDraftActive(false);
  isCreatingPreset_ = false;
  selectedPresetID_ = preset.id;
  // Read back from the store instead of using `preset`, so that the draft starts from what the
  // store really holds and isn't dirty at once.
  if (const auto saved = services_.store->getSession(preset.id)) loadPresetDraft(*saved);
}

// A storage failure leads to the reset question and a full list to the limit alert; the others
// give a message. All of these also switch off the screen's keyboard layer until they are
// dismissed.
void KelvoFocusViewModel::presentMutationResult(SessionStore::MutationResult result) {
  using R = SessionStore::MutationResult;
  switch (result) {
    case R::success: return;
    case R::storageUnavailable: showStorageResetConfirmation_ = true; break;
    case R::limitReached: showPresetLimitAlert_ = true; break;
    case R::invalidName:
      presetSaveErrorMessage_ = QStringLiteral("A preset needs a name. The changes weren't saved.");
      break;
    case R::duplicateID:
      presetSaveErrorMessage_ = QStringLiteral("A preset with this ID already exists. The preset wasn't saved.");
      break;
    case R::notFound:
      presetSaveErrorMessage_ = QStringLiteral("This preset no longer exists, so the changes weren't saved.");
      break;
  }
  emit changed();
}

// The target is chosen now but set later, once the launch bar has replaced the form. A preset with
// an enabled schedule rule shows View Schedule in place of Start, so that choice overrides the
// others.
void KelvoFocusViewModel::focusAfterPresetSave() {
  Target target = commandCanStart() ? Target::plain(Target::startFocus) : Target::plain(Target::editPreset);
  if (editingPresetID_ && services_.hasEnabledScheduleRule && services_.store &&
      services_.store->getSession(*editingPresetID_) && services_.hasEnabledScheduleRule(*editingPresetID_))
    target = Target::plain(Target::viewSchedule);
  later([this, target] { setKeyboardFocusTarget(target); });
}

// ---------------------------------------------------------------- storage recovery

void KelvoFocusViewModel::confirmStorageReset() {
  showStorageResetConfirmation_ = false;
  // The error is tested again because it may have gone while the question was open; the reset runs
  // only while it still holds, and its failure leaves a message.
  if (services_.store && services_.store->hasUnrecoverablePersistenceError() &&
      !services_.store->resetUnrecoverableStorage())
    presetSaveErrorMessage_ = kStorageResetFailedMessage;
  publish();
}

// ---------------------------------------------------------------- drafts

FocusPresetForm KelvoFocusViewModel::presetForm() const {
  return {draftBlockedApps_, draftExcludedSystemAppBundleIDs_, draftBlockedDomains_};
}

// The counterpart of presetForm(): a rule change takes the form, alters it and writes it back
// here. This stores and announces nothing, so callers go on with draftDidChange() and then
// publish().
void KelvoFocusViewModel::writeForm(const FocusPresetForm& form) {
  draftBlockedApps_ = form.blockedApps;
  draftExcludedSystemAppBundleIDs_ = form.excludedSystemAppBundleIDs;
  draftBlockedDomains_ = form.blockedDomains;
}

// Empties the rules in memory only. The draft's name and icon stay, and a draft kept in the store
// is not touched.
void KelvoFocusViewModel::clearDraftRules() {
  draftBlockedApps_.clear();
  draftExcludedSystemAppBundleIDs_.clear();
  draftBlockedDomains_.clear();
}

// The stored preset with the draft's rules laid over it; name, icon and dates remain those of the
// store. The result is a copy and saves nothing. It is empty while creating, because
// editingPresetID_ is unset then, and also once the preset has been deleted, so most callers use
// it as the test for an open preset.
std::optional<FocusSessionPreset> KelvoFocusViewModel::presetDraft() const {
  if (!editingPresetID_ || !services_.store) return std::nullopt;
  auto preset = services_.store->getSession(*editingPresetID_);
  if (!preset) return std::nullopt;
  preset->excludedSystemAppBundleIDs = sortedList(draftExcludedSystemAppBundleIDs_);
  preset->blockedDomains = draftBlockedDomains_;
  preset->blockedAppBundleIDs.clear();
  preset->blockedAppNames.clear();
  for (const auto& app : draftBlockedApps_) {
    preset->blockedAppBundleIDs.append(app.bundleID);
    preset->blockedAppNames.append(app.appName);
  }
  return preset;
}

// Excluded system apps count as a selection too. Websites count only while website blocking is on:
// a preset holding just example.com can't start when it is off.
bool KelvoFocusViewModel::hasDraftAppSelection() const {
  return !draftBlockedApps_.isEmpty() || !draftExcludedSystemAppBundleIDs_.isEmpty() ||
         (isWebsiteBlockingEnabled() && !draftBlockedDomains_.isEmpty());
}

// Covers the rules alone, since name and icon of a stored preset are not part of its draft. A
// preset being created or deleted counts as clean.
bool KelvoFocusViewModel::presetDraftIsDirty() const {
  if (!editingPresetID_ || !services_.store) return false;
  const auto saved = services_.store->getSession(*editingPresetID_);
  return saved && rulesDiffer(presetForm(), *saved);
}

bool KelvoFocusViewModel::rulesDiffer(const FocusPresetForm& draft, const FocusSessionPreset& saved) {
  // The saved side as a draft is built from it: a stored name list shorter than
  // its identifiers reads each missing name as the identifier.
  if (draft.blockedApps != pairsOf(saved)) return true;
  if (draft.excludedSystemAppBundleIDs != setOf(saved.excludedSystemAppBundleIDs)) return true;
  // Domains are compared without regard to order, on sorted copies: saved b.com, a.com and drafted
  // a.com, b.com are equal. addWebsitesPressed() sorts the draft, so an order-sensitive test would
  // report a change where none was made. Blocked apps, in contrast, are compared in order.
  QStringList draftDomains = draft.blockedDomains;
  QStringList savedDomains = saved.blockedDomains;
  std::sort(draftDomains.begin(), draftDomains.end());
  std::sort(savedDomains.begin(), savedDomains.end());
  return draftDomains != savedDomains;
}

// To be called after each rule change, once the draft fields are written. For a new preset the
// whole draft is stored, name included, so a name write still waiting is no longer needed.
void KelvoFocusViewModel::draftDidChange() {
  if (isCreatingPreset_) {
    cancelNameDraftWrite();
    rememberNewPresetDraft();
  } else if (editingPresetID_) {
    rememberPresetDraft();
  }
}

// Stores the rules even when they equal the saved ones; loadPresetDraft() relies on this to make
// the opened preset's draft the one restored at the next visit.
void KelvoFocusViewModel::rememberPresetDraft() {
  if (!editingPresetID_ || !services_.store) return;
  QStringList ids, names;
  for (const auto& app : draftBlockedApps_) {
    ids.append(app.bundleID);
    names.append(app.appName);
  }
  services_.store->rememberHomePresetDraft(*editingPresetID_, sortedList(draftExcludedSystemAppBundleIDs_),
                                           draftBlockedDomains_, ids, names);
}

// Keeps the new preset as it stands, with an untrimmed and possibly empty name; validity is
// checked on saving. Ends early if the store already holds the same active draft, which spares
// three store calls.
void KelvoFocusViewModel::rememberNewPresetDraft() {
  if (!services_.store) return;
  NewHomePresetDraft draft;
  draft.name = draftPresetName_;
  draft.iconID = draftPresetIconID_;
  for (const auto& app : draftBlockedApps_) {
    draft.blockedAppBundleIDs.append(app.bundleID);
    draft.blockedAppNames.append(app.appName);
  }
  draft.excludedSystemAppBundleIDs = SessionStore::normalizedBundleIDs(sortedList(draftExcludedSystemAppBundleIDs_));
  draft.blockedDomains = draftBlockedDomains_;
  SessionStore& store = *services_.store;
  if (store.newHomePresetDraft() == draft && store.isNewHomePresetDraftActive()) return;
  store.setNewHomePresetDraft(draft);
  store.setNewHomePresetDraftActive(true);
  // Making the new-preset draft active leaves no saved preset's draft active.
  store.activateNewHomePresetDraft();
}

// Opens a preset in the editor. A draft kept for it wins over its stored rules, so unsaved changes
// survive switching to another preset and back; without one the stored rules become the draft and
// are remembered.
void KelvoFocusViewModel::loadPresetDraft(const FocusSessionPreset& preset) {
  isCreatingPreset_ = false;
  editingPresetID_ = preset.id;
  presetSaveAttempted_ = false;
  SessionStore* store = services_.store;
  if (store && store->homePresetDrafts().contains(preset.id)) {
    applyPresetDraft(store->homePresetDrafts().value(preset.id));
    store->activateHomePresetDraft(preset.id);
    // Decided after the fields are filled: a kept draft that differs reopens in edit mode, where
    // Save and Cancel are offered for it.
    isEditingPreset_ = presetDraftIsDirty();
  } else {
    draftBlockedApps_ = pairsOf(preset);
    draftExcludedSystemAppBundleIDs_ = setOf(preset.excludedSystemAppBundleIDs);
    draftBlockedDomains_ = preset.blockedDomains;
    isEditingPreset_ = false;
    rememberPresetDraft();
  }
  // Taken anew for this preset, so that the next publish() doesn't mistake the difference between
  // two presets for a change of this one.
  lastDirty_ = presetDraftIsDirty();
}

// Fills the rules only. The caller sets editingPresetID_, and may ask presetDraftIsDirty() only
// after this call.
void KelvoFocusViewModel::applyPresetDraft(const HomePresetDraft& draft) {
  draftBlockedApps_ = pairsOf(draft.blockedAppBundleIDs, draft.blockedAppNames);
  draftExcludedSystemAppBundleIDs_ = setOf(draft.excludedSystemAppBundleIDs);
  draftBlockedDomains_ = draft.blockedDomains;
}

void KelvoFocusViewModel::applyNewPresetDraft(const NewHomePresetDraft& draft) {
  draftPresetName_ = draft.name;
  draftPresetIconID_ = draft.iconID;
  draftBlockedApps_ = pairsOf(draft.blockedAppBundleIDs, draft.blockedAppNames);
  draftExcludedSystemAppBundleIDs_ = setOf(draft.excludedSystemAppBundleIDs);
  draftBlockedDomains_ = draft.blockedDomains;
}

void KelvoFocusViewModel::cancelNameDraftWrite() {
  // Destroying the handle cancels the write, so a cancelled one never runs.
  pendingNameDraftWrite_.reset();
  // Kept apart from the handle, which stays set after the write has run. disappear() relies on
  // this flag to know whether a write is still owed.
  nameDraftWritePending_ = false;
}

// Each call cancels the write before it, so typing "Work" quickly gives four calls but one write,
// after the last letter. Without a clock nothing is scheduled; the name then reaches the store
// with the next rule change.
void KelvoFocusViewModel::scheduleNameDraftWrite() {
  cancelNameDraftWrite();
  if (!services_.clock) return;
  nameDraftWritePending_ = true;
  // The handle stays until the next write or cancel: it owns the closure that runs.
  pendingNameDraftWrite_ = services_.clock->after(kNameDraftWriteDelaySeconds, [this] {
    // Cleared first, since the write is no longer owed. Creation may have ended during the delay,
    // and storing then would bring back a draft that was saved or discarded.
    nameDraftWritePending_ = false;
    if (isCreatingPreset_) rememberNewPresetDraft();
    emit changed();
  });
}

// ---------------------------------------------------------------- keyboard order

bool KelvoFocusViewModel::keyboardLayerIsActive() const {
  return appChooserKeyboardIsActive() && !showAddApps_;
}

// The keys belong to the app chooser or, with showAddApps_ off, to the screen behind it. The
// chooser's own flag is left out here on purpose of its use: keyboardLayerIsActive() adds it. A
// new dialog or alert needs its flag here and in websiteDialogKeyboardIsActive().
bool KelvoFocusViewModel::appChooserKeyboardIsActive() const {
  return keyboardNavigationIsActive_ && sessionState_ == State::idle && !showDurationModal_ && !showDurationPicker_ &&
         !showAddWebsite_ && !showPresetLimitAlert_ && !showStorageResetConfirmation_ &&
         !presetDeletionConfirmationPresented_ && !presetSaveErrorMessage_;
}

// The same conditions with the two add dialogs exchanged: showAddApps_ blocks this one, and
// showAddWebsite_ is not asked because it is this dialog's own.
bool KelvoFocusViewModel::websiteDialogKeyboardIsActive() const {
  return keyboardNavigationIsActive_ && sessionState_ == State::idle && !showDurationModal_ && !showDurationPicker_ &&
         !showAddApps_ && !showPresetLimitAlert_ && !showStorageResetConfirmation_ &&
         !presetDeletionConfirmationPresented_ && !presetSaveErrorMessage_;
}

// Follows the form from top to bottom. One app and one website give four stops: remove app, Add
// app, remove website, Add website.
QList<Target> KelvoFocusViewModel::presetRuleKeyboardFocusOrder() const {
  QList<Target> order;
  for (const auto& app : draftBlockedApps_) order << Target::text(Target::removeBlockedApp, app.bundleID);
  order << Target::plain(Target::addBlockedApp);
  for (const auto& domain : draftBlockedDomains_) order << Target::text(Target::removeWebsite, domain);
  order << Target::plain(Target::addWebsite);
  return order;
}

// Lists the controls Tab can reach in the current mode; a focus outside this list is treated as no
// focus by moveRootKeyboardFocus(), takeKeyboard() and cancelDuration(). It has to match what the
// view shows, so a control added or hidden there needs the same change here.
QList<Target> KelvoFocusViewModel::rootKeyboardFocusOrder() const {
  QList<Target> order;
  const bool locked = showsRecoveryBanner();
  if (locked) order << Target::plain(Target::resetPresetStorage);
  const auto shown = editingPresetID_ && services_.store ? services_.store->getSession(*editingPresetID_) : std::nullopt;
  if (isCreatingPreset_) {
    order << Target::plain(Target::presetName) << presetRuleKeyboardFocusOrder()
          << Target::plain(Target::cancelNewPreset);
    // Save can't be used while storage needs recovery, so it is no stop then; cancelling still is.
    if (!locked) order << Target::plain(Target::savePreset);
  } else if (!shown) {
    order << Target::plain(hasVisiblePresets() ? Target::createPresetHeader : Target::createEmptyPreset);
  } else if (isEditingPreset_) {
    order << presetRuleKeyboardFocusOrder() << Target::plain(Target::cancelPresetChanges);
    if (!locked) order << Target::plain(Target::savePreset);
  } else {
    order << Target::plain(Target::editPreset);
    // Read mode offers Add app just for a preset without blocked apps, the case that
    // chooseAppsForReadOnlyPreset() serves.
    if (draftBlockedApps_.isEmpty()) order << Target::plain(Target::addBlockedApp);
    // The same test as in launchBarForm(): a scheduled preset has View Schedule where others have
    // the duration and Start.
    if (services_.hasEnabledScheduleRule && services_.hasEnabledScheduleRule(shown->id)) {
      order << Target::plain(Target::viewSchedule);
    } else {
      order << Target::plain(Target::durationMenu);
      if (commandCanStart()) order << Target::plain(Target::startFocus);
    }
  }
  order << libraryKeyboardFocusOrder();
  return order;
}

// The part below the launcher, also used alone as the page ring of a running session. The selected
// preset has no Use stop: with three presets and the second selected, the order is create, use 1,
// delete 1, delete 2, use 3, delete 3.
QList<Target> KelvoFocusViewModel::libraryKeyboardFocusOrder() const {
  QList<Target> order;
  const auto visible = visiblePresets();
  if (visible.isEmpty()) return order;
  order << Target::plain(Target::savedPresetCreate);
  for (const auto& p : visible) {
    if (selectedPresetID_ != p.id) order << Target::preset(Target::presetUse, p.id);
    order << Target::preset(Target::presetDelete, p.id);
  }
  return order;
}

bool KelvoFocusViewModel::moveRootKeyboardFocus(bool forward) {
  const QList<Target> order = rootKeyboardFocusOrder();
  if (order.isEmpty()) return false;
  const auto current = keyboardFocusTarget();
  // -1 stands both for no focus and for a focus outside the order. Either way forward begins at
  // the first stop and backward at the last.
  const qsizetype at = current ? order.indexOf(*current) : -1;
  // The count is added before the remainder because C++ keeps a negative sign: with five stops,
  // back from 0 gives (0 - 1 + 5) % 5 = 4, and forward from 4 gives (4 + 1 + 5) % 5 = 0.
  const qsizetype count = order.size();
  if (at < 0)
    setKeyboardFocusTarget(forward ? order.first() : order.last());
  else
    setKeyboardFocusTarget(order.at((at + (forward ? 1 : -1) + count) % count));
  return true;
}

// Handles the two focus moves and returns false for the rest, as for an empty order, so the caller
// can tell that the key was not used.
bool KelvoFocusViewModel::handleKeyboardCommand(int command) {
  // The window's keyboard layer numbers its commands in this same order.
  using C = SessionKeyboardNavigation::Command;
  switch (C(command)) {
    case C::focusNext: return moveRootKeyboardFocus(true);
    case C::focusPrevious: return moveRootKeyboardFocus(false);
    default: return false;
  }
}

// ---------------------------------------------------------------- launch bar

QString KelvoFocusViewModel::commandTitle() const {
  if (isCreatingPreset_) return QStringLiteral("New focus preset");
  if (const auto preset = presetDraft()) return preset->name;
  return QStringLiteral("No focus preset");
}

// Counts the draft, so the line follows each change before it is saved. Creation has no subtitle
// at all, which nullopt tells apart from an empty text.
std::optional<QString> KelvoFocusViewModel::commandSubtitle() const {
  if (isCreatingPreset_) return std::nullopt;
  if (presetDraft())
    return FocusPresetForm::summary(int(draftBlockedApps_.size()), int(draftBlockedDomains_.size()),
                                    int(draftExcludedSystemAppBundleIDs_.size()));
  return QStringLiteral("Create a preset to start a session");
}

QString KelvoFocusViewModel::presetBadgeSymbol() const {
  if (isCreatingPreset_) return QStringLiteral("plus");
  const auto preset = presetDraft();
  return preset ? PresetIconCatalog::symbolName(preset->icon) : QStringLiteral("plus");
}

// While creating or editing, the form's footer carries Save and Cancel, so the header offers no
// action of its own.
KelvoFocusViewModel::HeaderAction KelvoFocusViewModel::headerAction() const {
  if (isCreatingPreset_) return HeaderAction::none;
  if (!presetDraft()) return HeaderAction::createPreset;
  return isEditingPreset_ ? HeaderAction::none : HeaderAction::edit;
}

QString KelvoFocusViewModel::headerActionName() const {
  switch (headerAction()) {
    case HeaderAction::createPreset: return QStringLiteral("createPreset");
    case HeaderAction::edit: return QStringLiteral("edit");
    case HeaderAction::none: return QStringLiteral("none");
  }
  return {};
}

// No launch bar while creating or editing. Outside these modes an enabled schedule rule replaces
// the manual controls.
KelvoFocusViewModel::LaunchBarForm KelvoFocusViewModel::launchBarForm() const {
  const auto preset = presetDraft();
  if (!preset || isCreatingPreset_ || isEditingPreset_) return LaunchBarForm::none;
  if (services_.hasEnabledScheduleRule && services_.hasEnabledScheduleRule(preset->id)) return LaunchBarForm::scheduled;
  return LaunchBarForm::controls;
}

QString KelvoFocusViewModel::launchBarFormName() const {
  switch (launchBarForm()) {
    case LaunchBarForm::none: return QStringLiteral("none");
    case LaunchBarForm::scheduled: return QStringLiteral("scheduled");
    case LaunchBarForm::controls: return QStringLiteral("controls");
  }
  return {};
}

// The reason that makes commandCanStart() refuse, as text for the user. A preset without any
// effective rule can't start either but gives no note, so an empty note doesn't mean that Start is
// available.
QString KelvoFocusViewModel::launchNote() const {
  const auto preset = presetDraft();
  if (!preset || !services_.manualStartBlockReason) return {};
  const QDateTime now = services_.clock ? services_.clock->now() : QDateTime::currentDateTimeUtc();
  return services_.manualStartBlockReason(preset->id, now).value_or(QString()).trimmed();
}

// Starts the draft, unsaved rules included, without writing them to the stored preset. It doesn't
// test for a running session; beginDuration() has done that before calling.
void KelvoFocusViewModel::beginSession(qint64 seconds) {
  const auto preset = presetDraft();
  if (!preset) return;
  selectedPresetID_ = preset->id;
  publish();
  const StartingHere starting(root_);
  if (services_.startSession) services_.startSession(*preset, std::max<qint64>(seconds, 0));
}

void KelvoFocusViewModel::viewSchedule() {
  // A callback set on this object takes precedence; the root's navigation is used only without
  // one.
  if (showSchedule)
    showSchedule();
  else if (root_ && root_->navigationModel())
    root_->navigationModel()->showSchedule();
}

// ---------------------------------------------------------------- duration

int KelvoFocusViewModel::durationSeconds() const {
  return services_.store ? int(services_.store->selectedLaunchDurationSeconds()) : 0;
}

// Negative values are stored as 0. Nothing is emitted here, and without a store the call has no
// effect.
void KelvoFocusViewModel::setDurationSeconds(int seconds) {
  // The store announces a change, which this screen republishes.
  if (services_.store) services_.store->setSelectedLaunchDurationSeconds(std::max(seconds, 0));
}

QString KelvoFocusViewModel::durationLabel() const { return DurationChoice::label(durationSeconds()); }

void KelvoFocusViewModel::setShowDurationPicker(bool shown) {
  if (showDurationPicker_ == shown) return;
  showDurationPicker_ = shown;
  emit changed();
}

QString KelvoFocusViewModel::durationSubtitle() const {
  const auto preset = editingPresetID_ && services_.store ? services_.store->getSession(*editingPresetID_) : std::nullopt;
  return preset ? preset->name : QString();
}

void KelvoFocusViewModel::setPresetDeletionConfirmationPresented(bool shown) {
  if (presetDeletionConfirmationPresented_ == shown) return;
  presetDeletionConfirmationPresented_ = shown;
  emit changed();
}

// ---------------------------------------------------------------- footer

std::optional<QString> KelvoFocusViewModel::presetSaveIssue() const {
  // A name is passed only while creating, because a stored preset's name can't be changed in this
  // form.
  return presetForm().saveIssue(isCreatingPreset_ ? std::optional<QString>(draftPresetName_) : std::nullopt,
                                isWebsiteBlockingEnabled());
}

// A new preset may be saved as soon as nothing is missing; a stored one must also differ from what
// is saved. The recovery lock comes first and overrides both.
bool KelvoFocusViewModel::canSavePresetDraft() const {
  if (showsRecoveryBanner()) return false;
  if (presetSaveIssue()) return false;
  if (isCreatingPreset_) return true;
  return presetDraftIsDirty();
}

QString KelvoFocusViewModel::presetSaveHelp() const {
  if (showsRecoveryBanner())
    return QStringLiteral(
        "Preset storage needs recovery. Preset changes are disabled to avoid overwriting the unreadable data.");
  return isCreatingPreset_ ? QStringLiteral("Save this preset") : QStringLiteral("Save changes to this preset");
}

// An invalid QVariant means that there is no form to show a footer for. `issue` is filled whenever
// something is missing, `hint` only after a refused save, so a form just opened doesn't greet the
// user with an error. `cancelTarget` is a plain target name that focusByKey() accepts.
QVariant KelvoFocusViewModel::presetFormFooter() const {
  if (!isCreatingPreset_ && (!isEditingPreset_ || !presetDraft())) return {};
  const auto issue = presetSaveIssue();
  QVariantMap footer{
      {QStringLiteral("saveTitle"), isCreatingPreset_ ? QStringLiteral("Save preset") : QStringLiteral("Save changes")},
      {QStringLiteral("canSave"), canSavePresetDraft()},
      {QStringLiteral("isSaveLocked"), showsRecoveryBanner()},
      {QStringLiteral("issue"), issue.value_or(QString())},
      {QStringLiteral("hint"), presetSaveAttempted_ ? issue.value_or(QString()) : QString()},
      {QStringLiteral("status"),
       !isCreatingPreset_ && presetDraftIsDirty() ? QStringLiteral("Unsaved changes") : QString()},
      {QStringLiteral("saveHelp"), presetSaveHelp()},
      {QStringLiteral("cancelHelp"), isCreatingPreset_ ? QString() : QStringLiteral("Discard unsaved changes")},
      {QStringLiteral("cancelTarget"), isCreatingPreset_ ? QStringLiteral("cancelNewPreset")
                                                         : QStringLiteral("cancelPresetChanges")}};
  return footer;
}

// ---------------------------------------------------------------- rule changes

void KelvoFocusViewModel::removeVisibleApp(const QString& bundleID) {
  // The next focus is worked out before the removal, while the position is still known. With apps
  // a, b and c, removing b leads to c, and removing c leads to Add app.
  const QStringList ids = draftBlockedAppBundleIDs();
  const qsizetype at = ids.indexOf(bundleID);
  const Target next = at >= 0 && at + 1 < ids.size() ? Target::text(Target::removeBlockedApp, ids.at(at + 1))
                                                      : Target::plain(Target::addBlockedApp);
  FocusPresetForm form = presetForm();
  form.blockedApps.removeIf([&](const FocusPresetBlockedApp& app) { return app.bundleID == bundleID; });
  writeForm(form);
  draftDidChange();
  // Moves the focus only if it was on the removed row; removing another app by mouse leaves it
  // alone. Done before publish(), so the view never redraws with a focus on a row that is gone.
  if (keyboardFocusTarget() == Target::text(Target::removeBlockedApp, bundleID)) setKeyboardFocusTarget(next);
  publish();
}

// Works like removeVisibleApp(), with the successor looked up before the removal. removeAll also
// takes out repeated entries of the domain.
void KelvoFocusViewModel::removeWebsite(const QString& domain) {
  const qsizetype at = draftBlockedDomains_.indexOf(domain);
  const Target next = at >= 0 && at + 1 < draftBlockedDomains_.size()
                          ? Target::text(Target::removeWebsite, draftBlockedDomains_.at(at + 1))
                          : Target::plain(Target::addWebsite);
  FocusPresetForm form = presetForm();
  form.blockedDomains.removeAll(domain);
  writeForm(form);
  draftDidChange();
  if (keyboardFocusTarget() == Target::text(Target::removeWebsite, domain)) setKeyboardFocusTarget(next);
  publish();
}

// The two inputs are treated differently: the apps are handed to addApps(), while the excluded
// system apps replace the whole set. A caller therefore has to pass all exclusions, not just new
// ones.
void KelvoFocusViewModel::applyAppPickerChanges(const QList<FocusPresetBlockedApp>& apps,
                                                const QSet<QString>& excludedSystemAppBundleIDs) {
  showAddApps_ = false;
  FocusPresetForm form = presetForm();
  form.addApps(apps);
  form.excludedSystemAppBundleIDs = excludedSystemAppBundleIDs;
  writeForm(form);
  draftDidChange();
  publish();
}

// The form QML calls. A missing key reads as an empty string, since QVariantMap gives an invalid
// value for it.
void KelvoFocusViewModel::applyAppPicker(const QVariantList& apps, const QStringList& excludedSystemAppBundleIDs) {
  QList<FocusPresetBlockedApp> pairs;
  for (const auto& value : apps) {
    const QVariantMap app = value.toMap();
    pairs.append({app.value(QStringLiteral("bundleID")).toString(), app.value(QStringLiteral("appName")).toString()});
  }
  applyAppPickerChanges(pairs, setOf(excludedSystemAppBundleIDs));
}

// All or nothing: if three entries are given and one can't be normalised, 2 < 3 ends the call
// before anything changes, and the dialog stays open with its text.
void KelvoFocusViewModel::addWebsitesPressed(const QStringList& domains) {
  QStringList normalized;
  for (const auto& text : domains)
    if (const auto domain = DomainNormalizer::normalize(text)) normalized.append(*domain);
  if (domains.isEmpty() || normalized.size() < domains.size()) return;
  newWebsiteDraft_.clear();
  showAddWebsite_ = false;
  QStringList merged = draftBlockedDomains_ + normalized;
  // Sorted first because std::unique removes only neighbouring repeats: b.com plus a.com and b.com
  // becomes a.com, b.com.
  std::sort(merged.begin(), merged.end());
  merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
  draftBlockedDomains_ = merged;
  draftDidChange();
  if (services_.iconStore) {
    // Goes through the websites just entered, not the whole list. One that already has an icon
    // address keeps it; the others get the default address.
    for (const auto& domain : normalized) {
      if (services_.iconStore->iconURL(domain)) continue;
      if (const auto url = WebsiteIconStore::defaultIconURL(domain)) services_.iconStore->setIconURL(url, domain);
    }
  }
  publish();
}

// Returns null without a factory. The chooser starts from the draft, not the stored preset, so
// unsaved choices show up in it and come back through applyAppPickerChanges().
KelvoAddAppsModel* KelvoFocusViewModel::makeAppPicker(QObject* parent) {
  if (!services_.makeAppPicker) return nullptr;
  KelvoAddAppsModel* picker = services_.makeAppPicker(parent);
  picker->setSelectionTitle(QStringLiteral("Choose apps to block"));
  picker->setExistingBundleIDs(draftBlockedAppBundleIDs());
  picker->setExcludedSystemAppBundleIDs(draftExcludedList());
  return picker;
}

// The dialog gets the draft's websites and the text typed so far, which stays in newWebsiteDraft_
// until the entry is added, cancelled or begun anew.
KelvoAddWebsiteModel* KelvoFocusViewModel::makeWebsiteDialog(QObject* parent) {
  if (!services_.makeWebsiteDialog) return nullptr;
  KelvoAddWebsiteModel* dialog = services_.makeWebsiteDialog(parent);
  dialog->setTitle(QStringLiteral("Add website"));
  // The same example domain as the message for an entry that is not a website.
  dialog->setPlaceholder(QStringLiteral("e.g. ") + DomainEntryValidation::kExampleDomain);
  dialog->setExistingDomains(draftBlockedDomains_);
  dialog->setDraft(newWebsiteDraft_);
  return dialog;
}

void KelvoFocusViewModel::openAddApps() {
  showAddWebsite_ = false;
  showAddApps_ = true;
  emit changed();
}

// Only one add dialog is open at a time, so the app chooser is closed. The text of an earlier
// entry is dropped before the dialog shows, and makeWebsiteDialog() then starts it empty.
void KelvoFocusViewModel::openAddWebsite() {
  showAddApps_ = false;
  newWebsiteDraft_.clear();
  showAddWebsite_ = true;
  emit changed();
}

void KelvoFocusViewModel::cancelAddWebsite() {
  newWebsiteDraft_.clear();
  showAddWebsite_ = false;
  emit changed();
}
