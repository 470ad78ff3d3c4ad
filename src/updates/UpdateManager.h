#pragma once
// Software updates. No update framework is part of the Linux build, so the
// manager always points the user at the releases page (https only), and
// remembers for a minute that a framework announced a relaunch, so that a quit
// for an update neither asks nor ends the running session.
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <optional>

class Clock;
class UserDefaults;

class UpdateManager {
 public:
  static constexpr double kRelaunchWindowSeconds = 60;
  static inline const QString kAutoCheckKey = QStringLiteral("autoCheckUpdates");
  static inline const QString kUpdatesURLKey = QStringLiteral("UpdatesURL");
  static inline const QString kShortVersionKey = QStringLiteral("CFBundleShortVersionString");
  // The product web site's home page, when no releases address is configured.
  static inline const QString kDefaultReleasesURL = QStringLiteral("https://kelvo.app/");

  struct Availability {
    enum class Kind { updaterReady, releasesFallback };
    Kind kind = Kind::releasesFallback;
    QUrl feedURL;      // updaterReady
    QString reason;    // releasesFallback: why, for diagnostic lines only
    QUrl releasesURL;  // releasesFallback
    bool operator==(const Availability&) const = default;
  };

  struct Dependencies {
    UserDefaults* defaults = nullptr;                      // none: nothing stored
    std::function<QVariant(const QString&)> infoValue;     // the program's information values
    std::function<bool(const QUrl&)> openURL;              // the user's browser
  };

  explicit UpdateManager(Clock& clock);
  UpdateManager(Clock& clock, Dependencies dependencies);
  static UpdateManager& shared();

  void start();
  Availability availability() const;
  void checkForUpdates();
  bool automaticallyChecksForUpdates() const;
  void setAutomaticallyChecksForUpdates(bool value);
  QString installedVersionLabel() const;
  QUrl releasesURL() const;

  // The framework's relaunch and abort callbacks.
  void onWillRelaunch();
  void onAbort();

  bool isRelaunchingForUpdate() const;

 private:
  QString availabilityDescription() const;
  void openFallbackUpdatesURL();

  Clock& clock_;
  Dependencies dependencies_;
  std::optional<QDateTime> relaunchSignaledAt_;
};
