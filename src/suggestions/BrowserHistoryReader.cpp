/*
 * Turns a browser's history database into a list of recently visited domains without touching the
 * original beyond reading it. A read goes from readSynchronously into withReadOnlySnapshot, which
 * checks the file, copies it with its side files, opens the copy and hands the connection to the
 * Chromium or Safari query; the rows then pass a window check and are reduced to one suggestion
 * per domain. Failures inside travel as BrowserHistoryReadFailure and become an error result in
 * readSynchronously. One BrowserHistoryReadControl is polled by each stage that can take long, and
 * a process-wide registry keeps two reads of the same path apart.
 */
#include "suggestions/BrowserHistoryReader.h"
#include "suggestions/BrowserHistoryCopies.h"

#include "platform/linux/PrivateFolder.h"
#include "web/DomainNormalizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using E = BrowserHistoryReadError;

// Distance in seconds from each browser's own epoch to the Unix epoch, added or subtracted by the
// time conversions near the end.
constexpr qint64 kChromiumEpochOffsetSeconds = 11'644'473'600;
constexpr double kSafariEpochOffsetSeconds = 978'307'200;

// Throws instead of returning, so callers need no code after it; whoever calls the pieces directly
// has to catch BrowserHistoryReadFailure.
[[noreturn]] void fail(E error) { throw BrowserHistoryReadFailure{error}; }

bool isPermissionErrno(int error) { return error == EPERM || error == EACCES; }

// The error a read reports once something decided it must stop.
E interruptionError(const BrowserHistoryReadControl& control) {
  // A cancel wins over a passed deadline; a used-up operation budget is also reported as
  // readTimedOut.
  return control.isCancelled() ? E::cancelled : E::readTimedOut;
}

void checkInterrupt(const BrowserHistoryReadControl& control) {
  if (control.shouldInterrupt()) fail(interruptionError(control));
}

// A prepared statement that is always finalized, so the connection can close.
class Statement {
 public:
  Statement() = default;
  // Finalizing a null statement does nothing, so a Statement whose prepare failed can be destroyed
  // as well.
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt** out() { return &stmt_; }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

void prepare(sqlite3* db, const QByteArray& sql, Statement& statement, BrowserHistoryReadControl& control) {
  const int result = sqlite3_prepare_v2(db, sql.constData(), -1, statement.out(), nullptr);
  if (result != SQLITE_OK) fail(BrowserHistoryReader::sqliteReadError(result, db, control));
  // SQLite reports success but hands back no statement when the SQL is empty, so the result code
  // alone is not enough.
  if (!statement.get()) fail(BrowserHistoryReader::sqliteReadError(SQLITE_OK, db, control));
}

// Expects the address in column 0; readDate takes the date from the current row in the browser's
// own format.
template <class ReadDate>
BrowserHistoryReader::Rows stepRows(sqlite3* db, Statement& statement, BrowserHistoryReadControl& control,
                                    ReadDate readDate) {
  BrowserHistoryReader::Rows rows;
  int result;
  while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(statement.get(), 0);
    // A NULL address comes, for example, from a Safari visit whose item is gone, because that
    // query uses a left join.
    if (!text) continue;
    // Asked after sqlite3_column_text, which may convert the value to UTF-8; the byte count then
    // belongs to the converted text.
    const int length = sqlite3_column_bytes(statement.get(), 0);
    rows.append({QString::fromUtf8(reinterpret_cast<const char*>(text), length), readDate(statement.get())});
  }
  // Any end other than SQLITE_DONE discards the rows gathered so far, so an interrupted query
  // gives an error and not a partial list.
  if (result != SQLITE_DONE) fail(BrowserHistoryReader::sqliteReadError(result, db, control));
  return rows;
}

// Per-process registry of canonical database paths being read.
struct PathRegistry {
  // Guards held; released is signalled after a path has been taken out of it.
  std::mutex mutex;
  std::condition_variable released;
  QSet<QString> held;
};

