#pragma once
// The locked page: the local page a blocked tab is sent to, and the address
// loaded into the tab. A browser loads the page from the program's private
// folder only (a real folder, no link on its path, owned by the user and
// mode 0700), where the program writes it, with its image beside it, on first
// use. The text of both comes from the installed program's data folder when
// the files there are the system's or the user's, else from the copies built
// into the program. The address is cached for the life of the owner.
// Main thread only.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class LockedPage {
 public:
  struct Locations {
    QString installedDirectory;      // the installed program's data (share/kelvo)
    QStringList privateDirectories;  // where the page is written: the first one that is usable
  };

  explicit LockedPage(Locations locations) : locations_(std::move(locations)) {}
  // The installed data folder beside the program, and a "kelvo" folder in the
  // XDG runtime folder, else in the XDG data folder.
  static Locations liveLocations();

  // The page address; "about:blank" (not cached) when the page could not be written.
  QString lockedPageURLString();
  // The address to load into a blocked tab: the page address with the query item "site".
  QString lockedPageURLString(const std::optional<QString>& site);
  // Writes the page and its image atomically into the first usable private
  // folder, replacing earlier copies; the page's file address.
  std::optional<QUrl> writePrivateCopy();

  const std::optional<QString>& cachedLockedPageURL() const { return cachedLockedPageURL_; }

  // The redirect address for a page address and a site; every character of the
  // site outside the unreserved set is percent-encoded.
  static QString redirectAddress(const QString& pageAddress, const std::optional<QString>& site);
  static QByteArray builtInPage();
  static QByteArray builtInImage();
  // The folder is a usable private folder (made 0700 when missing): see above.
  static bool preparePrivateDirectory(const QString& path);

  static inline const QString kAboutBlank = QStringLiteral("about:blank");
  static inline const QString kPageFileName = QStringLiteral("locked.html");
  static inline const QString kImageFileName = QStringLiteral("locked-icon.png");
  static inline const QString kWrittenFileName = QStringLiteral("kelvo_locked.html");

 private:
  Locations locations_;
  std::optional<QString> cachedLockedPageURL_;
};
