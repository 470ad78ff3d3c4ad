#pragma once
// Moves the stored presets of one defaults database from the old allow-list
// model to block-only, once: the old values are archived first, the presets'
// JSON is rewritten member by member (members this edition does not know
// survive), and the five legacy global keys are removed.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

class UserDefaults;

struct SingleBlockModeMigration {
  static inline const QString kVersionKey = QStringLiteral("singleBlockModeMigrationVersion");
  static inline const QString kArchiveSuffix = QStringLiteral(".allowlist-archive.v1");
  static inline const QString kGlobalArchiveKey = QStringLiteral("singleBlockModeGlobalSettings.allowlist-archive.v1");
  static constexpr qint64 kCurrentVersion = 1;

  struct GlobalKeys {
    static const QStringList& all();
  };

  // True when the migration ran in this call, false when it had run before.
  static bool runIfNeeded(UserDefaults& defaults, const QString& presetsKey);
  // The process entry's call: runIfNeeded on the standard database, except
  // under unit tests, which must never touch it. False when skipped.
  static bool runAtLaunch(const QString& presetsKey);

  static void archivePresets(UserDefaults& defaults, const QString& primaryKey, const QString& backupKey);
  static void archiveGlobalSettings(UserDefaults& defaults);
  // The rewritten stored value, or none when nothing is to be written.
  static std::optional<QByteArray> migratedPresetData(const QByteArray& data);
  static QJsonObject migratedPreset(const QJsonObject& preset);
};
