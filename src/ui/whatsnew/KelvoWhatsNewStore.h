#pragma once
// Which build and which edition were already shown, or recorded as seen
// without being shown. The stored build never goes down.
#include <QString>
#include <optional>

class UserDefaults;

class KelvoWhatsNewStore {
 public:
  static inline const QString lastSeenBuildKey = QStringLiteral("whatsNewLastSeenBuild");
  static inline const QString seenEditionKey = QStringLiteral("whatsNewSeenEditionID");

  explicit KelvoWhatsNewStore(UserDefaults& defaults) : defaults_(defaults) {}

  std::optional<qint64> lastSeenBuild() const;
  std::optional<QString> seenEditionID() const;
  void record(qint64 build, const QString& editionID);

 private:
  UserDefaults& defaults_;
};
