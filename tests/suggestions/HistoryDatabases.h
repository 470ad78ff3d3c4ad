#pragma once
// Real history databases in the browsers' own table layouts, made in test folders.
#include "suggestions/BrowserHistoryReader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <sqlite3.h>
#include <stdexcept>

namespace HistoryDatabases {

struct Visit {
  QString url;
  QDateTime at;
  bool hidden = false;
};

// An open connection that closes itself.
class Connection {
 public:
  explicit Connection(const QString& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
  }
  ~Connection() { sqlite3_close_v2(db_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  sqlite3* get() const { return db_; }
  void exec(const QString& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string text = message ? message : "sqlite error";
      sqlite3_free(message);
      throw std::runtime_error(text + " in " + sql.toStdString());
    }
  }

 private:
  sqlite3* db_ = nullptr;
};

inline const char* kChromiumSchema = R"(
CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);
CREATE TABLE urls(id INTEGER PRIMARY KEY AUTOINCREMENT,url LONGVARCHAR,title LONGVARCHAR,
  visit_count INTEGER DEFAULT 0 NOT NULL,typed_count INTEGER DEFAULT 0 NOT NULL,
  last_visit_time INTEGER NOT NULL,hidden INTEGER DEFAULT 0 NOT NULL);
CREATE INDEX urls_url_index ON urls (url);
CREATE TABLE visits(id INTEGER PRIMARY KEY,url INTEGER NOT NULL,visit_time INTEGER NOT NULL,from_visit INTEGER,
  transition INTEGER DEFAULT 0 NOT NULL,segment_id INTEGER,visit_duration INTEGER DEFAULT 0 NOT NULL,
  incremented_omnibox_typed_score BOOLEAN DEFAULT FALSE NOT NULL,opener_visit INTEGER,
  originator_cache_guid TEXT,originator_visit_id INTEGER,originator_from_visit INTEGER,
  originator_opener_visit INTEGER,is_known_to_sync BOOLEAN DEFAULT FALSE NOT NULL,
  consider_for_ntp_most_visited BOOLEAN DEFAULT FALSE NOT NULL);
CREATE INDEX visits_url_index ON visits (url);
CREATE INDEX visits_from_index ON visits (from_visit);
CREATE INDEX visits_time_index ON visits (visit_time);
INSERT INTO meta VALUES('version','67');
)";

inline const char* kSafariSchema = R"(
CREATE TABLE history_items (id INTEGER PRIMARY KEY AUTOINCREMENT,url TEXT NOT NULL UNIQUE,
  domain_expansion TEXT NULL,visit_count INTEGER NOT NULL,daily_visit_counts BLOB NOT NULL,
  weekly_visit_counts BLOB NULL,autocomplete_triggers BLOB NULL,
  should_recompute_derived_visit_counts INTEGER NOT NULL,visit_count_score INTEGER NOT NULL,
  status_code INTEGER NOT NULL DEFAULT 0);
CREATE TABLE history_visits (id INTEGER PRIMARY KEY AUTOINCREMENT,
  history_item INTEGER NOT NULL REFERENCES history_items(id) ON DELETE CASCADE,
  visit_time REAL NOT NULL,title TEXT NULL,load_successful BOOLEAN NOT NULL DEFAULT 1,
  http_non_get BOOLEAN NOT NULL DEFAULT 0,synthesized BOOLEAN NOT NULL DEFAULT 0,
  redirect_source INTEGER NULL UNIQUE REFERENCES history_visits(id) ON DELETE CASCADE,
  redirect_destination INTEGER NULL UNIQUE REFERENCES history_visits(id) ON DELETE CASCADE,
  origin INTEGER NOT NULL DEFAULT 0,generation INTEGER NOT NULL DEFAULT 0,
  attributes INTEGER NOT NULL DEFAULT 0,score INTEGER NOT NULL DEFAULT 0);
CREATE INDEX history_items__domain_expansion ON history_items (domain_expansion);
CREATE INDEX history_visits__last_visit ON history_visits (visit_time);
CREATE INDEX history_visits__origin ON history_visits (origin, generation);
)";

