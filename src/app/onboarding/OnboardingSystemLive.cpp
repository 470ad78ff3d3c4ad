#include "app/onboarding/OnboardingSystemLive.h"

#include "app/onboarding/KelvoOnboardingIntroAudioController.h"
#include "platform/Accessibility.h"
#include "platform/LaunchAtLoginSettings.h"
#include "platform/SettingsPlaces.h"
#include "platform/UserDefaults.h"
#include "stats/AnalyticsManager.h"
#include "ui/kit/KelvoMotion.h"
#include "ui/session/AppIconProvider.h"
#include "web/PermissionsManager.h"

#include <QGuiApplication>
#include <cstdio>

namespace OnboardingSystemLive {

KelvoOnboardingSystem make() {
  KelvoOnboardingSystem s;
  s.isAccessibilityTrusted = [] { return Accessibility::shared().isProcessTrusted(); };
  // There is no system prompt to raise here: the settings and the panel explain.
  s.promptForAccessibilityTrust = [] {};
  s.startAccessibilityGrantFlow = [](std::function<void()> onGranted) {
    auto& manager = PermissionsManager::shared();
    // The drag-to-the-list panel only makes sense beside a settings page that was opened.
    if (SettingsPlaces::hasButton(SettingsPlaces::meaning(SettingsPlaces::Place::accessibility))) {
      manager.openSystemPreferences();
      manager.showAccessibilityGrantPanel();
    }
    manager.startAccessibilityPolling(std::move(onGranted));
  };
  s.cancelAccessibilityGrantFlow = [] { PermissionsManager::shared().cancelAccessibilityGrantFlow(); };
  s.browserSnapshot = [] { return PermissionsManager::shared().browserPermissionSnapshot(); };
  s.browserRefreshFailed = [] {
    return PermissionsManager::shared().browserPermissionRefreshState() ==
           PermissionsManager::BrowserPermissionRefreshState::failed;
  };
  s.browserRowState = [](const BrowserPermissionSnapshot& snapshot) {
    return PermissionsManager::shared().browserAccessRowState(snapshot);
  };
  s.refreshBrowsers = [] { PermissionsManager::shared().requestBrowserPermissionSnapshotRefresh(0); };
  s.cancelBrowserRefresh = [] { PermissionsManager::shared().cancelBrowserPermissionSnapshotRefresh(); };
  s.requestAutomationAccess = [](const AutomationBrowser& browser) {
    PermissionsManager::shared().requestAutomationAccess(browser);
  };
  s.extensionGuidance = [](const QString& bundleID) { return PermissionsManager::shared().extensionGuidance(bundleID); };
  s.openExtensionsPage = [](const AutomationBrowser& browser) { PermissionsManager::shared().openExtensionsPage(browser); };
  // The browser's icon from its desktop entry, through the same cache as the app chooser's.
  s.browserIconSource = [](const QString& bundleID) { return AppIconProvider::browserSourceIfAny(bundleID); };
  s.storedAnalyticsConsent = []() -> std::optional<bool> {
    auto& defaults = UserDefaults::standard();
    if (!defaults.boolValue(AnalyticsManager::analyticsConsentShownKey)) return std::nullopt;
    return defaults.boolValue(AnalyticsManager::analyticsEnabledKey);
  };
  s.setAnalyticsConsent = [](bool enabled) { AnalyticsManager::shared().setConsent(enabled); };
  s.setOpenAtLogin = [](bool enabled) { return LaunchAtLoginSettings::setEnabled(enabled); };
  s.printLine = [](const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
  };
  s.playIntroMoment = [] { KelvoOnboardingIntroAudioController::shared().playIntroMoment(); };
  s.stopIntroMoment = [] { KelvoOnboardingIntroAudioController::shared().stopIntroMoment(); };
  s.reduceMotion = [] { return KelvoMotion::shared().reduceMotion(); };
  return s;
}

void follow(KelvoOnboardingFlowView& flow) {
  auto& manager = PermissionsManager::shared();
  for (auto signal : {&PermissionsManager::browserPermissionSnapshotChanged,
                      &PermissionsManager::browserPermissionRefreshStateChanged,
                      &PermissionsManager::browserAutomationRequestStatesChanged})
    QObject::connect(&manager, signal, &flow, &KelvoOnboardingFlowView::browserPermissionsChanged);
  QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, &flow, [&flow](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) flow.applicationBecameActive();
  });
}

}  // namespace OnboardingSystemLive
