#include "platform/linux/SqliteUserDefaults.h"

#include "platform/Clock.h"
#include "platform/linux/LockedCopyFolder.h"
#include "platform/linux/PrivateFolder.h"
#include "platform/PropertyList.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSaveFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimeZone>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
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
const QString kUnreadable = QStringLiteral(
    "Kelvo could not open its settings file; it was left as it is, and settings start empty and are not saved in this run.");
const QString kReadOnly =
    QStringLiteral("Kelvo cannot write its settings file; settings are read from it but not saved in this run.");
const QString kNotLocked =
    QStringLiteral("Kelvo could not lock its settings file; settings are not saved in this run.");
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

// The stored bytes of the current row's value, as they are.
QVariant rawValue(sqlite3_stmt* stmt) {
  const void* p = sqlite3_column_blob(stmt, 2);
  return QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(stmt, 2));
}

// One row by its key, in the columns columnValue() and rawValue() read.
constexpr const char* kRowOfKey = "SELECT key, type, value FROM defaults WHERE key = ?1";

// Steps `stmt` (kRowOfKey) afresh for `key`: SQLITE_ROW, SQLITE_DONE when absent, or an error.
int stepRowOf(sqlite3_stmt* stmt, const QString& key) {
  const QByteArray k = key.toUtf8();
  sqlite3_reset(stmt);
  sqlite3_bind_text(stmt, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
  return sqlite3_step(stmt);
}

bool isDamage(int rc) { return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB; }

// Worth another try: the failure belongs to the moment, not to the file.
bool isTransient(int rc) { return rc == SQLITE_BUSY || rc == SQLITE_LOCKED || rc == SQLITE_FULL || rc == SQLITE_IOERR; }

}  // namespace

SqliteUserDefaults::SqliteUserDefaults(QString path, Clock& clock, QString legacyPlistPath, double batchInterval,
                                       OpenPolicy policy)
    : path_(std::move(path)), clock_(clock), batchInterval_(batchInterval) {
  if (policy.readOnly) {
    readWithoutLock();
    return;
  }
  PrivateFolder::ensure(QFileInfo(path_).absolutePath());
  const bool existed = QFileInfo::exists(path_) || QFileInfo(path_).isSymLink();
  int rc = SQLITE_OK;
  for (int attempt = 1;; ++attempt) {
    rc = open(policy.busyTimeoutMs);
    if (rc == SQLITE_OK) rc = loadRows(true);
    if (rc == SQLITE_OK) {
      if (!existed && !legacyPlistPath.isEmpty()) importLegacy(legacyPlistPath);
      return;
    }
    closeDatabase();
    if (!isTransient(rc) || attempt >= policy.attempts) break;
    ::usleep(useconds_t(policy.pauseMs) * 1000);
  }
  if (existed && isDamage(rc)) {
    setAside();
    return;
  }
  runWithoutWriting();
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

SqliteUserDefaults::OpenPolicy& SqliteUserDefaults::standardPolicy() {
  static OpenPolicy policy;
  return policy;
}

std::optional<QVariantHash> SqliteUserDefaults::peek(const QString& path, const QStringList& keys) {
  if (!QFileInfo(path).isFile()) return std::nullopt;
  sqlite3* db = nullptr;
  // Read-only, so a peek never creates the journal's shared-memory file; a
  // database with a journal is read through SQLite's usual locks.
  const bool immutable = QFileInfo(path + QStringLiteral("-wal")).size() == 0;
  const QByteArray uri = "file:" + QUrl::toPercentEncoding(path, "/") + (immutable ? "?immutable=1" : "");
  std::optional<QVariantHash> found;
  if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) ==
      SQLITE_OK) {
    Statement row(db, kRowOfKey);
    found.emplace();
    for (const QString& key : keys) {
      if (!row.ok()) {
        found.reset();
        break;
      }
      const int rc = stepRowOf(row.get(), key);
      if (rc == SQLITE_ROW) {
        if (const auto value = columnValue(row.get())) found->insert(key, *value);
      } else if (rc != SQLITE_DONE) {
        found.reset();
        break;
      }
    }
  }
  sqlite3_close(db);
  return found;
}

