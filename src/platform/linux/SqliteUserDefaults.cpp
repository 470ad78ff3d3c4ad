#include "platform/linux/SqliteUserDefaults.h"

#include "platform/Clock.h"
#include "platform/linux/PrivateFolder.h"
#include "platform/PropertyList.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimeZone>
#include <QUrl>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// The kind of a stored row; the numbers are stored, never renumber them.
enum StoredType : int { kData = 1, kString = 2, kInteger = 3, kReal = 4, kBoolean = 5, kDate = 6, kArray = 7, kDictionary = 8,
                        // The same data as the row whose key the value names (a value and its backup).
                        kSameDataAs = 9 };

// Data this large, stored under two keys by one batch, is written once.
constexpr qsizetype kShareableSize = 4096;

const QString kArrayMember = QStringLiteral("v");

const QString kImported = QStringLiteral("Kelvo moved its settings into a new store; the old settings file was kept beside it.");
const QString kSetAside = QStringLiteral("Kelvo could not read its settings file; a copy was kept beside it.");
const QString kInMemory = QStringLiteral(
    "Kelvo could not read its settings file and could not set it aside; settings start empty and are not saved in this run.");
const QString kReadOnly =
    QStringLiteral("Kelvo cannot write its settings file; settings are read from it but not saved in this run.");
const QString kSaveFailed =
    QStringLiteral("Kelvo could not save its settings file; changes are kept until a later save succeeds.");

// A prepared statement that finalises itself.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK; }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return ok_; }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  bool ok_ = false;
};

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Binds the typed value of one row to parameters 2 (type) and 3 (value).
bool bindValue(sqlite3_stmt* stmt, const QVariant& value) {
  const auto blob = [stmt](int type, const QByteArray& bytes) {
    sqlite3_bind_int(stmt, 2, type);
    return sqlite3_bind_blob64(stmt, 3, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT) == SQLITE_OK;
  };
  switch (PropertyList::kindOf(value)) {
    case PropertyList::Kind::Data: return blob(kData, value.toByteArray());
    case PropertyList::Kind::String: return blob(kString, value.toString().toUtf8());
    case PropertyList::Kind::Integer:
      sqlite3_bind_int(stmt, 2, kInteger);
      return sqlite3_bind_int64(stmt, 3, value.toLongLong()) == SQLITE_OK;
    case PropertyList::Kind::Real:
      sqlite3_bind_int(stmt, 2, kReal);
      return sqlite3_bind_double(stmt, 3, value.toDouble()) == SQLITE_OK;
    case PropertyList::Kind::Boolean:
      sqlite3_bind_int(stmt, 2, kBoolean);
      return sqlite3_bind_int64(stmt, 3, value.toBool() ? 1 : 0) == SQLITE_OK;
    case PropertyList::Kind::Date:
      sqlite3_bind_int(stmt, 2, kDate);
      return sqlite3_bind_int64(stmt, 3, value.toDateTime().toMSecsSinceEpoch()) == SQLITE_OK;
    case PropertyList::Kind::Array: return blob(kArray, PropertyList::toXml(QVariantMap{{kArrayMember, value}}));
    case PropertyList::Kind::Dictionary: return blob(kDictionary, PropertyList::toXml(value.toMap()));
    case PropertyList::Kind::Invalid: return false;
  }
  return false;
}

