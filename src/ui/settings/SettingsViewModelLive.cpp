/*
 * Binds the settings screen's model to the program's shared managers. The functions it hands over
 * look their manager up at each call, so an answer is the manager's present one, while the
 * notification center, defaults, notifications, login item and hotkeys go over as plain pointers.
 * Changes travel the other way: once observe has been given a model, the managers' signals reach
 * it as its did-change calls.
 */
#include "account/KelvoSupabaseService.h"
#include "sounds/NatureSoundManager.h"
#include "sounds/SoundManager.h"
#include "hotkeys/HotkeyManager.h"
#include "platform/BundleInfo.h"
#include "updates/UpdateManager.h"
#include "platform/Accessibility.h"
#include "platform/LoginItem.h"
#include "platform/SettingsPlaces.h"
#include "platform/UserDefaults.h"
#include "session/FocusSessionManager.h"
#include "stats/AnalyticsManager.h"
#include "ui/session/AppIconProvider.h"
#include "ui/settings/SettingsViewModel.h"
#include "ui/tour/FirstRunTourController.h"
#include "web/PermissionsManager.h"

#include <QDesktopServices>
#include <QGuiApplication>

QString liveBrowserIconSource(const QString& bundleID) { return AppIconProvider::browserSourceIfAny(bundleID); }