PathRegistry& pathRegistry() {
  // Built on first use, and the language makes that initialisation thread-safe, so pool threads
  // may arrive here together.
  static PathRegistry registry;
  return registry;
}

// The domain of an http or https address, or none.
std::optional<QString> domainOfAddress(const QString& text) {
  // Strict mode rejects malformed addresses where the tolerant default would try to repair them.
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
  // Fully encoded gives international host names in their ASCII form, so one site does not appear
  // under two spellings.
  const QString host = url.host(QUrl::FullyEncoded).toLower();
  if (host.isEmpty()) return std::nullopt;
  return DomainNormalizer::validatedDomain(host);
}

// "scheme://authority" of an address, or empty when it has no such start.
QStringView schemeAndAuthority(const QString& text) {
  const qsizetype separator = text.indexOf(QLatin1String("://"));
  // Covers both a missing separator (-1) and an empty scheme (0).
  if (separator <= 0) return {};
  qsizetype end = separator + 3;
  while (end < text.size() && text.at(end) != u'/' && text.at(end) != u'?' && text.at(end) != u'#') ++end;
  return QStringView(text).left(end);
}

bool isHex(QChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Whether the rest of an address (path, query, fragment) holds only characters
// that are valid there as they stand, so the address parses exactly when its
// scheme and authority do.
bool isPlainRemainder(QStringView rest) {
  // Characters left out, such as spaces, brackets and non-ASCII letters, are not necessarily
  // wrong; they only send the address to the full parse.
  static constexpr QLatin1StringView allowed("-._~!$&'()*+,;=:@/?");
  bool fragment = false;
  for (qsizetype i = 0; i < rest.size(); ++i) {
    const QChar c = rest.at(i);
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) continue;
    if (c == u'%') {
      // A percent sign needs two hex digits after it: in "/a%2" it sits at 2, and 2 + 2 reaches
      // the size of 4, so the text is refused.
      if (i + 2 >= rest.size() || !isHex(rest.at(i + 1)) || !isHex(rest.at(i + 2))) return false;
      i += 2;
      continue;
    }
    // Only the first "#" starts a fragment; a second one falls through to the refusal below.
    if (c == u'#' && !fragment) {
      fragment = true;
      continue;
    }
    // The range check must come before the narrowing to char: U+012F would otherwise shrink to
    // 0x2F and pass as a slash.
    if (c.unicode() < 0x80 && allowed.contains(char(c.unicode()))) continue;
    return false;
  }
  return true;
}

}  // namespace

// ---- read control ----