// The typed value of the current row (columns 1 and 2), or nothing when it cannot be read.
std::optional<QVariant> columnValue(sqlite3_stmt* stmt) {
  const int type = sqlite3_column_int(stmt, 1);
  const auto bytes = [stmt] {
    const void* p = sqlite3_column_blob(stmt, 2);
    return QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(stmt, 2));
  };
  switch (type) {
    case kData: return QVariant(bytes());
    case kString: return QVariant(QString::fromUtf8(bytes()));
    case kInteger: return QVariant(qint64(sqlite3_column_int64(stmt, 2)));
    case kReal: return QVariant(sqlite3_column_double(stmt, 2));
    case kBoolean: return QVariant(sqlite3_column_int64(stmt, 2) != 0);
    case kDate: return QVariant(QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(stmt, 2), Qt::UTC));
    case kArray: {
      const auto root = PropertyList::fromXml(bytes());
      if (!root || PropertyList::kindOf(root->value(kArrayMember)) != PropertyList::Kind::Array) return std::nullopt;
      return root->value(kArrayMember);
    }
    case kDictionary: {
      const auto root = PropertyList::fromXml(bytes());
      if (!root) return std::nullopt;
      return QVariant(*root);
    }
    default: return std::nullopt;
  }
}

}  // namespace

SqliteUserDefaults::SqliteUserDefaults(QString path, Clock& clock, QString legacyPlistPath, double batchInterval)
    : path_(std::move(path)), clock_(clock), batchInterval_(batchInterval) {
  PrivateFolder::ensure(QFileInfo(path_).absolutePath());
  const bool existed = QFileInfo::exists(path_) || QFileInfo(path_).isSymLink();
  if (open() && loadRows()) {
    if (!existed && !legacyPlistPath.isEmpty()) importLegacy(legacyPlistPath);
    return;
  }
  if (existed) {
    setAsideOrRunInMemory();
    return;
  }
  // No place to keep settings (no folder, no rights): this run keeps them in memory.
  closeDatabase();
  SystemLog::write(kSaveFailed);
}

SqliteUserDefaults::~SqliteUserDefaults() {
  synchronize();
  closeDatabase();
}

QString SqliteUserDefaults::defaultPath() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/kelvo/com.kelvo.app.sqlite3");
}

QString SqliteUserDefaults::asidePath(const QString& path) {
  QString aside = path + QStringLiteral(".unreadable");
  for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
    aside = path + QStringLiteral(".unreadable-%1").arg(n);
  return aside;
}

bool SqliteUserDefaults::open() {
  closeDatabase();
  const QByteArray file = QFile::encodeName(path_);
  // Only the user may read the settings: made 0600 before SQLite opens it (its
  // journal files take the same mode). An existing file keeps its mode.
  if (const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
  if (sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    closeDatabase();
    return false;
  }
  sqlite3_busy_timeout(db_, 2000);
  // WAL: a batch is one append; a torn append is discarded whole at the next open.
  // FULL: a committed batch survives a power cut too.
  Statement mode(db_, "PRAGMA journal_mode=WAL");
  if (!mode.ok() || sqlite3_step(mode.get()) != SQLITE_ROW ||
      qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0)), "wal") != 0) {
    closeDatabase();
    return false;
  }
  if (!exec(db_, "PRAGMA synchronous=FULL") ||
      !exec(db_, "CREATE TABLE IF NOT EXISTS defaults (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)")) {
    closeDatabase();
    return false;
  }
  return true;
}

bool SqliteUserDefaults::loadRows() {
  Statement rows(db_, "SELECT key, type, value FROM defaults");
  if (!rows.ok()) return false;
  values_.clear();
  sameDataAs_.clear();
  QHash<QString, QString> sameAs;
  int rc;
  while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
    const QString key = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), 0)),
                                          sqlite3_column_bytes(rows.get(), 0));
    if (sqlite3_column_int(rows.get(), 1) == kSameDataAs) {
      sameAs.insert(key, QString::fromUtf8(static_cast<const char*>(sqlite3_column_blob(rows.get(), 2)),
                                           sqlite3_column_bytes(rows.get(), 2)));
      continue;
    }
    // A row that cannot be read stays on disk untouched until the key is written anew.
    if (auto value = columnValue(rows.get())) values_.insert(key, *value);
  }
  for (auto it = sameAs.cbegin(); it != sameAs.cend(); ++it) {
    const QVariant target = values_.value(it.value());
    if (target.typeId() != QMetaType::QByteArray) continue;  // unreadable: left on disk as it is
    values_.insert(it.key(), target);
    sameDataAs_[it.value()].insert(it.key());
  }
  return rc == SQLITE_DONE;
}

