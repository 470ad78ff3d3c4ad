#pragma once
// How the user adds the program's browser extension to one browser on this
// machine, and whether its host can reach the program at all. The screens
// show it on the browser rows and in the start refusal.
#include <QString>
#include <optional>

// The runtime folder the program's socket for its extension lives in, when
// it is not private to the user: the program keeps that socket closed then.
struct RuntimeFolderProblem {
  QString folder;
  QString mode;  // octal, e.g. "0755"
  bool operator==(const RuntimeFolderProblem&) const = default;
};

struct BrowserExtensionGuidance {
  // The installed package offers the extension to this browser in the
  // browser's own folder: a restart of the browser adds it.
  bool offeredByPackage = false;
  // The unpacked extension the user picks otherwise.
  QString unpackedFolder;
  std::optional<RuntimeFolderProblem> runtimeFolderProblem;
  // The extension has connected from this browser before: it is there, and
  // the user turns it back on rather than adding it.
  bool connectedBefore = false;
  // The browser turned the extension off itself (one loaded from a folder,
  // reloaded by "Allow in Incognito" while Developer mode is off): Developer
  // mode or a restart of the browser brings it back.
  bool offUntilDeveloperMode = false;
  bool operator==(const BrowserExtensionGuidance&) const = default;
};

namespace BrowserExtensionGuide {

// This machine's answer for the browser.
BrowserExtensionGuidance live(const QString& bundleID);
// $XDG_RUNTIME_DIR when it is there and not private.
std::optional<RuntimeFolderProblem> liveRuntimeFolderProblem();
// The address every browser of the Chromium family shows its extensions page
// at. Typed into the address bar it opens the page; given on the command line
// the browser ignores it (it opens a new tab), so nothing here can open the
// page for the user.
inline constexpr const char* kExtensionsPageAddress = "chrome://extensions/";
// Puts that address on the clipboard and starts the browser of this desktop
// entry, whose new window has the address bar to paste it into; false when
// the browser could not be started (the address is on the clipboard still).
bool openExtensionsPage(const QString& desktopEntryPath);

// What is wrong and what the user does, in one sentence.
QString runtimeFolderSentence(const RuntimeFolderProblem& problem);

}  // namespace BrowserExtensionGuide