double browserHistorySystemUptime() {
  using namespace std::chrono;
  // The steady clock does not jump when the system time is changed, so a deadline keeps its
  // length.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// deadline_ calls uptime_, which works because uptime_ is declared first in the class and so is
// initialised first.
BrowserHistoryReadControl::BrowserHistoryReadControl(double timeout, Uptime uptime)
    : uptime_(uptime ? std::move(uptime) : Uptime(&browserHistorySystemUptime)), deadline_(uptime_() + timeout) {}

// Const for its callers, yet it latches timedOut_ once the deadline has passed, so later calls
// agree whatever the clock says.
bool BrowserHistoryReadControl::shouldInterrupt() const {
  std::lock_guard guard(lock_);
  if (uptime_() >= deadline_) timedOut_ = true;
  return cancelled_ || timedOut_ || operations_ >= kMaximumOperations;
}

bool BrowserHistoryReadControl::didMakeProgress() {
  std::lock_guard guard(lock_);
  // SQLite calls in about once per kProgressPeriod virtual machine steps, so the budget of
  // 2,000,000 is used up at the 2,000th call. The count belongs to the control and runs on if the
  // control is used for another read.
  operations_ += BrowserHistoryReader::kProgressPeriod;
  if (uptime_() >= deadline_ || operations_ >= kMaximumOperations) timedOut_ = true;
  return cancelled_ || timedOut_;
}

// Sets a flag and returns without waiting; the reading thread notices at its next check.
void BrowserHistoryReadControl::cancel() {
  std::lock_guard guard(lock_);
  cancelled_ = true;
}

bool BrowserHistoryReadControl::isCancelled() const {
  std::lock_guard guard(lock_);
  return cancelled_;
}

bool BrowserHistoryReadControl::isTimedOut() const {
  std::lock_guard guard(lock_);
  return timedOut_;
}

qint64 BrowserHistoryReadControl::operations() const {
  std::lock_guard guard(lock_);
  return operations_;
}

int browserHistoryProgressCallback(void* context) {
  // A nonzero return makes SQLite abort the running statement with SQLITE_INTERRUPT; without a
  // control nothing could limit the query, so it is stopped.
  if (!context) return 1;
  return static_cast<BrowserHistoryReadControl*>(context)->didMakeProgress() ? 1 : 0;
}

// Zero tells SQLite to give up and report busy, nonzero to try the lock again.
int browserHistoryBusyCallback(void* context, int count) {
  if (!context) return 0;
  auto* control = static_cast<BrowserHistoryReadControl*>(context);
  {
    // The mutex is held for this look only: the sleep below must not block cancel(), and
    // shouldInterrupt() takes the same non-recursive mutex.
    std::lock_guard guard(control->lock_);
    if (control->cancelled_ || control->timedOut_) return 0;
  }
  // count is the number of earlier calls for the same lock, so counts 0 to 4 sleep 0.05 seconds
  // each, about a quarter of a second in all.
  if (count >= BrowserHistoryReader::kBusyRetries) return 0;
  std::this_thread::sleep_for(std::chrono::duration<double>(BrowserHistoryReader::kBusySleepSeconds));
  return control->shouldInterrupt() ? 0 : 1;
}

// ---- per-path serialisation ----

BrowserHistoryPathLock::BrowserHistoryPathLock(QString canonicalPath, const BrowserHistoryReadControl* control)
    : path_(std::move(canonicalPath)) {
  PathRegistry& registry = pathRegistry();
  std::unique_lock lock(registry.mutex);
  while (registry.held.contains(path_)) {
    // Checked only while the path is taken: a free path is acquired even after the deadline, and
    // callers check the control themselves.
    if (control && control->shouldInterrupt()) return;
    // Wakes on release, and now and then to notice a deadline or a cancel.
    registry.released.wait_for(lock, std::chrono::milliseconds(10));
  }
  registry.held.insert(path_);
  held_ = true;
}

BrowserHistoryPathLock::~BrowserHistoryPathLock() {
  // A waiter that gave up owns nothing; without this check it would release the path of the read
  // that still holds it.
  if (!held_) return;
  PathRegistry& registry = pathRegistry();
  {
    std::lock_guard lock(registry.mutex);
    registry.held.remove(path_);
  }
  // Wakes all waiters, since they share one condition variable but may want different paths;
  // waking one could pick a thread that cannot proceed.
  registry.released.notify_all();
}

// ---- reader ----

void BrowserHistoryReader::readSnapshot(const BrowserHistoryProfile& profile, const QDateTime& now,
                                        std::shared_ptr<BrowserHistoryReadControl> control,
                                        std::function<void(BrowserHistoryResult<BrowserHistorySnapshot>)> done) {
  // The task owns copies of the profile and date and shares the control, so the caller may let go
  // of its own. The control must not be null, as it is dereferenced here.
  QThreadPool::globalInstance()->start([profile, now, control = std::move(control), done = std::move(done)] {
    done(readSynchronously(profile, now, *control));
  });
}

BrowserHistoryResult<BrowserHistorySnapshot> BrowserHistoryReader::readSynchronously(
    const BrowserHistoryProfile& profile, const QDateTime& now, BrowserHistoryReadControl& control) {
  if (control.shouldInterrupt()) return interruptionError(control);
  // Access to a chosen folder needs no opening on Linux: the file system decides.
  try {
    const bool chromium = BrowserHistoryBrowsers::isChromiumFamily(profile.browser);
    const Rows rows = withReadOnlySnapshot(profile.databasePath(), control,
                                           [&](sqlite3* db, BrowserHistoryReadControl& c) {
                                             return chromium ? readChromiumRows(db, now, c)
                                                             : readSafariRows(db, now, c);
                                           });
    // A damaged file (an index that disagrees with its table) can hand back rows
    // the window excludes; they are not visits of the window.
    Rows inWindow;
    inWindow.reserve(rows.size());
    // One second wider than the lower bound of the queries, so rounding in the time conversions
    // cannot drop a visit right at the edge.
    const QDateTime earliest = now.addSecs(-kWindowSeconds - 1);
    for (const Row& row : rows)
      if (row.second.isValid() && row.second >= earliest && row.second <= now) inWindow.append(row);
    return BrowserHistorySnapshot{profile, suggestionsFromRows(inWindow, profile), now};
  } catch (const BrowserHistoryReadFailure& failure) {
    return failure.error;
  }
}

// Runs read on a private copy inside one transaction. The locals are destroyed in reverse order:
// the copy folder goes after the connection has been closed, and the path lock is released last.
BrowserHistoryReader::Rows BrowserHistoryReader::withReadOnlySnapshot(const QString& databasePath,
                                                                      BrowserHistoryReadControl& control,
                                                                      const Body& read) {
  checkInterrupt(control);
  requireFile(databasePath);
  const QString canonical = canonicalDatabasePathForReadOnlyOpen(databasePath);
  // Taken before the header check opens the database, because closing that descriptor would drop
  // record locks held elsewhere in this process.
  BrowserHistoryPathLock pathLock(canonical, &control);
  if (!pathLock.held()) fail(interruptionError(control));
  requireSafeWALSidecars(canonical);
  checkInterrupt(control);

  // Removed with everything in it when the read ends, however it ends.
  const QString copies = copiesFolder();
  if (copies.isEmpty()) fail(E::databaseUnavailable);
  BrowserHistoryCopyFolder copyFolder(copies);
  if (!copyFolder.isValid()) fail(E::databaseUnavailable);
  const QString copy = privateCopy(canonical, copyFolder.path(), control);
  // Copying a large database can use up much of the deadline, so it is checked again before SQLite
  // starts.
  checkInterrupt(control);

  const std::optional<QByteArray> uri = readOnlyURI(copy);
  if (!uri) fail(E::databaseUnavailable);

  sqlite3* db = nullptr;
  // SQLITE_OPEN_URI is what makes SQLite honour mode=ro in the name; SQLITE_OPEN_NOFOLLOW refuses
  // a symbolic link.
  const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW;
  const int opened = sqlite3_open_v2(uri->constData(), &db, flags, nullptr);
  if (opened != SQLITE_OK || !db) {
    // SQLite usually returns a handle even when opening fails. The error is read from it first,
    // because it is gone after the close, and the handle still has to be closed.
    const E error = sqliteOpenError(opened, db);
    if (db) sqlite3_close(db);
    fail(error);
  }

  // The file is outside input: no schema-borne SQL functions, no writes to the schema.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  // Both handlers keep a bare pointer to the control, which must therefore outlive the connection.
  sqlite3_progress_handler(db, kProgressPeriod, &browserHistoryProgressCallback, &control);
  sqlite3_busy_handler(db, &browserHistoryBusyCallback, &control);

  std::optional<E> error;
  Rows rows;
  // Deferred means no lock is taken until the first read; from then on the schema check and the
  // query see the same state.
  const int begun = sqlite3_exec(db, "BEGIN DEFERRED TRANSACTION", nullptr, nullptr, nullptr);
  if (begun != SQLITE_OK) {
    error = sqliteReadError(begun, db, control);
  } else {
    // The failure is held back here so that the rollback and the close run before it is thrown on.
    try {
      rows = read(db, control);
    } catch (const BrowserHistoryReadFailure& failure) {
      error = failure.error;
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  sqlite3_progress_handler(db, 0, nullptr, nullptr);
  sqlite3_close(db);
  if (error) fail(*error);
  return rows;
}

BrowserHistoryReader::Rows BrowserHistoryReader::readChromiumRows(sqlite3* db, const QDateTime& now,
                                                                  BrowserHistoryReadControl& control) {
  // A table that does not exist yields an empty set, so it ends as unsupportedSchema just like a
  // missing column.
  const QSet<QString> columns = tableColumns("urls", db, control);
  if (!columns.contains(QStringLiteral("url")) || !columns.contains(QStringLiteral("last_visit_time")))
    fail(E::unsupportedSchema);
  QByteArray sql = "SELECT url, last_visit_time FROM urls\nWHERE last_visit_time >= ? AND last_visit_time <= ?";
  // The filter is added only if the column exists, since naming an unknown column would make the
  // prepare fail. It has no placeholder, so the bind positions below stay the same.
  if (columns.contains(QStringLiteral("hidden"))) sql += " AND hidden = 0";
  sql += "\nORDER BY last_visit_time DESC LIMIT ?";

  Statement statement;
  prepare(db, sql, statement, control);
  sqlite3_bind_int64(statement.get(), 1, chromiumTime(now.addSecs(-kWindowSeconds)));
  sqlite3_bind_int64(statement.get(), 2, chromiumTime(now));
  // With newest first, the limit cuts off the oldest rows.
  sqlite3_bind_int(statement.get(), 3, kRowLimit);
  return stepRows(db, statement, control,
                  [](sqlite3_stmt* s) { return dateFromChromiumTime(sqlite3_column_int64(s, 1)); });
}

BrowserHistoryReader::Rows BrowserHistoryReader::readSafariRows(sqlite3* db, const QDateTime& now,
                                                                BrowserHistoryReadControl& control) {
  const QSet<QString> visits = tableColumns("history_visits", db, control);
  const QSet<QString> items = tableColumns("history_items", db, control);
  if (!visits.contains(QStringLiteral("history_item")) || !visits.contains(QStringLiteral("visit_time")) ||
      !items.contains(QStringLiteral("id")) || !items.contains(QStringLiteral("url")))
    fail(E::unsupportedSchema);
  // This gives a row per visit, not per address, so one often visited page can take up many of the
  // rows the limit allows; repeats are merged in suggestionsFromRows.
  const QByteArray sql =
      "SELECT history_items.url, history_visits.visit_time\n"
      "FROM history_visits\n"
      "LEFT JOIN history_items ON history_visits.history_item = history_items.id\n"
      "WHERE history_visits.visit_time >= ? AND history_visits.visit_time <= ?\n"
      "ORDER BY history_visits.visit_time DESC LIMIT ?";

  Statement statement;
  prepare(db, sql, statement, control);
  const double end = safariTime(now);
  sqlite3_bind_double(statement.get(), 1, end - double(kWindowSeconds));
  sqlite3_bind_double(statement.get(), 2, end);
  sqlite3_bind_int(statement.get(), 3, kRowLimit);
  return stepRows(db, statement, control,
                  [](sqlite3_stmt* s) { return dateFromSafariTime(sqlite3_column_double(s, 1)); });
}

void BrowserHistoryReader::requireFile(const QString& databasePath) {
  struct stat info {};
  // lstat does not follow links, so a dangling link counts as present here and is left for a later
  // step to refuse.
  if (::lstat(QFile::encodeName(databasePath).constData(), &info) == 0) return;
  if (errno == ENOENT) fail(E::missingHistoryDatabase);
  fail(isPermissionErrno(errno) ? E::permissionRequired : E::databaseUnavailable);
}

void BrowserHistoryReader::requireSafeWALSidecars(const QString& databasePath) {
  // Non-blocking, so a FIFO in the database's place cannot hang the read.
  const int fd = ::open(QFile::encodeName(databasePath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) fail(isPermissionErrno(errno) ? E::permissionRequired : E::databaseUnavailable);
  unsigned char versions[2] = {0, 0};
  // In SQLite's file format, bytes 18 and 19 hold the write and read versions, where 2 means
  // write-ahead logging.
  const ssize_t count = ::pread(fd, versions, 2, 18);
  // Saved at once because close() may overwrite errno.
  const int readErrno = errno;
  ::close(fd);
  if (count < 0) fail(isPermissionErrno(readErrno) ? E::permissionRequired : E::databaseUnavailable);
  // Files shorter than 20 bytes, an empty one included, have no complete version pair and are
  // refused.
  if (count < 2) fail(E::databaseUnavailable);

  const bool wal = sidecarExists(databasePath + QStringLiteral("-wal"));
  const bool shm = sidecarExists(databasePath + QStringLiteral("-shm"));
  // The two side files must be both present or both absent.
  if (wal != shm) fail(E::databaseUnavailable);
  // Past the line above, this can only mean that both are absent: a database marked for
  // write-ahead logging without its side files is refused, while one with other versions passes
  // either way.
  if (versions[0] == 2 && versions[1] == 2 && !(wal && shm)) fail(E::databaseUnavailable);
}

QString BrowserHistoryReader::copiesFolder() {
  const QString folder = PrivateFolder::runtimePath();
  // An empty result tells withReadOnlySnapshot that there is no place for a copy, which it reports
  // as databaseUnavailable.
  return PrivateFolder::ensure(folder) ? folder : QString();
}

int BrowserHistoryReader::removeLeftoverCopies() {
  const QString folder = PrivateFolder::runtimePath();
  // Without the folder there can be no copies, so this does not ask for it to be set up.
  if (!QFileInfo(folder).isDir()) return 0;
  return BrowserHistoryCopyFolder::removeLeftovers(folder);
}

namespace {

// Copies one regular file (never through a link, never blocking on a FIFO)
// within the byte budget left; false when `source` does not exist.
bool copyFile(const QString& source, const QString& target, qint64& budget, BrowserHistoryReadControl& control) {
  const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (in < 0) {
    // Absence is an answer and not a failure here, because the side files are optional;
    // privateCopy decides what it means for the database.
    if (errno == ENOENT) return false;
    fail(isPermissionErrno(errno) ? E::permissionRequired : E::databaseUnavailable);
  }
  struct stat info {};
  // Checks the opened descriptor and not the path, so the file examined is the file read. A file
  // already too large is refused before the target is created.
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > budget) {
    ::close(in);
    fail(E::databaseUnavailable);
  }
  // O_EXCL refuses a target that already exists, and mode 0600 keeps the history readable by its
  // owner alone.
  const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    ::close(in);
    fail(E::databaseUnavailable);
  }
  std::optional<E> error;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    // Looked at once per chunk of at most 1 MiB, so a cancel or deadline takes effect in the
    // middle of a large file.
    if (control.shouldInterrupt()) {
      error = interruptionError(control);
      break;
    }
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = isPermissionErrno(errno) ? E::permissionRequired : E::databaseUnavailable;
      break;
    }
    if (n == 0) break;
    // The browser may write on while the copy is made: the budget holds all the same.
    if (n > budget) {
      error = E::databaseUnavailable;
      break;
    }
    // budget is a reference shared by the files of one copy: a 300 MiB database leaves 212 MiB of
    // the 512 for its side files.
    budget -= n;
    ssize_t done = 0;
    // A write may take fewer bytes than offered, so the rest is offered again until the chunk is
    // out or an error ends it.
    while (done < n) {
      const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      done += w;
    }
    if (done < n) {
      error = E::databaseUnavailable;
      break;
    }
  }
  ::close(in);
  ::close(out);
  // A partly written target stays behind; it goes with the copy folder.
  if (error) fail(*error);
  return true;
}

}  // namespace