void SqliteUserDefaults::importLegacy(const QString& plistPath) {
  QFile file(plistPath);
  if (!file.exists()) return;
  std::optional<QVariantMap> parsed;
  if (file.open(QIODevice::ReadOnly)) parsed = PropertyList::fromXml(file.readAll());
  file.close();
  if (!parsed) {
    // Never read again (the database exists now), so it is kept as it is.
    QFile::rename(plistPath, asidePath(plistPath));
    SystemLog::write(kSetAside);
    return;
  }
  for (auto it = parsed->cbegin(); it != parsed->cend(); ++it) {
    if (!PropertyList::isValid(it.value())) continue;
    values_.insert(it.key(), it.value());
    dirty_.insert(it.key());
  }
  // The imported values are on disk before the old file is moved aside.
  if (!writeBatch()) return;
  QVariantMap kept = *parsed;
  bool heldSecrets = false;
  for (const QString& key : secretKeys()) heldSecrets = kept.remove(key) > 0 || heldSecrets;
  const QString keptPath = plistPath + QStringLiteral(".imported");
  if (!heldSecrets) {
    QFile::rename(plistPath, keptPath);
  } else {
    // Kept without the secrets, whole or not at all; the original, secrets and all, goes.
    QSaveFile out(keptPath);
    const bool written = out.open(QIODevice::WriteOnly) && out.write(PropertyList::toXml(kept)) >= 0 && out.commit();
    if (written) QFile::setPermissions(keptPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(plistPath);
  }
  SystemLog::write(kImported);
}

const QStringList& SqliteUserDefaults::secretKeys() {
  static const QStringList keys{QStringLiteral("kelvo.supabase.session.v2")};
  return keys;
}

bool SqliteUserDefaults::loadReadOnly() {
  closeDatabase();
  // Read as it lies on disk, without the locks and journal files that need a writable folder.
  const QByteArray uri = "file:" + QUrl::toPercentEncoding(path_, "/") + "?immutable=1";
  if (sqlite3_open_v2(uri.constData(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
    closeDatabase();
    return false;
  }
  const bool loaded = loadRows();
  closeDatabase();
  if (!loaded) values_.clear();
  return loaded;
}

void SqliteUserDefaults::setAsideOrRunInMemory() {
  closeDatabase();
  values_.clear();
  // Readable but not writable (a folder the program may not change): its values
  // are used, and nothing is written this run.
  if (loadReadOnly()) {
    SystemLog::write(kReadOnly);
    return;
  }
  const QString aside = asidePath(path_);
  // A rename needs no read access. The journal goes along, so the copy stays whole.
  if (QFile::rename(path_, aside)) {
    for (const char* suffix : {"-wal", "-shm"})
      if (QFileInfo::exists(path_ + QLatin1String(suffix)))
        QFile::rename(path_ + QLatin1String(suffix), aside + QLatin1String(suffix));
    SystemLog::write(kSetAside);
    if (open() && loadRows()) return;
  }
  // Nothing may replace what could not be set aside: this run keeps its values in memory.
  closeDatabase();
  SystemLog::write(kInMemory);
}

void SqliteUserDefaults::closeDatabase() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void SqliteUserDefaults::set(const QString& key, const QVariant& value) {
  if (!value.isValid()) {
    remove(key);
    return;
  }
  if (!PropertyList::isValid(value)) return;  // not storable; like the platform, refuse it
  values_.insert(key, value);
  dirty_.insert(key);
  scheduleBatch();
}

void SqliteUserDefaults::remove(const QString& key) {
  values_.remove(key);
  dirty_.insert(key);
  scheduleBatch();
}

void SqliteUserDefaults::scheduleBatch() {
  // Without a database nothing is written; without an event loop, on synchronize() only.
  if (!db_ || !QCoreApplication::instance()) return;
  if (batchTimer_ && batchTimer_->isActive()) return;
  batchTimer_ = clock_.after(batchInterval_, [this] { synchronize(); });
}

bool SqliteUserDefaults::synchronize() {
  runBatchContributors();
  batchTimer_.reset();
  if (dirty_.isEmpty()) return true;
  return writeBatch();
}

bool SqliteUserDefaults::writeBatch() {
  // A row that refers to a key rewritten now gets its own bytes again (or a new referral).
  for (const QString& key : QSet<QString>(dirty_))
    for (const QString& referrer : sameDataAs_.value(key)) dirty_.insert(referrer);
  QHash<const char*, QString> writtenData;  // data written by this batch, by its bytes' address
  QHash<QString, QString> referrals;
  bool erasesSecret = false;
  for (const QString& key : secretKeys()) erasesSecret = erasesSecret || (dirty_.contains(key) && !values_.contains(key));
  // A removed secret's row is overwritten with zeros, not merely freed.
  if (db_ && erasesSecret) exec(db_, "PRAGMA secure_delete=ON");
  bool saved = db_ && exec(db_, "BEGIN IMMEDIATE");
  if (saved) {
    Statement upsert(db_,
                     "INSERT INTO defaults (key, type, value) VALUES (?1, ?2, ?3) "
                     "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
    Statement erase(db_, "DELETE FROM defaults WHERE key = ?1");
    saved = upsert.ok() && erase.ok();
    for (auto it = dirty_.cbegin(); saved && it != dirty_.cend(); ++it) {
      const QByteArray key = it->toUtf8();
      const auto value = values_.constFind(*it);
      sqlite3_stmt* stmt = value == values_.cend() ? erase.get() : upsert.get();
      sqlite3_reset(stmt);
      sqlite3_bind_text(stmt, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
      // One set of bytes stored under two keys (a value and its backup) is written once.
      const char* shared = nullptr;
      if (value != values_.cend() && value->typeId() == QMetaType::QByteArray) {
        const QByteArray data = value->toByteArray();
        if (data.size() >= kShareableSize) shared = data.constData();
      }
      if (shared && writtenData.contains(shared)) {
        const QByteArray target = writtenData.value(shared).toUtf8();
        referrals.insert(*it, writtenData.value(shared));
        sqlite3_bind_int(stmt, 2, kSameDataAs);
        if (sqlite3_bind_blob64(stmt, 3, target.constData(), sqlite3_uint64(target.size()), SQLITE_TRANSIENT) != SQLITE_OK)
          saved = false;
      } else {
        if (shared) writtenData.insert(shared, *it);
        if (value != values_.cend() && !bindValue(stmt, *value)) saved = false;
      }
      if (saved && sqlite3_step(stmt) != SQLITE_DONE) saved = false;
    }
    saved = saved && exec(db_, "COMMIT");
    if (!saved) exec(db_, "ROLLBACK");
  }
  if (!saved) {
    // In-memory only (a store that could not be read) says so once at start, not per batch.
    if (db_ && !saveFailureReported_) SystemLog::write(kSaveFailed);
    saveFailureReported_ = db_ != nullptr;
    scheduleBatch();  // retried with the next batch
    return false;
  }
  saveFailureReported_ = false;
  for (const QString& key : dirty_) {
    sameDataAs_.remove(key);
    for (auto& referrers : sameDataAs_) referrers.remove(key);
  }
  for (auto it = referrals.cbegin(); it != referrals.cend(); ++it) sameDataAs_[it.value()].insert(it.key());
  dirty_.clear();
  // The log still holds the page as it was before: copied back and emptied.
  if (erasesSecret) exec(db_, "PRAGMA wal_checkpoint(TRUNCATE)");
  return true;
}
