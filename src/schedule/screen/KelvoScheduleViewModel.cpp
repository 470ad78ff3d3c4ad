#include "schedule/screen/KelvoScheduleViewModel.h"

#include "platform/UserDefaults.h"
#include "schedule/screen/ScheduleNavigation.h"
#include "session/ScheduleStore.h"
#include "session/SessionConfiguration.h"

KelvoScheduleViewModel::KelvoScheduleViewModel(Services services, QObject* parent)
    : QObject(parent), s_(std::move(services)), now_(s_.clock.now()) {
  clockTimer_ = s_.clock.every(kRefreshInterval, [this] {
    now_ = s_.clock.now();
    rebuild();
  });
  runStatusObserver_ = s_.center.addObserver(Notifications::focusScheduleRunStatusDidChange, [this](const Notification&) {
    lastAutomaticStartFailure_ = s_.lastAutomaticStartFailure ? s_.lastAutomaticStartFailure() : std::nullopt;
    now_ = s_.clock.now();
    rebuild();
  });
  sessionsObserver_ =
      s_.center.addObserver(Notifications::sessionsDidChange, [this](const Notification&) { presetsChanged(); });
  connect(&s_.schedules, &ScheduleStore::rulesChanged, this, &KelvoScheduleViewModel::rebuild);
  for (const FocusSessionPreset& preset : s_.presets.sessions()) presetIDs_ << preset.id;
  rebuild();
}

QString KelvoScheduleViewModel::scheduleStatus(qsizetype enabledRules) {
  if (enabledRules == 0) return QStringLiteral("No active schedules");
  if (enabledRules == 1) return QStringLiteral("1 preset active while Kelvo is open");
  return QString::number(enabledRules) + QStringLiteral(" presets active while Kelvo is open");
}

QString KelvoScheduleViewModel::scheduleStatus() const {
  qsizetype enabled = 0;
  for (const FocusScheduleRule& rule : s_.schedules.rules())
    if (rule.isEnabled) ++enabled;
  return scheduleStatus(enabled);
}

QList<FocusSessionPreset> KelvoScheduleViewModel::namedPresets() const {
  QList<FocusSessionPreset> named;
  for (const FocusSessionPreset& preset : s_.presets.sessions())
    if (!preset.name.trimmed().isEmpty()) named << preset;
  return named;
}

void KelvoScheduleViewModel::prepare() {
  // The named presets only: a preset with no row here has no schedule the
  // user could see or turn off, so its rule goes.
  s_.schedules.prepare(namedPresets(), s_.presets.hasUnrecoverablePersistenceError());
}

void KelvoScheduleViewModel::appear() {
  prepare();
  lastAutomaticStartFailure_ = s_.lastAutomaticStartFailure ? s_.lastAutomaticStartFailure() : std::nullopt;
  rebuild();
}

void KelvoScheduleViewModel::presetsChanged() {
  QList<QUuid> ids;
  for (const FocusSessionPreset& preset : s_.presets.sessions()) ids << preset.id;
  if (ids != presetIDs_) {
    presetIDs_ = ids;
    prepare();
  }
  rebuild();
}

void KelvoScheduleViewModel::goHome() { s_.navigation.showFocus(); }

void KelvoScheduleViewModel::handleScheduleFailureAction(StartFailure failure) {
  switch (failure) {
    case StartFailure::noAppsOrSitesSelected:
    case StartFailure::websiteBlockingOff:
    case StartFailure::didNotStart:
      s_.navigation.showPresets();
      return;
    case StartFailure::accessibilityPermission: {
      if (!s_.accessibilityPlace || !s_.openSettingsPlace) return;
      const SettingsPlaces::Meaning place = s_.accessibilityPlace();
      if (SettingsPlaces::hasButton(place)) s_.openSettingsPlace(place);
      return;
    }
    case StartFailure::websiteBlockingSetup:
      s_.navigation.showAccessSettings();
      return;
  }
}

bool KelvoScheduleViewModel::isScheduledSessionRunning(const std::optional<QUuid>& ruleID) const {
  if (!ruleID) return false;
  const auto origin = s_.sessions.activeSessionOrigin();
  return origin && origin->scheduleRuleID == ruleID && s_.sessions.currentState() != FocusSessionManager::State::idle;
}

bool KelvoScheduleViewModel::websiteBlockingEnabled() const {
  const QVariant stored = s_.defaults.object(SessionConfiguration::kWebsiteBlockingEnabledKey);
  return stored.isValid() ? stored.toBool() : true;
}

ScheduleStore::MutationResult KelvoScheduleViewModel::update(const FocusScheduleRule& rule) {
  if (s_.presets.hasUnrecoverablePersistenceError()) return ScheduleStore::MutationResult::storageUnavailable();
  return s_.schedules.upsertRuleResult(rule);
}

void KelvoScheduleViewModel::rebuild() {
  const QList<FocusSessionPreset> presets = namedPresets();
  QList<SchedulePresetRowModel*> next;
  bool membershipChanged = presets.size() != rows_.size();
  for (qsizetype i = 0; i < presets.size(); ++i) {
    const FocusSessionPreset& preset = presets[i];
    // Rows keep their identity (and their message) by preset.
    SchedulePresetRowModel* row = nullptr;
    for (SchedulePresetRowModel* existing : rows_)
      if (existing->inputs().preset.id == preset.id) row = existing;
    if (!row) {
      row = new SchedulePresetRowModel([this](const FocusScheduleRule& r) { return update(r); },
                                       [this](StartFailure f) { handleScheduleFailureAction(f); },
                                       [this] { return s_.clock.now(); }, s_.calendar, this);
    }
    if (i >= rows_.size() || rows_[i] != row) membershipChanged = true;
    SchedulePresetRowInputs in;
    in.preset = preset;
    in.rule = s_.schedules.rule(preset.id);
    in.now = now_;
    const std::optional<QUuid> ruleID = in.rule ? std::optional<QUuid>(in.rule->id) : std::nullopt;
    in.isSessionRunning = in.rule && isScheduledSessionRunning(ruleID);
    in.isSlotSuppressed = in.rule && s_.isSlotSuppressed && s_.isSlotSuppressed(ruleID, now_);
    in.isSlotSkippedForManualSession =
        in.rule && s_.isSlotSkippedForManualSession && s_.isSlotSkippedForManualSession(ruleID, now_);
    in.lastFailure = lastAutomaticStartFailure_;
    if (in.lastFailure && in.lastFailure->failure == StartFailure::accessibilityPermission && s_.accessibilityPlace)
      in.accessibilityPlace = s_.accessibilityPlace();
    in.websiteBlockingEnabled = websiteBlockingEnabled();
    row->setInputs(std::move(in));
    next << row;
  }
  for (SchedulePresetRowModel* old : rows_)
    if (!next.contains(old)) old->deleteLater();
  rows_ = next;
  if (membershipChanged) emit rowsChanged();
  emit changed();
}
