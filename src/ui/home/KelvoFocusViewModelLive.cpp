// The home screen over the program's own stores, schedule and session engine.
#include "enforcement/FocusEnforcer.h"
#include "enforcement/InstalledAppsCatalog.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsPlaces.h"
#include "platform/UserDefaults.h"
#include "session/ScheduleStore.h"
#include "session/FocusSessionManager.h"
#include "session/SessionFeedbackRouter.h"
#include "session/SessionStore.h"
#include "web/WebsiteIconStore.h"
#include "ui/home/KelvoFocusViewModel.h"
#include "ui/session/ActiveSessionViewModel.h"
#include "web/WebsiteBlocker.h"

// The stores go in as raw pointers to shared instances, so the returned struct owns none of them.
// The other services are lambdas that ask for their shared object each time they run, so the
// schedule is read as it stands at the press, not as it stood here.
KelvoFocusViewModel::Services KelvoFocusViewModel::liveServices() {
  Services services;
  services.store = &SessionStore::shared();
  services.clock = &Clock::shared();
  services.defaults = &UserDefaults::standard();
  services.iconStore = &WebsiteIconStore::shared();
  services.manualStartBlockReason = [](const QUuid& id, const QDateTime& at) {
    return ScheduleStore::shared().manualStartBlockReason(id, at);
  };
  services.hasEnabledScheduleRule = [](const QUuid& id) {
    const auto rule = ScheduleStore::shared().rule(id);
    // No rule and a switched-off rule both give false; the lookup is tested before it is
    // dereferenced.
    return rule && rule->isEnabled;
  };
  services.presentStartError = [](const QString& message) { SessionFeedbackRouter::shared().presentStartError(message); };
  services.startSession = [](const FocusSessionPreset& preset, qint64 seconds) {
    (void)FocusSessionManager::shared().startSessionFromPreset(preset, seconds, true,
                                                               FocusSessionManager::SessionStartOrigin::manual());
  };
  services.openSettingsPlace = [](const SettingsPlaces::Meaning& place) { SettingsPlaces::open(place); };
  services.prepareActiveSession = [](ActiveSessionViewModel& view) {
    view.setEnforcementNotice(FocusEnforcer::shared().notice());
    view.setWebsiteProtectionStatus(WebsiteBlocker::shared().protectionStatus());
    // The two calls above hand over the current values at once; the observer gets a getter instead
    // of a copy, so a later read sees the notice of that moment.
    view.observe(NotificationCenter::defaultCenter(), [] { return FocusEnforcer::shared().notice(); });
    view.setAutomationPlace([] { return SettingsPlaces::meaning(SettingsPlaces::Place::browserAutomation); });
    // The websites pop-over suggests from the same stores as the preset dialog.
    BlockedWebsitesPopoverModel* websites = view.websitesPopover();
    // The callback holds a plain pointer to the pop-over's model, so it must not run after that
    // model is gone.
    websites->setSources(KelvoAddWebsiteModel::live(websites, [websites] { websites->refresh(); }));
    view.appsPopover()->setCatalog(&InstalledAppsCatalog::shared());
  };
  // Each call makes a new model, which Qt deletes with its parent; given a null parent, the caller
  // has to delete it.
  services.makePresetList = [](QObject* parent) { return new PresetsTabModel(parent); };
  services.makeAppPicker = [](QObject* parent) { return new KelvoAddAppsModel(parent); };
  services.makeWebsiteDialog = [](QObject* parent) { return new KelvoAddWebsiteModel(parent); };
  return services;
}