// A Chromium "History" file at path: one urls row per visit plus its visits row.
inline void writeChromium(const QString& path, const QList<Visit>& visits, bool hiddenColumn = true) {
  Connection c(path);
  c.exec(QStringLiteral("PRAGMA synchronous=OFF"));
  QString schema = QString::fromLatin1(kChromiumSchema);
  if (!hiddenColumn) schema.replace(QStringLiteral(",hidden INTEGER DEFAULT 0 NOT NULL"), QString());
  c.exec(schema);
  c.exec(QStringLiteral("BEGIN"));
  sqlite3_stmt* url = nullptr;
  sqlite3_stmt* visit = nullptr;
  const QByteArray urlSql = hiddenColumn
                                ? "INSERT INTO urls(url,title,visit_count,last_visit_time,hidden) VALUES(?,'t',1,?,?)"
                                : "INSERT INTO urls(url,title,visit_count,last_visit_time) VALUES(?,'t',1,?)";
  sqlite3_prepare_v2(c.get(), urlSql.constData(), -1, &url, nullptr);
  sqlite3_prepare_v2(c.get(), "INSERT INTO visits(url,visit_time) VALUES(?,?)", -1, &visit, nullptr);
  for (const Visit& v : visits) {
    const QByteArray text = v.url.toUtf8();
    const qint64 time = BrowserHistoryReader::chromiumTime(v.at);
    sqlite3_bind_text(url, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(url, 2, time);
    if (hiddenColumn) sqlite3_bind_int(url, 3, v.hidden ? 1 : 0);
    sqlite3_step(url);
    sqlite3_reset(url);
    sqlite3_bind_int64(visit, 1, sqlite3_last_insert_rowid(c.get()));
    sqlite3_bind_int64(visit, 2, time);
    sqlite3_step(visit);
    sqlite3_reset(visit);
  }
  sqlite3_finalize(url);
  sqlite3_finalize(visit);
  c.exec(QStringLiteral("COMMIT"));
}

// A Safari "History.db": one item per distinct address, one visit per entry.
// An empty url makes a visit whose item is missing.
inline void writeSafari(const QString& path, const QList<Visit>& visits) {
  Connection c(path);
  c.exec(QStringLiteral("PRAGMA synchronous=OFF"));
  c.exec(QString::fromLatin1(kSafariSchema));
  c.exec(QStringLiteral("BEGIN"));
  sqlite3_stmt* item = nullptr;
  sqlite3_stmt* find = nullptr;
  sqlite3_stmt* visit = nullptr;
  sqlite3_prepare_v2(c.get(),
                     "INSERT OR IGNORE INTO history_items(url,visit_count,daily_visit_counts,"
                     "should_recompute_derived_visit_counts,visit_count_score) VALUES(?,1,x'',0,0)",
                     -1, &item, nullptr);
  sqlite3_prepare_v2(c.get(), "SELECT id FROM history_items WHERE url = ?", -1, &find, nullptr);
  sqlite3_prepare_v2(c.get(), "INSERT INTO history_visits(history_item,visit_time) VALUES(?,?)", -1, &visit,
                     nullptr);
  for (const Visit& v : visits) {
    qint64 id = 999'999;  // no such item
    if (!v.url.isEmpty()) {
      const QByteArray text = v.url.toUtf8();
      sqlite3_bind_text(item, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
      sqlite3_step(item);
      sqlite3_reset(item);
      sqlite3_bind_text(find, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(find) == SQLITE_ROW) id = sqlite3_column_int64(find, 0);
      sqlite3_reset(find);
    }
    sqlite3_bind_int64(visit, 1, id);
    sqlite3_bind_double(visit, 2, BrowserHistoryReader::safariTime(v.at));
    sqlite3_step(visit);
    sqlite3_reset(visit);
  }
  sqlite3_finalize(item);
  sqlite3_finalize(find);
  sqlite3_finalize(visit);
  c.exec(QStringLiteral("COMMIT"));
}

inline BrowserHistoryProfile profile(BrowserHistoryBrowser browser, const QString& folder,
                                     const QString& name = QStringLiteral("Default")) {
  BrowserHistoryProfile p;
  p.browser = browser;
  p.identifier = name;
  p.displayName = name;
  p.profileDirectory = folder;
  p.selectionID = QUuid::createUuid();
  return p;
}

}  // namespace HistoryDatabases
