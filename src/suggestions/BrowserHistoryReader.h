#pragma once
// Reads one profile's history database, read-only, and reduces the visits of
// the last 90 days to one suggestion per domain. The database belongs to a
// running browser, so the reader never writes, opens it by its canonical path
// without following a link in the file's place, refuses side-file states a
// read-only reader cannot use safely, reads a private copy (the browser keeps
// its file locked), opens that read-only with SQLite's defensive settings
// (schema code untrusted), and gives up quickly: a deadline, a step
// budget and a cancel flag are watched by SQLite's progress and busy handlers.
#include "suggestions/BrowserHistoryTypes.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <variant>

struct sqlite3;

// Shared by the index, the reading thread and the two SQLite handlers of one read.
class BrowserHistoryReadControl {
 public:
  using Uptime = std::function<double()>;
  static constexpr qint64 kMaximumOperations = 2'000'000;

  // The deadline is the uptime now plus timeout. Tests pass their own uptime source.
  explicit BrowserHistoryReadControl(double timeout, Uptime uptime = {});

  bool shouldInterrupt() const;
  bool didMakeProgress();
  void cancel();

  bool isCancelled() const;
  bool isTimedOut() const;
  qint64 operations() const;
  double deadline() const { return deadline_; }
  double uptime() const { return uptime_(); }

 private:
  friend int browserHistoryBusyCallback(void*, int);
  Uptime uptime_;
  double deadline_;
  mutable std::mutex lock_;
  bool cancelled_ = false;
  mutable bool timedOut_ = false;
  qint64 operations_ = 0;
};

// The SQLite handlers, given the read control as context.
int browserHistoryProgressCallback(void* context);
int browserHistoryBusyCallback(void* context, int count);

// The monotonic seconds the live read controls count in.
double browserHistorySystemUptime();

template <class T>
class BrowserHistoryResult {
 public:
  BrowserHistoryResult(T value) : v_(std::move(value)) {}
  BrowserHistoryResult(BrowserHistoryReadError error) : v_(error) {}
  bool ok() const { return v_.index() == 0; }
  const T& value() const { return std::get<0>(v_); }
  T& value() { return std::get<0>(v_); }
  BrowserHistoryReadError error() const { return std::get<1>(v_); }

 private:
  std::variant<T, BrowserHistoryReadError> v_;
};

// Holds the per-process read lock of one canonical database path. Two reads of
// one file must not overlap in one process: POSIX record locks belong to the
// process, so closing any descriptor of the file (the header check opens and
// closes one) drops the locks another read's connection holds.
class BrowserHistoryPathLock {
 public:
  // Waits for the path; with a control, gives up once it should interrupt
  // (held() is then false).
  explicit BrowserHistoryPathLock(QString canonicalPath, const BrowserHistoryReadControl* control = nullptr);
  ~BrowserHistoryPathLock();
  BrowserHistoryPathLock(const BrowserHistoryPathLock&) = delete;
  BrowserHistoryPathLock& operator=(const BrowserHistoryPathLock&) = delete;
  bool held() const { return held_; }

 private:
  QString path_;
  bool held_ = false;
};

class BrowserHistoryReader {
 public:
  BrowserHistoryReader() = delete;

  using Row = std::pair<QString, QDateTime>;  // address text, visit date
  using Rows = QList<Row>;
  using Body = std::function<Rows(sqlite3*, BrowserHistoryReadControl&)>;

  static constexpr qint64 kWindowSeconds = 7'776'000;  // 90 days
  static constexpr int kRowLimit = 5000;
  static constexpr int kProgressPeriod = 1000;
  static constexpr int kBusyRetries = 5;
  static constexpr double kBusySleepSeconds = 0.05;
  // A running Chromium holds its History locked for as long as it runs, so
  // the database and its side files are read from a private copy of at most
  // this many bytes in all, made under the read's own deadline.
  static constexpr qint64 kMaxCopyBytes = 512LL * 1024 * 1024;

  // Runs the read on a pool thread and delivers the result to `done` there.
  static void readSnapshot(const BrowserHistoryProfile& profile, const QDateTime& now,
                           std::shared_ptr<BrowserHistoryReadControl> control,
                           std::function<void(BrowserHistoryResult<BrowserHistorySnapshot>)> done);
  static BrowserHistoryResult<BrowserHistorySnapshot> readSynchronously(const BrowserHistoryProfile& profile,
                                                                        const QDateTime& now,
                                                                        BrowserHistoryReadControl& control);

  // The pieces below throw BrowserHistoryReadFailure.
  static Rows withReadOnlySnapshot(const QString& databasePath, BrowserHistoryReadControl& control,
                                   const Body& read);
  static Rows readChromiumRows(sqlite3* db, const QDateTime& now, BrowserHistoryReadControl& control);
  static Rows readSafariRows(sqlite3* db, const QDateTime& now, BrowserHistoryReadControl& control);
  static void requireFile(const QString& databasePath);
  static void requireSafeWALSidecars(const QString& databasePath);
  static bool sidecarExists(const QString& path);
  // Copies the database and the side files it has into `folder`; the copy's path.
  static QString privateCopy(const QString& canonicalPath, const QString& folder, BrowserHistoryReadControl& control);
  // The program's private runtime folder (PrivateFolder::runtimePath, never one
  // below the shared temporary folder): where the copies are made, each in a
  // folder of its own removed after the read.
  static QString copiesFolder();
  // Removes the copies earlier runs left there (a crash ends a read before its
  // copy goes); those of running processes stay. Returns how many went.
  static int removeLeftoverCopies();
  static QString canonicalDatabasePathForReadOnlyOpen(const QString& databasePath);
  // The open name: a file: URI of the path, percent-encoded, with mode=ro as its one parameter.
  static std::optional<QByteArray> readOnlyURI(const QString& canonicalPath);
  static QSet<QString> tableColumns(const char* table, sqlite3* db, BrowserHistoryReadControl& control);
  static BrowserHistoryReadError sqliteReadError(int code, sqlite3* db, const BrowserHistoryReadControl& control);
  static BrowserHistoryReadError sqliteOpenError(int result, sqlite3* db);

  // Chromium time: microseconds since 1601; Safari time: seconds since 2001.
  static qint64 chromiumTime(const QDateTime& date);
  static QDateTime dateFromChromiumTime(qint64 stored);
  static double safariTime(const QDateTime& date);
  static QDateTime dateFromSafariTime(double stored);

  // Newest row per domain, then sorted newest first, equal dates by domain.
  static QList<BrowserHistorySuggestion> suggestionsFromRows(const Rows& rows, const BrowserHistoryProfile& profile);
};