QString BrowserHistoryReader::privateCopy(const QString& canonicalPath, const QString& folder,
                                          BrowserHistoryReadControl& control) {
  const QString name = QFileInfo(canonicalPath).fileName();
  // The file name is kept and the suffixes are appended to it, because SQLite finds side files by
  // the database's own name.
  const QString copy = folder + u'/' + name;
  qint64 budget = kMaxCopyBytes;
  if (!copyFile(canonicalPath, copy, budget, control)) fail(E::missingHistoryDatabase);
  // The result is ignored since false only means the side file does not exist; real failures
  // throw.
  for (const char* suffix : {"-journal", "-wal", "-shm"})
    copyFile(canonicalPath + QLatin1String(suffix), copy + QLatin1String(suffix), budget, control);
  return copy;
}

bool BrowserHistoryReader::sidecarExists(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) == 0) return true;
  if (errno == ENOENT) return false;
  fail(isPermissionErrno(errno) ? E::permissionRequired : E::databaseUnavailable);
}

QString BrowserHistoryReader::canonicalDatabasePathForReadOnlyOpen(const QString& databasePath) {
  const QFileInfo info(databasePath);
  char resolved[PATH_MAX];
  // Resolving the folder also gives one lock key to a database reached through different folder
  // links.
  if (!::realpath(QFile::encodeName(info.path()).constData(), resolved))
    fail(isPermissionErrno(errno) ? E::permissionRequired : E::databaseUnavailable);
  // Only the folder is resolved: a link in the file's own place is left for the open to refuse.
  return QDir(QFile::decodeName(resolved)).filePath(info.fileName());
}

