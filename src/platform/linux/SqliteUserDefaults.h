#pragma once
// The live user defaults database: every value in memory, reaching the disk in
// coalesced batches. Data values (years of per-day records) are read from the
// database when first asked for, not at launch. One SQLite row per key holds its typed value (WAL journal,
// one transaction per batch), so a batch costs what it changes, not what is
// stored, and a torn write never loses an earlier batch. A change is on disk a
// fraction of a second after it is made; what batch contributors keep (the
// per-second focused time) within the few seconds they ask for.
//
// The property-list file of earlier editions is imported once, when the
// database is created, and kept aside. Only a damaged database (SQLite calls it
// corrupt or not a database) is set aside. A lock held past its wait, a full
// disk or an I/O error is tried again; when it lasts, the run reads what it
// can, keeps its settings in memory, writes and renames nothing, and
// isSavingChanges() is false. A row that cannot be decoded reads as its stored
// bytes, which no owner decodes, so that the owner treats it as unreadable.
#include "platform/UserDefaults.h"

#include <QSet>
#include <functional>
#include <memory>

class Clock;
class TimerHandle;
struct sqlite3;

// How long opening waits out a transient failure before the run goes on without writing.
struct SqliteOpenPolicy {
  int attempts = 3;
  int busyTimeoutMs = 1000;  // SQLite's own wait for a lock, per attempt
  int pauseMs = 250;         // between attempts
  // Read what is stored and write nothing this run: another program may be
  // writing the store (its lock could not be taken).
  bool readOnly = false;
};

class SqliteUserDefaults : public UserDefaults {
 public:
  // At most this long between a change and its batch: what a crash may lose of the user's changes.
  static constexpr double kBatchInterval = 0.2;
  // After a batch that could not be written, the next try.
  static constexpr double kRetryInterval = 5.0;

  using OpenPolicy = SqliteOpenPolicy;

  // `legacyPlistPath`: the property-list file imported when the database is new.
  SqliteUserDefaults(QString path, Clock& clock, QString legacyPlistPath = {}, double batchInterval = kBatchInterval,
                     OpenPolicy policy = {});
  ~SqliteUserDefaults() override;

  QVariant object(const QString& key) const override;
  void set(const QString& key, const QVariant& value) override;
  void remove(const QString& key) override;
  QStringList keys() const override;
  // Writes the pending batch now.
  bool synchronize() override;
  bool batchesWrites() const override { return true; }
  void requestBatch(double seconds) override;
  bool isSavingChanges() const override { return db_ && !batchFailing_; }

  // False when the stored database could not be opened for writing: nothing is written this run.
  bool isWritable() const { return db_ != nullptr; }
  bool hasPendingBatch() const { return !dirty_.isEmpty(); }
  const QString& path() const { return path_; }

  // Keys under which an earlier edition kept secrets (the account session's
  // tokens, since moved to the keychain): never kept in the imported file, and
  // their removal leaves no bytes of them in the database's files.
  static const QStringList& secretKeys();

  // The stored values of `keys` (absent keys left out), read without writing
  // or locking anything, for a decision made before the store is opened;
  // nothing when the database does not exist or cannot be read.
  static std::optional<QVariantHash> peek(const QString& path, const QStringList& keys);

  // com.kelvo.app.sqlite3 in the program's folder under the XDG config folder.
  static QString defaultPath();
  // How UserDefaults::standard() opens the store at defaultPath(); set at
  // launch, before anything reads it.
  static OpenPolicy& standardPolicy();
  // Where a set-aside copy of `path` goes: path + ".unreadable", or -2, -3 … when taken.
  static QString asidePath(const QString& path);

  // Where a database that cannot be read where it lies is copied to be read:
  // a folder of its own (settings-<pid>-XXXXXX, locked while it lasts) in the
  // program's private runtime folder, removed when the read ends.
  static QString copiesFolder();
  // Removes what runs that ended during such a read left in copiesFolder();
  // a copy another running program reads stays. Called at launch, before the store is made.
  static void removeLeftoverCopies();
  // Runs between reading the database and reading its journal for a copy, so
  // that a test can have a writer fold the journal in exactly there.
  static void setBetweenCopyReadsForTesting(std::function<void()> hook);

 private:
  // SQLite's primary result code.
  int open(int busyTimeoutMs);
  // `deferData`: data rows are listed, and read when first asked for (the database stays open).
  int loadRows(bool deferData);
  QVariant readDeferred(const QString& key) const;
  void clearValues();
  bool loadReadOnly();
  bool loadCopy();
  // A database without a journal, read from its bytes.
  bool loadImage(QByteArray image);
  void readWithoutLock();
  void importLegacy(const QString& plistPath);
  void setAside();
  void runWithoutWriting();
  void closeDatabase();
  void scheduleBatch();
  bool writeBatch();
  void setBatchFailing(bool failing);

  QString path_;
  Clock& clock_;
  double batchInterval_;
  sqlite3* db_ = nullptr;
  double batchDue_ = 0;  // uptime
  // Values read so far; a deferred key is in unread_ until its first read.
  mutable QHash<QString, QVariant> values_;
  mutable QSet<QString> unread_;
  QSet<QString> dirty_;
  // Keys stored as "the same data as" another key, by that key.
  QHash<QString, QSet<QString>> sameDataAs_;
  std::unique_ptr<TimerHandle> batchTimer_;
  bool batchFailing_ = false;
};
