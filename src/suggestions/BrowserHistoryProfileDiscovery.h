#pragma once
// Where browsers keep their data, and which readable profiles a folder holds.
// Discovery only lists folders and asks for file attributes; it never opens a
// database.
#include "suggestions/BrowserHistoryTypes.h"

#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace BrowserHistoryLocations {
// The browser's standard data folders on Linux that exist as folders, in the
// order of the platform table (package, Flatpak, Snap).
QStringList userDataDirectories(BrowserHistoryBrowser browser, const QString& homeDirectory,
                                const QString& configHome);
// The first of them, or none.
std::optional<QString> suggestedUserDataDirectory(BrowserHistoryBrowser browser, const QString& homeDirectory,
                                                  const QString& configHome);
}  // namespace BrowserHistoryLocations

namespace BrowserHistoryFileAccess {
bool isPermissionError(int posixError);
}

struct BrowserHistoryDiscoveryResult {
  QList<BrowserHistoryProfile> profiles;
  std::optional<BrowserHistoryReadError> error;
  bool cancelled = false;  // the caller gave up; neither profiles nor an error
  bool ok() const { return !error && !cancelled; }
};

using BrowserHistoryCancelFlag = std::shared_ptr<std::atomic_bool>;

namespace BrowserHistoryProfileDiscovery {

// Scans on a pool thread and delivers the result there. Setting the flag
// stops the scan at its start or before the next candidate folder.
void discover(BrowserHistoryBrowser browser, const QString& folder,
              const std::optional<QString>& securityScopedAccessPath, BrowserHistoryCancelFlag cancel,
              std::function<void(BrowserHistoryDiscoveryResult)> done);

// The scan itself, on the calling thread.
BrowserHistoryDiscoveryResult profiles(BrowserHistoryBrowser browser, const QString& folder,
                                       const std::optional<QString>& securityScopedAccessPath,
                                       const BrowserHistoryCancelFlag& cancel = {});

// Whether an item exists; throws BrowserHistoryReadFailure for anything but a missing item.
bool fileExists(const QString& path);

// "Default", or "Profile " and one or more numeric characters.
bool isChromiumProfileFolderName(const QString& name);

}  // namespace BrowserHistoryProfileDiscovery
