#pragma once
// What a Chromium-family profile's own records (its "Preferences" and "Secure
// Preferences" files) say of one extension: not there, on, off, or off because
// the browser turned it off itself. The browser does that to an extension
// loaded from a folder (as Debian's launcher loads Kelvo's) that is reloaded
// while Developer mode is off, such as after "Allow in Incognito": Developer
// mode or a restart of the browser brings it back.
#include <QByteArray>
#include <QString>

enum class ChromiumExtensionState {
  absent,                   // no record of it (or the file is not a profile record)
  on,
  off,                      // turned off by the user, a policy, or for another reason
  offUntilDeveloperMode,    // turned off by the browser until Developer mode is on
};

namespace ChromiumExtensionRecords {

// The browser's own reason for an extension it keeps off until Developer mode
// is on ("unsupported developer extension"), as a bit of "disable_reasons".
inline constexpr qint64 kUnsupportedDeveloperExtension = qint64(1) << 24;

// Where a record says the extension came from: loaded from the command line.
// The record stays after that run, saying on: it counts only while the command line loads it.
inline constexpr int kCommandLineLocation = 8;

// The extension's state in the content of one record file; a record of a
// command-line load counts as none unless `loadedByCommandLine`.
ChromiumExtensionState stateIn(const QByteArray& recordContent, const QString& extensionID,
                               bool loadedByCommandLine = false);

// Of the states the profile's record files give, the one that says most: on
// wins over off, off for Developer mode over any other off, any over absent.
ChromiumExtensionState strongest(ChromiumExtensionState a, ChromiumExtensionState b);

}  // namespace ChromiumExtensionRecords