std::optional<QByteArray> BrowserHistoryReader::readOnlyURI(const QString& canonicalPath) {
  // fromLocalFile percent-encodes the path, so "?", "#" and "%" in a folder name stay part of it.
  QUrl url = QUrl::fromLocalFile(canonicalPath);
  if (!url.isValid() || url.isEmpty()) return std::nullopt;
  url.setQuery(QStringLiteral("mode=ro"));
  const QByteArray text = url.toEncoded();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

QSet<QString> BrowserHistoryReader::tableColumns(const char* table, sqlite3* db, BrowserHistoryReadControl& control) {
  // The table is one of the reader's own fixed names.
  Statement statement;
  prepare(db, QByteArray("PRAGMA table_info(") + table + ")", statement, control);
  QSet<QString> columns;
  int result;
  while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
    const unsigned char* name = sqlite3_column_text(statement.get(), 1);
    // Column 1 of table_info is the column name. SQLite compares names without regard to case, so
    // they are stored in lower case and must be looked up that way.
    if (name) columns.insert(QString::fromUtf8(reinterpret_cast<const char*>(name)).toLower());
  }
  if (result != SQLITE_DONE) fail(sqliteReadError(result, db, control));
  return columns;
}

BrowserHistoryReadError BrowserHistoryReader::sqliteReadError(int code, sqlite3* db,
                                                              const BrowserHistoryReadControl& control) {
  // Comes first because a stop can surface under other codes: when the busy handler gives up after
  // a cancel, SQLite reports busy, but the caller should see cancelled.
  if (code == SQLITE_INTERRUPT || control.shouldInterrupt()) return interruptionError(control);
  // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT, 517, becomes 5, which is SQLITE_BUSY.
  // The code is read from the connection, so call this before anything else runs on it.
  const int primary = sqlite3_errcode(db) & 0xff;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return E::databaseBusy;
  if (isPermissionErrno(sqlite3_system_errno(db))) return E::permissionRequired;
  if (primary == SQLITE_ERROR || primary == SQLITE_SCHEMA) return E::unsupportedSchema;
  return E::databaseUnavailable;
}

