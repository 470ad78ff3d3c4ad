// The history reader on a generated 200,000-visit Chromium history, against
// the sqlite3 shell running the same query on the same file, in one run.
// Prints the median time of each, the ratio and the reader's step count.
#include "suggestions/BrowserHistoryReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int kVisits = 200'000;
constexpr int kUrls = 40'000;
constexpr int kRuns = 15;
const QDateTime kNow(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// A Chromium "History" file: kUrls addresses over 2,000 sites, few of them
// popular (as in real browsing, a site's share falls off steeply with its
// rank), and kVisits visits spread over the last 180 days; each address's last
// visit is its newest.
bool generate(const QString& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) return false;
  exec(db, "PRAGMA synchronous=OFF");
  const bool schema = exec(db,
                           "CREATE TABLE urls(id INTEGER PRIMARY KEY AUTOINCREMENT,url LONGVARCHAR,title LONGVARCHAR,"
                           "visit_count INTEGER DEFAULT 0 NOT NULL,typed_count INTEGER DEFAULT 0 NOT NULL,"
                           "last_visit_time INTEGER NOT NULL,hidden INTEGER DEFAULT 0 NOT NULL);"
                           "CREATE INDEX urls_url_index ON urls (url);"
                           "CREATE TABLE visits(id INTEGER PRIMARY KEY,url INTEGER NOT NULL,visit_time INTEGER NOT NULL,"
                           "from_visit INTEGER,transition INTEGER DEFAULT 0 NOT NULL,segment_id INTEGER,"
                           "visit_duration INTEGER DEFAULT 0 NOT NULL);"
                           "CREATE INDEX visits_url_index ON visits (url);"
                           "CREATE INDEX visits_time_index ON visits (visit_time);");
  if (!schema) return false;
  QRandomGenerator random(37);
  std::vector<qint64> lastVisit(kUrls, 0);
  exec(db, "BEGIN");
  sqlite3_stmt* visit = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO visits(url,visit_time,transition) VALUES(?,?,805306368)", -1, &visit, nullptr);
  for (int i = 0; i < kVisits; ++i) {
    const int url = int(random.bounded(kUrls));
    const qint64 time = BrowserHistoryReader::chromiumTime(kNow.addSecs(-qint64(random.bounded(180 * 86400))));
    lastVisit[size_t(url)] = std::max(lastVisit[size_t(url)], time);
    sqlite3_bind_int(visit, 1, url + 1);
    sqlite3_bind_int64(visit, 2, time);
    sqlite3_step(visit);
    sqlite3_reset(visit);
  }
  sqlite3_finalize(visit);
  sqlite3_stmt* url = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO urls(id,url,title,visit_count,last_visit_time,hidden) VALUES(?,?,?,1,?,?)", -1,
                     &url, nullptr);
  for (int i = 0; i < kUrls; ++i) {
    const double u = random.generateDouble();
    const int site = int(2000 * u * u * u);
    const QByteArray address = QStringLiteral("https://www.site%1.example%2.com/articles/%3?ref=feed")
                                   .arg(site)
                                   .arg(site % 7)
                                   .arg(i)
                                   .toUtf8();
    sqlite3_bind_int(url, 1, i + 1);
    sqlite3_bind_text(url, 2, address.constData(), int(address.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(url, 3, "A page title that the reader never reads", -1, SQLITE_STATIC);
    sqlite3_bind_int64(url, 4, lastVisit[size_t(i)]);
    sqlite3_bind_int(url, 5, i % 50 == 0 ? 1 : 0);
    sqlite3_step(url);
    sqlite3_reset(url);
  }
  sqlite3_finalize(url);
  const bool done = exec(db, "COMMIT");
  sqlite3_close(db);
  return done;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
  if (shell.isEmpty()) {
    std::fprintf(stderr, "bench_suggestions: the sqlite3 shell is missing (scripts/deps.sh installs it)\n");
    return 1;
  }
  QTemporaryDir dir;
  BrowserHistoryProfile profile{BrowserHistoryBrowser::chrome, "Default", "Default", dir.path(), QUuid::createUuid(),
                                std::nullopt};
  if (!generate(profile.databasePath())) {
    std::fprintf(stderr, "bench_suggestions: could not generate the history\n");
    return 1;
  }

  // The reader's own statement, with its bound values written in.
  const QString query =
      QStringLiteral(
          "SELECT url, last_visit_time FROM urls\nWHERE last_visit_time >= %1 AND last_visit_time <= %2 AND hidden = 0"
          "\nORDER BY last_visit_time DESC LIMIT %3;")
          .arg(BrowserHistoryReader::chromiumTime(kNow.addSecs(-BrowserHistoryReader::kWindowSeconds)))
          .arg(BrowserHistoryReader::chromiumTime(kNow))
          .arg(BrowserHistoryReader::kRowLimit);
  const QString uri = QString::fromUtf8(*BrowserHistoryReader::readOnlyURI(profile.databasePath()));

  std::vector<double> readerTimes, queryTimes, shellTimes;
  qint64 steps = 0;
  qsizetype domains = 0;
  for (int run = 0; run < kRuns; ++run) {
    BrowserHistoryReadControl control(10);
    QElapsedTimer timer;
    timer.start();
    const auto result = BrowserHistoryReader::readSynchronously(profile, kNow, control);
    readerTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
    if (!result.ok()) {
      std::fprintf(stderr, "bench_suggestions: the read failed: %s\n", BrowserHistoryReadErrors::name(result.error()));
      return 1;
    }
    steps = control.operations();
    domains = result.value().suggestions.size();

    {
      BrowserHistoryReadControl queryControl(10);
      timer.restart();
      BrowserHistoryReader::withReadOnlySnapshot(profile.databasePath(), queryControl,
                                                 [](sqlite3* db, BrowserHistoryReadControl& c) {
                                                   return BrowserHistoryReader::readChromiumRows(db, kNow, c);
                                                 });
      queryTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    timer.restart();
    process.start(shell, {QStringLiteral("-readonly"), uri, query});
    if (!process.waitForFinished(60'000) || process.exitCode() != 0) {
      std::fprintf(stderr, "bench_suggestions: the sqlite3 shell failed: %s\n",
                   process.readAllStandardError().constData());
      return 1;
    }
    shellTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
  }

  const double reader = median(readerTimes);
  const double sqlite = median(shellTimes);
  std::printf("bench_suggestions: %d visits, %d addresses, median of %d runs\n", kVisits, kUrls, kRuns);
  std::printf("  sqlite3 shell, same query   %8.2f ms\n", sqlite);
  std::printf("  reader (to %lld domains)     %8.2f ms  ratio %.2fx\n", qlonglong(domains), reader, reader / sqlite);
  std::printf("  of which the query           %8.2f ms\n", median(queryTimes));
  std::printf("  reader steps used           %8lld of %lld\n", qlonglong(steps),
              qlonglong(BrowserHistoryReadControl::kMaximumOperations));
  std::printf("  target: at most 1.50x\n");
  return 0;
}
