// The browser tables of PermissionsManager and the installed-browser lists.
#include "web/PermissionsManager.h"

using AutomationBrowser = PermissionsManager::AutomationBrowser;
using UnsupportedWebsiteBrowser = PermissionsManager::UnsupportedWebsiteBrowser;
using Family = AutomationBrowser::Family;

// The rows drive lookup by bundle identifier and the lists of installed browsers, which keep this
// order. A row carries two names because they can differ: Chrome is scripted as Google Chrome. The
// family decides which script dialect applies, and ChromeAutomation refuses a row that is not
// chromium. The list is built on first use and then shared, so the returned reference stays valid.
const QList<AutomationBrowser>& PermissionsManager::supportedAutomationBrowsers() {
  static const QList<AutomationBrowser> rows{
      {QStringLiteral("Safari"), QStringLiteral("com.apple.Safari"), QStringLiteral("Safari"), Family::safari},
      {QStringLiteral("Chrome"), QStringLiteral("com.google.Chrome"), QStringLiteral("Google Chrome"), Family::chromium},
      {QStringLiteral("Chrome Canary"), QStringLiteral("com.google.Chrome.canary"), QStringLiteral("Google Chrome Canary"),
       Family::chromium},
      {QStringLiteral("Chromium"), QStringLiteral("org.chromium.Chromium"), QStringLiteral("Chromium"), Family::chromium},
      {QStringLiteral("Arc"), QStringLiteral("company.thebrowser.Browser"), QStringLiteral("Arc"), Family::chromium},
      {QStringLiteral("Dia"), QStringLiteral("company.thebrowser.dia"), QStringLiteral("Dia"), Family::chromium},
      {QStringLiteral("ChatGPT Atlas"), QStringLiteral("com.openai.atlas"), QStringLiteral("ChatGPT Atlas"),
       Family::chromium},
      {QStringLiteral("Brave"), QStringLiteral("com.brave.Browser"), QStringLiteral("Brave Browser"), Family::chromium},
      {QStringLiteral("Edge"), QStringLiteral("com.microsoft.edgemac"), QStringLiteral("Microsoft Edge"), Family::chromium},
      {QStringLiteral("Vivaldi"), QStringLiteral("com.vivaldi.Vivaldi"), QStringLiteral("Vivaldi"), Family::chromium},
      {QStringLiteral("Opera"), QStringLiteral("com.operasoftware.Opera"), QStringLiteral("Opera"), Family::chromium},
      {QStringLiteral("Opera GX"), QStringLiteral("com.operasoftware.OperaGX"), QStringLiteral("Opera GX"),
       Family::chromium},
      {QStringLiteral("Comet"), QStringLiteral("ai.perplexity.comet"), QStringLiteral("Comet"), Family::chromium},
  };
  return rows;
}

// Shared by the fixed table and by supported browsers that cannot be driven on this platform, so
// both kinds read alike to the user.
QString PermissionsManager::unsupportedRequirement(const QString& displayName) {
  return QStringLiteral("Website blocking is not supported in ") + displayName + QStringLiteral(" yet.");
}

const QList<UnsupportedWebsiteBrowser>& PermissionsManager::unsupportedWebsiteBrowsers() {
  // The lambda runs once, on the first call, because each requirement sentence has to be composed
  // from its row's display name.
  static const QList<UnsupportedWebsiteBrowser> rows = [] {
    const std::pair<const char*, const char*> names[] = {
        {"Firefox", "org.mozilla.firefox"},
        {"Firefox Developer Edition", "org.mozilla.firefoxdeveloperedition"},
        {"Zen", "app.zen-browser.zen"},
        {"LibreWolf", "io.gitlab.librewolf-community"},
        {"DuckDuckGo Browser", "com.duckduckgo.macos.browser"},
        {"Tor Browser", "org.torproject.torbrowser"},
    };
    QList<UnsupportedWebsiteBrowser> list;
    for (const auto& [name, bundleID] : names) {
      const QString displayName = QString::fromUtf8(name);
      list.append({displayName, QString::fromUtf8(bundleID), unsupportedRequirement(displayName)});
    }
    return list;
  }();
  return rows;
}

// Compares the whole bundle identifier, case included, and returns a copy of the first match. A
// browser from the unsupported table, such as org.mozilla.firefox, gives nullopt just as an
// unknown identifier does.
std::optional<AutomationBrowser> PermissionsManager::supportedAutomationBrowser(const QString& bundleID) {
  for (const AutomationBrowser& browser : supportedAutomationBrowsers())
    if (browser.bundleID == bundleID) return browser;
  return std::nullopt;
}

// The member initialisers run before the body, so installations_ is already set when
// observeExtensionChanges is called.
PermissionsManager::PermissionsManager(BrowserInstallations& installations, QObject* parent)
    : QObject(parent), installations_(installations) {
  observeExtensionChanges();
}

// Created on the first call and never deleted, so references to it stay usable until the process
// ends, even while other static objects are being destroyed.
PermissionsManager& PermissionsManager::shared() {
  static PermissionsManager* manager = new PermissionsManager(BrowserInstallations::shared());
  return *manager;
}

// Installed means that a location is found for the bundle identifier; whether the browser can be
// automated is a separate question, asked through canAutomate.
bool PermissionsManager::isBrowserInstalled(const AutomationBrowser& browser) const {
  return installations_.applicationLocation(browser.bundleID).has_value();
}

// Both conditions must hold, and canAutomate is asked first, so no location is looked up for a
// browser that cannot be driven. An installed browser that fails the first test is reported by
// installedUnsupportedWebsiteBrowsers instead.
QList<AutomationBrowser> PermissionsManager::installedAutomationBrowsers() const {
  QList<AutomationBrowser> installed;
  for (const AutomationBrowser& browser : supportedAutomationBrowsers())
    if (installations_.canAutomate(browser.bundleID) && isBrowserInstalled(browser)) installed.append(browser);
  return installed;
}

// Rows of the unsupported table come first, followed by supported browsers that are installed but
// fail canAutomate. That second test is the reverse of the one in installedAutomationBrowsers, so
// with the same answers an installed supported browser appears in exactly one of the two lists.
// Keep the two conditions in step.
QList<UnsupportedWebsiteBrowser> PermissionsManager::installedUnsupportedWebsiteBrowsers() const {
  QList<UnsupportedWebsiteBrowser> installed;
  for (const UnsupportedWebsiteBrowser& browser : unsupportedWebsiteBrowsers())
    if (installations_.applicationLocation(browser.bundleID)) installed.append(browser);
  // A supported browser this platform cannot drive is, to the user, one that blocking does not reach.
  for (const AutomationBrowser& browser : supportedAutomationBrowsers())
    if (!installations_.canAutomate(browser.bundleID) && isBrowserInstalled(browser))
      installed.append({browser.displayName, browser.bundleID, unsupportedRequirement(browser.displayName)});
  return installed;
}