BrowserHistoryReadError BrowserHistoryReader::sqliteOpenError(int result, sqlite3* db) {
  // Without a handle there is no connection to ask, so only the result code is left to judge by.
  if (!db) {
    const int primary = result & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? E::databaseBusy : E::databaseUnavailable;
  }
  const int primary = sqlite3_errcode(db) & 0xff;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return E::databaseBusy;
  if (isPermissionErrno(sqlite3_system_errno(db))) return E::permissionRequired;
  return E::databaseUnavailable;
}

qint64 BrowserHistoryReader::chromiumTime(const QDateTime& date) {
  // Milliseconds are shifted to 1601 and then scaled: the Unix epoch becomes
  // 11,644,473,600,000,000.
  return (date.toMSecsSinceEpoch() + kChromiumEpochOffsetSeconds * 1000) * 1000;
}

QDateTime BrowserHistoryReader::dateFromChromiumTime(qint64 stored) {
  // Divided before the offset is taken, so no stored value can overflow.
  return QDateTime::fromMSecsSinceEpoch(stored / 1000 - kChromiumEpochOffsetSeconds * 1000, Qt::UTC);
}

double BrowserHistoryReader::safariTime(const QDateTime& date) {
  return double(date.toMSecsSinceEpoch()) / 1000.0 - kSafariEpochOffsetSeconds;
}

