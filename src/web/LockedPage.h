#pragma once
// The locked page: the local page a blocked tab is sent to, and the address
// loaded into the tab. The page is found once and its address cached for the
// life of the owner; when no page file is found, the built-in page (a resource
// of the program) is written to a per-user folder that only the user can read.
// Main thread only.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

class LockedPage {
 public:
  struct Locations {
    QString resourceDirectory;  // the installed program's resources
    QString currentDirectory;   // the process's current folder (development runs)
    QString privateDirectory;   // where the built-in page is written; made 0700 if missing
  };

  explicit LockedPage(Locations locations) : locations_(std::move(locations)) {}
  // The program's resource folder, the current folder, and the XDG runtime folder
  // (else the XDG data folder) with a "kelvo" folder below it.
  static Locations liveLocations();

  // The page address; "about:blank" (not cached) when no page could be found or written.
  QString lockedPageURLString();
  // The address to load into a blocked tab: the page address with the query item "site".
  QString lockedPageURLString(const std::optional<QString>& site);
  // Writes the built-in page atomically into the private folder, replacing an earlier copy.
  std::optional<QUrl> makeTemporaryLockedPageURL();

  const std::optional<QString>& cachedLockedPageURL() const { return cachedLockedPageURL_; }

  // The redirect address for a page address and a site; every character of the
  // site outside the unreserved set is percent-encoded.
  static QString redirectAddress(const QString& pageAddress, const std::optional<QString>& site);
  static QByteArray builtInPage();

  static inline const QString kAboutBlank = QStringLiteral("about:blank");
  static inline const QString kWrittenFileName = QStringLiteral("kelvo_locked.html");

 private:
  Locations locations_;
  std::optional<QString> cachedLockedPageURL_;
};
