/*
 * Maps between the bundle identifiers that name browsers across platforms and the desktop entries
 * that Linux packages install for them, and holds the process-wide BrowserInstallations object.
 * Both lookups scan one constant table, so a browser or package added there is known in both
 * directions at once. The installations object sits in a single shared slot: it is created on
 * first request unless another was put there before, and can be replaced later.
 */
#include "platform/BrowserProfiles.h"

#include "platform/linux/DesktopEntryBrowserInstallations.h"

namespace {

const QString kDesktopSuffix = QStringLiteral(".desktop");

// Lets callers pass an id with or without its suffix: "firefox" becomes "firefox.desktop", while
// "firefox.desktop" stays as it is. The check is case-sensitive.
QString withSuffix(const QString& id) { return id.endsWith(kDesktopSuffix) ? id : id + kDesktopSuffix; }

// A function-local static is built on first call, so the slot is usable even from another file's
// static initialisation.
std::shared_ptr<BrowserInstallations>& sharedSlot() {
  static std::shared_ptr<BrowserInstallations> slot;
  return slot;
}

}  // namespace

// Each desktop entry id must stay under one browser only, since the reverse lookup returns the
// first row that holds it. Ids are stored with their suffix, which that lookup relies on.
const QList<BrowserProfile>& BrowserProfiles::table() {
  // Distribution package, vendor package, Flatpak, Snap. Browsers made only for
  // macOS have no Linux entry.
  static const QList<BrowserProfile> profiles{
      {QStringLiteral("com.apple.Safari"), {}},
      {QStringLiteral("com.google.Chrome"), {QStringLiteral("google-chrome.desktop"), QStringLiteral("com.google.Chrome.desktop")}},
      {QStringLiteral("com.google.Chrome.canary"), {QStringLiteral("google-chrome-canary.desktop")}},
      {QStringLiteral("org.chromium.Chromium"),
       {QStringLiteral("chromium.desktop"), QStringLiteral("chromium-browser.desktop"),
        QStringLiteral("org.chromium.Chromium.desktop"), QStringLiteral("chromium_chromium.desktop")}},
      {QStringLiteral("company.thebrowser.Browser"), {}},
      {QStringLiteral("company.thebrowser.dia"), {}},
      {QStringLiteral("com.openai.atlas"), {}},
      {QStringLiteral("com.brave.Browser"),
       {QStringLiteral("brave-browser.desktop"), QStringLiteral("com.brave.Browser.desktop"),
        QStringLiteral("brave_brave.desktop")}},
      {QStringLiteral("com.microsoft.edgemac"),
       {QStringLiteral("microsoft-edge.desktop"), QStringLiteral("com.microsoft.Edge.desktop")}},
      {QStringLiteral("com.vivaldi.Vivaldi"),
       {QStringLiteral("vivaldi-stable.desktop"), QStringLiteral("com.vivaldi.Vivaldi.desktop")}},
      {QStringLiteral("com.operasoftware.Opera"),
       {QStringLiteral("opera.desktop"), QStringLiteral("com.opera.Opera.desktop"), QStringLiteral("opera_opera.desktop")}},
      {QStringLiteral("com.operasoftware.OperaGX"), {}},
      {QStringLiteral("ai.perplexity.comet"), {}},
      {QStringLiteral("org.mozilla.firefox"),
       {QStringLiteral("firefox.desktop"), QStringLiteral("firefox-esr.desktop"),
        QStringLiteral("org.mozilla.firefox.desktop"), QStringLiteral("firefox_firefox.desktop")}},
      {QStringLiteral("org.mozilla.firefoxdeveloperedition"),
       {QStringLiteral("firefox-devedition.desktop"), QStringLiteral("firefox-developer-edition.desktop")}},
      {QStringLiteral("app.zen-browser.zen"), {QStringLiteral("zen.desktop"), QStringLiteral("app.zen_browser.zen.desktop")}},
      {QStringLiteral("io.gitlab.librewolf-community"),
       {QStringLiteral("librewolf.desktop"), QStringLiteral("io.gitlab.librewolf-community.desktop")}},
      {QStringLiteral("com.duckduckgo.macos.browser"), {}},
      {QStringLiteral("org.torproject.torbrowser"),
       {QStringLiteral("torbrowser.desktop"), QStringLiteral("start-tor-browser.desktop"),
        QStringLiteral("org.torproject.torbrowser-launcher.desktop")}},
  };
  return profiles;
}

// The result is empty both for an unknown identifier and for a browser listed without a Linux
// entry, so callers cannot tell the two apart.
QStringList BrowserProfiles::desktopEntryIDs(const QString& bundleID) {
  for (const BrowserProfile& profile : table())
    if (profile.bundleID == bundleID) return profile.desktopEntryIDs;
  return {};
}

// Matches whole ids, not prefixes: "google-chrome" finds com.google.Chrome, and
// "google-chrome-canary" finds only the canary row.
std::optional<QString> BrowserProfiles::bundleID(const QString& desktopEntryID) {
  if (desktopEntryID.isEmpty()) return std::nullopt;
  const QString id = withSuffix(desktopEntryID);
  for (const BrowserProfile& profile : table())
    if (profile.desktopEntryIDs.contains(id)) return profile.bundleID;
  return std::nullopt;
}

// The reference does not share ownership: it is valid only while the slot, or some other owner,
// keeps the object alive.
BrowserInstallations& BrowserInstallations::shared() {
  auto& slot = sharedSlot();
  if (!slot) slot = std::make_shared<DesktopEntryBrowserInstallations>();
  return *slot;
}

// Drops the slot's hold on the previous object, which is destroyed if nothing else owns it.
// Passing null empties the slot, and the next shared() then builds a new default.
void BrowserInstallations::setShared(std::shared_ptr<BrowserInstallations> installations) {
  sharedSlot() = std::move(installations);
}