QDateTime BrowserHistoryReader::dateFromSafariTime(double stored) {
  const double msecs = (stored + kSafariEpochOffsetSeconds) * 1000.0;
  // Written as a negated range because comparisons with NaN are false; it also keeps the cast
  // below within qint64. The invalid date is filtered out in readSynchronously.
  if (!(msecs > -9.0e15 && msecs < 9.0e15)) return QDateTime();  // NaN or beyond any date
  return QDateTime::fromMSecsSinceEpoch(qint64(msecs), Qt::UTC);
}

QList<BrowserHistorySuggestion> BrowserHistoryReader::suggestionsFromRows(const Rows& rows,
                                                                          const BrowserHistoryProfile& profile) {
  QHash<QString, QDateTime> newest;
  // Rows of one site share their scheme and authority; the domain of each
  // distinct prefix is worked out once.
  QHash<QStringView, std::optional<QString>> domainOfPrefix;
  // The map's keys are views into the strings of rows, which stays unchanged for the whole call.
  for (const Row& row : rows) {
    const QString& text = row.first;
    std::optional<QString> domain;
    const QStringView prefix = schemeAndAuthority(text);
    // If the rest holds anything unusual the whole address is parsed, since a good prefix does not
    // prove that the address is valid.
    if (!prefix.isEmpty() && isPlainRemainder(QStringView(text).mid(prefix.size()))) {
      auto known = domainOfPrefix.constFind(prefix);
      // A rejected prefix is remembered too, as an empty optional, so it is not parsed again.
      if (known == domainOfPrefix.cend()) known = domainOfPrefix.insert(prefix, domainOfAddress(prefix.toString()));
      domain = *known;
    } else {
      domain = domainOfAddress(text);
    }
    if (!domain) continue;
    // The first row of a domain wins, which gives its newest visit only because the queries
    // deliver rows newest first; keep that order when changing them.
    if (!newest.contains(*domain)) newest.insert(*domain, row.second);
  }
  QList<BrowserHistorySuggestion> out;
  out.reserve(newest.size());
  const QString profileID = profile.id();
  for (auto it = newest.cbegin(); it != newest.cend(); ++it)
    out.append({it.key(), profile.browser, profileID, profile.displayName, it.value()});
  // A hash has no dependable order, so equal dates are settled by domain to keep the list the same
  // from run to run.
  std::sort(out.begin(), out.end(), [](const BrowserHistorySuggestion& a, const BrowserHistorySuggestion& b) {
    if (a.lastVisitedAt != b.lastVisitedAt) return a.lastVisitedAt > b.lastVisitedAt;
    return a.domain < b.domain;
  });
  return out;
}
