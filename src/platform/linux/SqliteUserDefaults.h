#pragma once
// The live user defaults database: every value in memory, reaching the disk in
// coalesced batches. One SQLite row per key holds its typed value (WAL journal,
// one transaction per batch), so a batch costs what it changes, not what is
// stored, and a torn write never loses an earlier batch.
//
// The property-list file of earlier editions is imported once, when the
// database is created, and kept aside. A database that cannot be read is set
// aside; when even that is impossible the program runs on values in memory and
// never writes that file.
#include "platform/UserDefaults.h"

#include <QSet>
#include <memory>

class Clock;
class TimerHandle;
struct sqlite3;

class SqliteUserDefaults : public UserDefaults {
 public:
  // At most this long between a change and its batch: what a crash may lose.
  static constexpr double kBatchInterval = 60.0;

  // `legacyPlistPath`: the property-list file imported when the database is new.
  SqliteUserDefaults(QString path, Clock& clock, QString legacyPlistPath = {}, double batchInterval = kBatchInterval);
  ~SqliteUserDefaults() override;

  QVariant object(const QString& key) const override { return values_.value(key); }
  void set(const QString& key, const QVariant& value) override;
  void remove(const QString& key) override;
  QStringList keys() const override { return values_.keys(); }
  // Writes the pending batch now.
  bool synchronize() override;
  bool batchesWrites() const override { return true; }

  // False when the stored database cannot be written (nor set aside): nothing is written.
  bool isWritable() const { return db_ != nullptr; }
  bool hasPendingBatch() const { return !dirty_.isEmpty(); }
  const QString& path() const { return path_; }

  // Keys under which an earlier edition kept secrets (the account session's
  // tokens, since moved to the keychain): never kept in the imported file, and
  // their removal leaves no bytes of them in the database's files.
  static const QStringList& secretKeys();

  // com.kelvo.app.sqlite3 in the program's folder under the XDG config folder.
  static QString defaultPath();
  // Where a set-aside copy of `path` goes: path + ".unreadable", or -2, -3 … when taken.
  static QString asidePath(const QString& path);

 private:
  bool open();
  bool loadRows();
  bool loadReadOnly();
  void importLegacy(const QString& plistPath);
  void setAsideOrRunInMemory();
  void closeDatabase();
  void scheduleBatch();
  bool writeBatch();

  QString path_;
  Clock& clock_;
  double batchInterval_;
  sqlite3* db_ = nullptr;
  QHash<QString, QVariant> values_;
  QSet<QString> dirty_;
  // Keys stored as "the same data as" another key, by that key.
  QHash<QString, QSet<QString>> sameDataAs_;
  std::unique_ptr<TimerHandle> batchTimer_;
  bool saveFailureReported_ = false;
};
