/*
 * Runs a one-time rewrite guarded by a version number in the defaults database. runIfNeeded()
 * copies the old values to archive keys, rewrites the preset JSON under the primary and backup
 * keys, removes the global keys and finally stores the version. Archiving has to come first,
 * because the later steps overwrite or delete the very values it copies. The JSON helpers hold no
 * state and answer with no value when there is nothing to write.
 */
#include "session/SingleBlockModeMigration.h"

#include "platform/KelvoRuntime.h"
#include "platform/UserDefaults.h"
#include "session/RecoverableDefaultsPersistence.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// One list serves both the archive and the removal, so a key added here is saved before it is
// deleted.
const QStringList& SingleBlockModeMigration::GlobalKeys::all() {
  static const QStringList keys = {
      QStringLiteral("allowedAppBundleIDs"), QStringLiteral("allowedAppNames"), QStringLiteral("lastTargetBundleID"),
      QStringLiteral("lastTargetAppName"),   QStringLiteral("appBlockingMode"),
  };
  return keys;
}

bool SingleBlockModeMigration::runIfNeeded(UserDefaults& defaults, const QString& presetsKey) {
  // A stored version of 1 or more ends the call before anything is read or written.
  if (defaults.integerValue(kVersionKey) >= kCurrentVersion) return false;
  const QString backupKey = RecoverableDefaults::backupKey(presetsKey);
  archivePresets(defaults, presetsKey, backupKey);
  archiveGlobalSettings(defaults);
  // The key and its backup are judged on their own: either may need the rewrite.
  for (const QString& key : {presetsKey, backupKey}) {
    if (const auto data = defaults.data(key))
      if (const auto migrated = migratedPresetData(*data)) defaults.set(key, *migrated);
  }
  for (const QString& key : GlobalKeys::all()) defaults.remove(key);
  // Set whatever happened above, so the migration runs at most once.
  defaults.set(kVersionKey, kCurrentVersion);
  return true;
}

bool SingleBlockModeMigration::runAtLaunch(const QString& presetsKey) {
  if (KelvoRuntime::isUnitTesting()) return false;
  return runIfNeeded(UserDefaults::standard(), presetsKey);
}

void SingleBlockModeMigration::archivePresets(UserDefaults& defaults, const QString& primaryKey,
                                              const QString& backupKey) {
  const QString archiveKey = primaryKey + kArchiveSuffix;
  // The first archive wins. If a run was cut short before the version was stored, the next one
  // finds presets already rewritten and must not archive those over the originals.
  if (defaults.contains(archiveKey)) return;
  QVariantMap archive;
  if (const QVariant primary = defaults.object(primaryKey); primary.isValid()) archive.insert(QStringLiteral("primary"), primary);
  if (const QVariant backup = defaults.object(backupKey); backup.isValid()) archive.insert(QStringLiteral("backup"), backup);
  // With neither value stored no archive is made, so its presence means there was something to
  // keep.
  if (!archive.isEmpty()) defaults.set(archiveKey, archive);
}

void SingleBlockModeMigration::archiveGlobalSettings(UserDefaults& defaults) {
  // Same rule as for the presets: a repeated run may find some of the keys already removed, and
  // archiving again would lose their values.
  if (defaults.contains(kGlobalArchiveKey)) return;
  QVariantMap archive;
  for (const QString& key : GlobalKeys::all())
    if (const QVariant value = defaults.object(key); value.isValid()) archive.insert(key, value);
  if (!archive.isEmpty()) defaults.set(kGlobalArchiveKey, archive);
}

// insert() replaces a member or adds it. A preset with name "A" and allowedAppNames ["X"] keeps
// its name, gets an empty allowedAppNames, and gains an empty allowedAppBundleIDs and the mode
// "blockSelected".
QJsonObject SingleBlockModeMigration::migratedPreset(const QJsonObject& preset) {
  QJsonObject out = preset;
  // The allow-list is cleared, never turned into a block list.
  out.insert(QStringLiteral("allowedAppBundleIDs"), QJsonArray());
  out.insert(QStringLiteral("allowedAppNames"), QJsonArray());
  out.insert(QStringLiteral("appBlockingMode"), QStringLiteral("blockSelected"));
  return out;
}

namespace {
// Every element rewritten, or none when an element is not an object.
std::optional<QJsonArray> migratedPresets(const QJsonArray& presets) {
  QJsonArray out;
  for (const auto& element : presets) {
    // One odd element stops the whole rewrite, so a list is never stored half migrated or with
    // elements missing.
    if (!element.isObject()) return std::nullopt;
    out.append(SingleBlockModeMigration::migratedPreset(element.toObject()));
  }
  return out;
}
}  // namespace

// Accepts two layouts: an object holding the list under "payload", or the bare list. Unparsable
// data, a payload that is not an array and a list that would not change all give no value, which
// leaves the stored bytes alone.
std::optional<QByteArray> SingleBlockModeMigration::migratedPresetData(const QByteArray& data) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
  if (error.error != QJsonParseError::NoError || doc.isNull()) return std::nullopt;

  if (doc.isObject()) {
    QJsonObject envelope = doc.object();
    const QJsonValue payload = envelope.value(QStringLiteral("payload"));
    if (!payload.isArray()) return std::nullopt;
    const auto migrated = migratedPresets(payload.toArray());
    // Presets that already have both empty lists and the block mode compare equal, so they are not
    // written again.
    if (!migrated || *migrated == payload.toArray()) return std::nullopt;
    envelope.insert(QStringLiteral("payload"), *migrated);  // version and the rest stay
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
  }
  // A document that parsed and is not an object is an array.
  const auto migrated = migratedPresets(doc.array());
  if (!migrated || *migrated == doc.array()) return std::nullopt;
  return QJsonDocument(*migrated).toJson(QJsonDocument::Compact);
}