QString SqliteUserDefaults::asidePath(const QString& path) {
  QString aside = path + QStringLiteral(".unreadable");
  for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
    aside = path + QStringLiteral(".unreadable-%1").arg(n);
  return aside;
}

int SqliteUserDefaults::open(int busyTimeoutMs) {
  closeDatabase();
  const QByteArray file = QFile::encodeName(path_);
  // Only the user may read the settings: made 0600 before SQLite opens it (its
  // journal files take the same mode). An existing file keeps its mode.
  if (const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
  int rc = sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) return rc & 0xff;
  sqlite3_busy_timeout(db_, busyTimeoutMs);
  // WAL: a batch is one append; a torn append is discarded whole at the next open.
  // FULL: a committed batch survives a power cut too.
  Statement mode(db_, "PRAGMA journal_mode=WAL");
  if (!mode.ok()) return sqlite3_errcode(db_) & 0xff;
  if ((rc = sqlite3_step(mode.get())) != SQLITE_ROW) return rc & 0xff;
  if (qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0)), "wal") != 0) return SQLITE_CANTOPEN;
  if (!exec(db_, "PRAGMA synchronous=FULL") ||
      !exec(db_, "CREATE TABLE IF NOT EXISTS defaults (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)"))
    return sqlite3_errcode(db_) & 0xff;
  return SQLITE_OK;
}

int SqliteUserDefaults::loadRows(bool deferData) {
  // Years of history are megabytes: read through a mapping of the file, not
  // a system call per page, and only for this read, so that a disk error later
  // reaches the program as an error code.
  exec(db_, "PRAGMA mmap_size=268435456");
  const auto unmapped = qScopeGuard([this] { exec(db_, "PRAGMA mmap_size=0"); });
  Statement rows(db_, "SELECT key, type, value FROM defaults");
  if (!rows.ok()) return sqlite3_errcode(db_) & 0xff;
  clearValues();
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
    // Years of per-day records are thousands of data rows that a launch does
    // not read: their bytes stay in the database until asked for.
    if (deferData && sqlite3_column_int(rows.get(), 1) == kData) {
      unread_.insert(key);
      continue;
    }
    // A row that cannot be decoded reads as its stored bytes: present, and
    // unreadable to its owner, who keeps a copy before anything replaces it.
    if (auto value = columnValue(rows.get()))
      values_.insert(key, *value);
    else
      values_.insert(key, rawValue(rows.get()));
  }
  if (rc != SQLITE_DONE) return rc & 0xff;
  for (auto it = sameAs.cbegin(); it != sameAs.cend(); ++it) {
    const QVariant target = object(it.value());
    if (target.typeId() != QMetaType::QByteArray) {
      values_.insert(it.key(), it.value().toUtf8());  // refers to nothing readable: unreadable too
      continue;
    }
    values_.insert(it.key(), target);
    sameDataAs_[it.value()].insert(it.key());
  }
  return SQLITE_OK;
}

void SqliteUserDefaults::clearValues() {
  values_.clear();
  unread_.clear();
}

QVariant SqliteUserDefaults::object(const QString& key) const {
  if (const auto it = values_.constFind(key); it != values_.cend()) return *it;
  return unread_.contains(key) ? readDeferred(key) : QVariant();
}

QVariant SqliteUserDefaults::readDeferred(const QString& key) const {
  Statement row(db_, kRowOfKey);
  const int rc = row.ok() ? stepRowOf(row.get(), key) : SQLITE_ERROR;
  // Unreadable now (an I/O error): present, and unreadable to its owner, who
  // then leaves it as it is; read again when next asked for.
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return QByteArray();
  // Read the way a launch reads it, also when someone else changed or removed it since.
  QVariant value;
  if (rc == SQLITE_ROW) value = columnValue(row.get()).value_or(rawValue(row.get()));
  unread_.remove(key);
  if (value.isValid()) values_.insert(key, value);
  return value;
}

