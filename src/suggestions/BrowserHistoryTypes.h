#pragma once
// The vocabulary of browser-history suggestions: the browsers, a connectable
// profile, one visited domain, one completed read, and the one error type of
// everything that reads browser history. Values only; nothing here is stored.
#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

enum class BrowserHistoryBrowser {
  safari,
  chrome,
  chromeCanary,
  chromium,
  arc,
  dia,
  chatGPTAtlas,
  brave,
  edge,
  vivaldi,
  opera,
  operaGX,
  comet,
};

namespace BrowserHistoryBrowsers {
// Every browser, in the order the connection sheet offers them.
const QList<BrowserHistoryBrowser>& allCases();
QString rawValue(BrowserHistoryBrowser browser);
// Exactly the raw values above; none for any other text.
std::optional<BrowserHistoryBrowser> fromRawValue(const QString& rawValue);
QString displayName(BrowserHistoryBrowser browser);
bool isChromiumFamily(BrowserHistoryBrowser browser);
// Application bundle names looked for, in order.
QStringList applicationBundleNames(BrowserHistoryBrowser browser);
// The product folder below Application Support when the application names none.
std::optional<QString> defaultProductFolder(BrowserHistoryBrowser browser);
// "History" or "History.db".
QString historyDatabaseName(BrowserHistoryBrowser browser);
}  // namespace BrowserHistoryBrowsers

enum class BrowserHistoryReadError {
  profileDirectoryUnavailable,
  noProfilesFound,
  missingHistoryDatabase,
  permissionRequired,
  databaseBusy,
  databaseUnavailable,
  unsupportedSchema,
  readTimedOut,
  cancelled,
};

namespace BrowserHistoryReadErrors {
QString errorDescription(BrowserHistoryReadError error);
const char* name(BrowserHistoryReadError error);  // the case name, for logs and tests
}  // namespace BrowserHistoryReadErrors

// Thrown inside the reading side; callers receive it as a value.
struct BrowserHistoryReadFailure {
  BrowserHistoryReadError error;
};

struct BrowserHistoryProfile {
  BrowserHistoryBrowser browser = BrowserHistoryBrowser::chrome;
  QString identifier;
  QString displayName;
  QString profileDirectory;  // absolute path of the folder holding the database
  QUuid selectionID;
  std::optional<QString> securityScopedAccessPath;

  // Raw value, ":", selection id in upper case.
  QString id() const;
  // The database file: profileDirectory + "History" or "History.db".
  QString databasePath() const;

  friend bool operator==(const BrowserHistoryProfile&, const BrowserHistoryProfile&) = default;
};
size_t qHash(const BrowserHistoryProfile& profile, size_t seed = 0);

struct BrowserHistorySuggestion {
  QString domain;
  BrowserHistoryBrowser browser = BrowserHistoryBrowser::chrome;
  QString profileID;
  QString profileName;
  QDateTime lastVisitedAt;

  QString id() const { return profileID + u':' + domain; }
  friend bool operator==(const BrowserHistorySuggestion&, const BrowserHistorySuggestion&) = default;
};
size_t qHash(const BrowserHistorySuggestion& suggestion, size_t seed = 0);

struct BrowserHistorySnapshot {
  BrowserHistoryProfile profile;
  QList<BrowserHistorySuggestion> suggestions;  // newest first; equal dates by domain
  QDateTime readAt;

  friend bool operator==(const BrowserHistorySnapshot&, const BrowserHistorySnapshot&) = default;
};

// Orders like Finder: case-insensitive, runs of digits by value, under the
// user's locale; the plain C locale gets the same rule without the collator.
int localizedStandardCompare(const QString& a, const QString& b);