// The result may be copied and kept: no function in it captures a local of this call, and its
// pointers are borrowed from objects that outlive the call.
SettingsServices liveSettingsServices() {
  SettingsServices s;
  s.center = &NotificationCenter::defaultCenter();
  s.defaults = &UserDefaults::standard();
  s.notifications = &NotificationManager::shared();
  s.loginItem = &LoginItem::shared();

  s.soundEffectsEnabled = [] { return SoundManager::shared().isEnabled(); };
  s.setSoundEffectsEnabled = [](bool on) { SoundManager::shared().setEnabled(on); };
  s.selectedSoundID = [] { return NatureSoundManager::shared().selectedSoundID(); };
  s.enabledSoundIDs = [] { return NatureSoundManager::shared().enabledSoundIDs(); };
  // No failure becomes nullopt. Otherwise the three fields are copied into the screen's own type,
  // so the result does not refer back to the manager's failure.
  s.soundLoadFailure = []() -> std::optional<SettingsSoundFailure> {
    const auto& failure = NatureSoundManager::shared().loadFailure();
    if (!failure) return std::nullopt;
    return SettingsSoundFailure{failure->soundID, failure->soundTitle, failure->message};
  };
  s.setSound = [](const QString& id, bool on) { NatureSoundManager::shared().setSound(id, on); };
  s.retryFailedSound = [] { NatureSoundManager::shared().retryFailedSound(); };

  // The analytics key is read after the manager exists, as it may settle it.
  s.setAnalyticsConsent = [](bool on) { AnalyticsManager::shared().setConsent(on); };
  // Serves both updaterCanRun and updaterReady, so the two agree here. Every availability kind but
  // updaterReady answers false.
  const auto ready = [] {
    return UpdateManager::shared().availability().kind == UpdateManager::Availability::Kind::updaterReady;
  };
  s.updaterCanRun = ready;
  s.updaterReady = ready;
  s.automaticallyChecksForUpdates = [] { return UpdateManager::shared().automaticallyChecksForUpdates(); };
  s.setAutomaticallyChecksForUpdates = [](bool on) { UpdateManager::shared().setAutomaticallyChecksForUpdates(on); };
  s.installedVersionLabel = [] { return UpdateManager::shared().installedVersionLabel(); };
  s.checkForUpdates = [] { UpdateManager::shared().checkForUpdates(); };
  s.replayTour = [] {
    // The controller can be null; the replay then does nothing.
    if (auto* tour = FirstRunTourController::shared()) tour->start(TourMode::replay, {});
  };

  s.accessibilityTrusted = [] { return Accessibility::shared().isProcessTrusted(); };
  // The place is worked out anew at each call, and canOpen then judges that result.
  s.canOpenNotificationSettings = [] {
    return SettingsPlaces::canOpen(SettingsPlaces::meaning(SettingsPlaces::Place::notifications, {}));
  };
  s.accessibilityPlace = [] { return SettingsPlaces::meaning(SettingsPlaces::Place::accessibility); };
  s.requestAccessibility = [] { PermissionsManager::shared().openSystemPreferences(); };
  s.browserSnapshot = [] { return PermissionsManager::shared().browserPermissionSnapshot(); };
  s.browserRowState = [](const BrowserPermissionSnapshot& entry) {
    return PermissionsManager::shared().browserAccessRowState(entry);
  };
  s.refreshBrowserSnapshot = [] { PermissionsManager::shared().requestBrowserPermissionSnapshotRefresh(0); };
  s.cancelBrowserSnapshotRefresh = [] { PermissionsManager::shared().cancelBrowserPermissionSnapshotRefresh(); };
  s.requestAutomationAccess = [](const AutomationBrowser& browser) {
    PermissionsManager::shared().requestAutomationAccess(browser);
  };
  s.extensionGuidance = [](const QString& bundleID) { return PermissionsManager::shared().extensionGuidance(bundleID); };
  s.openExtensionsPage = [](const AutomationBrowser& browser) { PermissionsManager::shared().openExtensionsPage(browser); };
  s.sessionBlock = [](const QString& bundleID) { return sessionBrowserBlock(FocusSessionManager::shared(), bundleID); };
  s.sessionBlockReason = [](const QString& bundleID) {
    return FocusSessionManager::shared().automationRefusal(bundleID);
  };
  s.pauseSession = [] { FocusSessionManager::shared().pauseSession(); };
  s.appIconSource = liveBrowserIconSource;

  // Each call builds a new set of facts. One already held does not follow the service, so it must
  // be read again after accountDidChange.
  s.account = [] { return SettingsAccountFacts::of(KelvoSupabaseService::shared()); };

  s.hotkeys = &HotkeyManager::shared();
  // Static because the services keep its address after this function returns; a plain local would
  // leave support.service dangling. Later calls share the one object.
  static KelvoSupabaseSupportService support(KelvoSupabaseService::shared());
  s.support.service = &support;
  s.support.openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };

  // The model is the context object of each connection, so Qt drops them when it is destroyed and
  // the captured reference is not used afterwards. Call this once per model: a second call would
  // connect everything again and double each notice.
  s.observe = [](SettingsViewModel& model) {
    // Made here so the key below is read after the manager settled it.
    (void)AnalyticsManager::shared();
    // The application object must exist by now. Only a change to active is passed on: going
    // inactive and back gives one call, on the return.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &model, [&model](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive) model.applicationDidBecomeActive();
    });
    KelvoSupabaseService* account = &KelvoSupabaseService::shared();
    // The loop works because these signals share one member pointer type; a signal with other
    // parameters needs its own connect.
    for (auto signal : {&KelvoSupabaseService::sessionChanged, &KelvoSupabaseService::storedSignInReadFailureChanged,
                        &KelvoSupabaseService::accountSetupStatusChanged, &KelvoSupabaseService::isKeychainMissingChanged})
      QObject::connect(account, signal, &model, [&model] { model.accountDidChange(); });
    NatureSoundManager* sounds = &NatureSoundManager::shared();
    for (auto signal : {&NatureSoundManager::selectedSoundIDChanged, &NatureSoundManager::enabledSoundIDsChanged,
                        &NatureSoundManager::loadFailureChanged})
      QObject::connect(sounds, signal, &model, [&model] { model.soundsDidChange(); });
    PermissionsManager* permissions = &PermissionsManager::shared();
    // Request states are watched beside the snapshot because a row's state is asked of the
    // manager, not read from the snapshot entry alone.
    for (auto signal : {&PermissionsManager::browserPermissionSnapshotChanged,
                        &PermissionsManager::browserAutomationRequestStatesChanged})
      QObject::connect(permissions, signal, &model, [&model] { model.browserPermissionsDidChange(); });
    // A browser the session blocks, lets back in, or leaves open while paused changes its row.
    FocusSessionManager* session = &FocusSessionManager::shared();
    // Pausing, for example, turns a refused browser from blocked to pausedToFix without any
    // permission having changed.
    for (auto signal : {&FocusSessionManager::currentStateChanged, &FocusSessionManager::configurationChanged})
      QObject::connect(session, signal, &model, [&model] { model.browserPermissionsDidChange(); });
    // Signals tell only of later changes, so this call brings in what already stands. It comes
    // after the connections so that no change falls between the two.
    model.browserPermissionsDidChange();
  };
  return s;
}