QStringList SqliteUserDefaults::keys() const {
  QStringList all = values_.keys();
  for (const QString& key : unread_) all.append(key);
  return all;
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
  // Never destroyed: a store kept in a static is written once more as the
  // process exits, after function-local statics made later are gone.
  static const auto* keys = new QStringList{QStringLiteral("kelvo.supabase.session.v2")};
  return *keys;
}

bool SqliteUserDefaults::loadReadOnly() {
  closeDatabase();
  clearValues();
  bool loaded = false;
  if (QFileInfo(path_ + QStringLiteral("-wal")).size() > 0) {
    // SQLite's read locks keep this read whole while a writer goes on.
    loaded = sqlite3_open_v2(QFile::encodeName(path_).constData(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                             nullptr) == SQLITE_OK &&
             loadRows(false) == SQLITE_OK;
  }
  closeDatabase();
  // Without a journal (whose locks need files made beside the database), or
  // where that read failed: a copy. The file itself is never read without
  // locks, since a writer folding its journal in meanwhile would tear the read.
  if (!loaded) loaded = loadCopy();
  if (!loaded) clearValues();
  return loaded;
}

namespace {

const QString kCopyPrefix = QStringLiteral("settings-");

// A writer that goes on writing could keep a copy from ever matching: past
// this many tries the read fails, as an unreadable file does.
constexpr int kCopyAttempts = 8;

std::function<void()>& betweenCopyReads() {
  static std::function<void()> hook;
  return hook;
}

// The bytes of one regular file, never read through a link; empty for a
// missing file where `missingIsEmpty`; nothing when it cannot be read.
std::optional<QByteArray> readWhole(const QString& path, bool missingIsEmpty) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return missingIsEmpty && errno == ENOENT ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return std::nullopt;
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

// Writes a new file only the user may read, never through a link.
bool writeNew(const QString& target, const QByteArray& bytes) {
  const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  QFile file;
  if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  return file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace

QString SqliteUserDefaults::copiesFolder() { return PrivateFolder::runtimePath(); }

void SqliteUserDefaults::removeLeftoverCopies() { LockedCopyFolder::removeLeftovers(copiesFolder(), kCopyPrefix); }

void SqliteUserDefaults::setBetweenCopyReadsForTesting(std::function<void()> hook) {
  betweenCopyReads() = std::move(hook);
}

bool SqliteUserDefaults::loadCopy() {
  // A database that cannot be read where it lies: a private copy of it and
  // its journal is read, so that what only the journal holds is read too.
  // The two files are read one after the other, and the writer may fold the
  // journal into the database (or begin it anew) in between: both are read
  // again until neither changed, so that the copy is one moment's state.
  const QString journalPath = path_ + QStringLiteral("-wal");
  std::optional<QByteArray> database, journal;
  bool unchanged = false;
  for (int attempt = 0; attempt < kCopyAttempts && !unchanged; ++attempt) {
    database = readWhole(path_, false);
    if (!database) return false;
    if (betweenCopyReads()) betweenCopyReads()();
    journal = readWhole(journalPath, true);
    if (!journal) return false;
    unchanged = readWhole(path_, false) == database && readWhole(journalPath, true) == journal;
  }
  if (!unchanged) return false;
  if (journal->isEmpty()) return loadImage(*database);
  // The copy may hold what the user keeps private (an earlier edition's
  // session tokens): it stays in the user's own runtime folder, and only while it is read.
  if (!PrivateFolder::ensure(copiesFolder())) return false;
  // Locked while it is read, so another program's start leaves it be.
  LockedCopyFolder scratch(copiesFolder(), kCopyPrefix);
  if (!scratch.isValid()) return false;
  const QString copy = scratch.filePath(QStringLiteral("copy.sqlite3"));
  if (!writeNew(copy, *database)) return false;
  if (!journal->isEmpty() && !writeNew(copy + QStringLiteral("-wal"), *journal)) return false;
  clearValues();
  // Read-only: the copy is never written, its journal never folded into it.
  // SQLite makes the shared-memory file it needs for the journal beside the copy.
  const QByteArray uri = "file:" + QUrl::toPercentEncoding(copy, "/") + "?mode=ro";
  const bool loaded = sqlite3_open_v2(uri.constData(), &db_,
                                      SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                                      nullptr) == SQLITE_OK &&
                      loadRows(false) == SQLITE_OK;
  closeDatabase();
  return loaded;
}

bool SqliteUserDefaults::loadImage(QByteArray image) {
  // Read in memory: nothing is written, which a full disk would refuse. The
  // header's journal mode goes back to the plain one, which memory can hold.
  clearValues();
  if (image.size() >= 20) image[18] = image[19] = 1;
  bool loaded = sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK;
  // Handed to SQLite, which frees it, also when it refuses it.
  auto* bytes = loaded ? static_cast<unsigned char*>(sqlite3_malloc64(quint64(image.size()))) : nullptr;
  if (bytes) std::memcpy(bytes, image.constData(), size_t(image.size()));
  loaded = bytes &&
           sqlite3_deserialize(db_, "main", bytes, image.size(), image.size(),
                               SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) == SQLITE_OK &&
           loadRows(false) == SQLITE_OK;
  closeDatabase();
  return loaded;
}

void SqliteUserDefaults::setAside() {
  closeDatabase();
  clearValues();
  const QString aside = asidePath(path_);
  // A rename needs no read access. The journal goes along, so the copy stays whole.
  if (QFile::rename(path_, aside)) {
    for (const char* suffix : {"-wal", "-shm"})
      if (QFileInfo::exists(path_ + QLatin1String(suffix)))
        QFile::rename(path_ + QLatin1String(suffix), aside + QLatin1String(suffix));
    SystemLog::write(kSetAside);
    if (open(OpenPolicy{}.busyTimeoutMs) == SQLITE_OK && loadRows(true) == SQLITE_OK) return;
    closeDatabase();
    clearValues();
  }
  // Nothing may replace what could not be set aside: this run keeps its values in memory.
  SystemLog::write(kInMemory);
}

void SqliteUserDefaults::runWithoutWriting() {
  // Not damage (a lock, a full disk, a folder the program may not change):
  // whatever can be read is used, and nothing is written or renamed this run.
  if (QFileInfo::exists(path_) && loadReadOnly()) {
    SystemLog::write(kReadOnly);
    return;
  }
  clearValues();
  SystemLog::write(QFileInfo::exists(path_) ? kUnreadable : kSaveFailed);
}

void SqliteUserDefaults::readWithoutLock() {
  // Another program may be writing the store now: what it holds is read, and
  // nothing is made, written or renamed this run.
  if (!QFileInfo::exists(path_) || !loadReadOnly()) clearValues();
  SystemLog::write(kNotLocked);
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
  unread_.remove(key);
  dirty_.insert(key);
  scheduleBatch();
}

void SqliteUserDefaults::remove(const QString& key) {
  values_.remove(key);
  unread_.remove(key);
  dirty_.insert(key);
  scheduleBatch();
}

void SqliteUserDefaults::scheduleBatch() { requestBatch(batchFailing_ ? kRetryInterval : batchInterval_); }

void SqliteUserDefaults::requestBatch(double seconds) {
  // Without a database nothing is written; without an event loop, on synchronize() only.
  if (!db_ || !QCoreApplication::instance()) return;
  const double due = clock_.uptime() + seconds;
  if (batchTimer_ && batchTimer_->isActive() && batchDue_ <= due) return;
  batchDue_ = due;
  batchTimer_ = clock_.after(seconds, [this] { synchronize(); });
}

void SqliteUserDefaults::setBatchFailing(bool failing) {
  if (batchFailing_ == failing) return;
  batchFailing_ = failing;
  // Said once per run of failures, not per batch.
  if (failing) SystemLog::write(kSaveFailed);
  notifySavingObservers();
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
    // A run without a database said so at start; a failing one says so once and tries again later.
    if (db_) setBatchFailing(true);
    scheduleBatch();
    return false;
  }
  setBatchFailing(false);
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
