// The history reader against real database files in the browsers' layouts.
#include "HistoryDatabases.h"
#include "suggestions/BrowserHistoryReader.h"
#include "support/Unprivileged.h"
#include "web/DomainNormalizer.h"

#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <future>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

using namespace HistoryDatabases;
using E = BrowserHistoryReadError;
using B = BrowserHistoryBrowser;

// Writes small SQLite databases in the layouts of Chromium and Safari, has BrowserHistoryReader
// read them, and checks the domains or the error that come back. Most tests make a folder of their
// own under one temporary folder, fill it, call read() and compare with domains() or EXPECT_ERROR.
// Others run their own SQL inside withReadOnlySnapshot, move a control's clock through TestUptime,
// or call the conversions directly. initTestCase comes first and points the runtime folder into
// the temporary one; the checks that no private copy is left behind look there.
Q_DECLARE_METATYPE(BrowserHistoryReadError)

namespace {

// Given to the reader as the present, so that the age of a visit does not depend on the day the
// tests run.
const QDateTime kNow(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// Takes fractions and negative numbers: 0.5 is 21:00 the evening before, -1 is 9:00 the next day,
// a visit in the future.
QDateTime daysAgo(double days) { return kNow.addMSecs(qint64(-days * 86400.0 * 1000.0)); }

// A control carries one read's deadline, step count and cancellation, so a new one is made for
// every call. The timeout is in seconds.
BrowserHistoryResult<BrowserHistorySnapshot> read(const BrowserHistoryProfile& p, double timeout = 5) {
  BrowserHistoryReadControl control(timeout);
  return BrowserHistoryReader::readSynchronously(p, kNow, control);
}

// Keeps the snapshot's order, so comparing the list also checks the sorting.
QStringList domains(const BrowserHistorySnapshot& s) {
  QStringList out;
  for (const auto& suggestion : s.suggestions) out.append(suggestion.domain);
  return out;
}

// A check may build its message even when it holds, so a successful result has to be handled here
// without asking it for an error.
QString failureText(const BrowserHistoryResult<BrowserHistorySnapshot>& r) {
  return r.ok() ? QStringLiteral("read succeeded") : QString::fromLatin1(BrowserHistoryReadErrors::name(r.error()));
}

// A macro, because the return inside QVERIFY2 and QCOMPARE has to leave the test itself. The
// result is bound once, so an argument such as waiting.get(), which may run only once, is safe to
// repeat in the checks. A failure leaves the test early: undo changes such as removed permissions
// before using it.
#define EXPECT_ERROR(result, expected)                                                              \
  do {                                                                                              \
    const auto& r_ = (result);                                                                      \
    QVERIFY2(!r_.ok(), "expected a failure");                                                       \
    QCOMPARE(QString::fromLatin1(BrowserHistoryReadErrors::name(r_.error())),                       \
             QString::fromLatin1(BrowserHistoryReadErrors::name(expected)));                        \
  } while (0)

// An uptime that tests move by hand, or that moves on every look.
struct TestUptime {
  // Shared with the functions that source() hands out, so a test can move the time after a control
  // has been made. Atomic, since a read on another thread looks at it.
  std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>>(100.0);
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  // Copied when source() is called; a change after that does not reach clocks already handed out.
  double step = 0;
  BrowserHistoryReadControl::Uptime source() const {
    return [now = now, calls = calls, step = step] {
      ++*calls;
      // fetch_add gives the value before adding, so the step is added again: from 100 with a step
      // of 0.5, both the answer and the stored time are 100.5.
      return now->fetch_add(step) + step;
    };
  }
};

}  // namespace

class TestBrowserHistoryReader : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  // Makes missing parents too, so a name may contain a slash. A folder that exists is reused with
  // what is in it, so tests need names of their own.
  QString folder(const QString& name) {
    const QString path = dir_.filePath(name);
    QDir().mkpath(path);
    return path;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // The private copies go to a runtime folder of the test's own.
    const QString runtime = folder(QStringLiteral("runtime"));
    // mkpath leaves the permissions to the umask, while a runtime folder is meant to be open to
    // its owner alone.
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
  }

  void chromiumRowsBecomeDomains() {
    const QString f = folder(QStringLiteral("chromium-rows"));
    writeChromium(f + "/History", {
                                      {"https://www.example.com/page", daysAgo(3)},
                                      {"https://example.com/", daysAgo(1)},  // newer row, same domain
                                      {"HTTPS://NEWS.Example.ORG/a", daysAgo(2)},
                                      {"http://b-tied.com/", daysAgo(5)},
                                      {"http://a-tied.com/", daysAgo(5)},
                                      {"file:///etc/passwd", daysAgo(1)},
                                      {"chrome://settings", daysAgo(1)},
                                      {"about:blank", daysAgo(1)},
                                      {"https://localhost/", daysAgo(1)},
                                      {"not a url", daysAgo(1)},
                                      {"https://inside.com/", daysAgo(89)},
                                      {"https://outside.com/", daysAgo(91)},
                                      {"https://future.com/", daysAgo(-1)},
                                      {"https://hidden.com/", daysAgo(1), true},
                                  });
    const auto p = profile(B::chrome, f, QStringLiteral("Profile 1"));
    const auto result = read(p);
    QVERIFY2(result.ok(), qPrintable(failureText(result)));
    const BrowserHistorySnapshot& s = result.value();
    // Newest first, ties by name: a-tied.com comes before b-tied.com though it was written after
    // it. The rows at 89 and 91 days enclose the age limit, and the future and hidden visits are
    // left out like the addresses that are no web sites.
    QCOMPARE(domains(s), QStringList({"example.com", "news.example.org", "a-tied.com", "b-tied.com", "inside.com"}));
    // The two rows of example.com, 3 and 1 days old, became one suggestion, which has to carry the
    // newer time.
    QCOMPARE(s.suggestions.first().lastVisitedAt, daysAgo(1));
    QCOMPARE(s.suggestions.first().profileID, p.id());
    QCOMPARE(s.suggestions.first().profileName, QStringLiteral("Profile 1"));
    QCOMPARE(s.suggestions.first().browser, B::chrome);
    QCOMPARE(s.readAt, kNow);
    QCOMPARE(s.profile, p);
  }

  // Rows of one site share the work of finding their domain; that must never
  // change which addresses count: each gives what parsing the whole address gives.
  void addressesToDomains_data() {
    QTest::addColumn<QString>("address");
    // Many of these share the host example.com and differ in what follows, where a shortcut taken
    // after the host could accept an address that a full parse turns down. The address is also the
    // row's name.
    for (const char* a : {"https://www.example.com/a/b?c=d#e", "https://example.com/a b", "https://example.com/%zz",
                          "https://example.com/%41", "https://example.com/a#b#c", "https://example.com/[x]",
                          "https://user:pw@example.com/", "https://example.com:8080/x", "https://example.com:99999/",
                          "https://EXAMPLE.com./", "https://bücher.de/ü", "https://xn--bcher-kva.de/",
                          "https://exa mple.com/", "https://[::1]/", "https://1.2.3.4/", "ftp://example.com/",
                          "HTTP://Example.COM/Path", "https://example.com/\\x", "https:///nohost", "https://co.uk/"})
      QTest::newRow(a) << QString::fromUtf8(a);
  }
  // The expected domain is worked out here the long way, so the table needs no column for it:
  // strict parse, http or https, a host, then DomainNormalizer on the host in its ASCII form.
  void addressesToDomains() {
    QFETCH(QString, address);
    const auto p = profile(B::chrome, QStringLiteral("/p"));
    const auto got = BrowserHistoryReader::suggestionsFromRows({{address, kNow}}, p);
    std::optional<QString> expected;
    // The tolerant mode would repair some addresses, such as one with a stray "%", and accept what
    // a strict parse rejects.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty())
      expected = DomainNormalizer::validatedDomain(url.host(QUrl::FullyEncoded).toLower());
    // No suggestion counts as no domain, so one comparison covers both accepted and rejected
    // addresses.
    QCOMPARE(got.isEmpty() ? std::nullopt : std::optional(got.first().domain), expected);
  }

  // The visit is marked hidden, but the table has no column to say so, and it is listed. SQLite
  // refuses a query that names a missing column, so the reader must not ask for it here.
  void chromiumWithoutHiddenColumn() {
    const QString f = folder(QStringLiteral("no-hidden"));
    writeChromium(f + "/History", {{"https://hidden.com/", daysAgo(1), true}}, false);
    const auto result = read(profile(B::brave, f));
    QVERIFY2(result.ok(), qPrintable(failureText(result)));
    QCOMPARE(domains(result.value()), QStringList({"hidden.com"}));
  }

  // One row more than the limit, and the extra one is the oldest. It is only 10 days old, so the
  // limit drops it, not its age. The limit counts rows, not domains: the others fold into 50
  // sites. Their times climb by a second from a day ago, so a limit far above 86,400 would put
  // some in the future.
  void onlyTheNewestRowsCount() {
    const QString f = folder(QStringLiteral("limit"));
    QList<Visit> visits;
    visits.append({"https://oldest.com/", daysAgo(10)});
    for (int i = 0; i < BrowserHistoryReader::kRowLimit; ++i)
      visits.append({QStringLiteral("https://site%1.com/").arg(i % 50), daysAgo(1).addSecs(i)});
    writeChromium(f + "/History", visits);
    const auto result = read(profile(B::chrome, f));
    QVERIFY2(result.ok(), qPrintable(failureText(result)));
    QCOMPARE(result.value().suggestions.size(), 50);
    QVERIFY(!domains(result.value()).contains("oldest.com"));
  }

  // A history with nothing recent is a successful read with an empty list, not an error.
  void emptyWindowGivesNoSuggestions() {
    const QString f = folder(QStringLiteral("empty"));
    writeChromium(f + "/History", {{"https://old.com/", daysAgo(200)}});
    const auto result = read(profile(B::chrome, f));
    QVERIFY2(result.ok(), qPrintable(failureText(result)));
    QVERIFY(result.value().suggestions.isEmpty());
    QCOMPARE(result.value().readAt, kNow);
  }

  void safariVisits() {
    const QString f = folder(QStringLiteral("safari"));
    writeSafari(f + "/History.db", {
                                       {"https://www.apple-example.com/x", daysAgo(4)},
                                       {"https://apple-example.com/y", daysAgo(2)},
                                       {"", daysAgo(1)},  // visit whose item is gone
                                       {"https://inside.net/", daysAgo(89)},
                                       {"https://outside.net/", daysAgo(91)},
                                   });
    const auto result = read(profile(B::safari, f));
    QVERIFY2(result.ok(), qPrintable(failureText(result)));
    QCOMPARE(domains(result.value()), QStringList({"apple-example.com", "inside.net"}));
    QCOMPARE(result.value().suggestions.first().lastVisitedAt, daysAgo(2));
  }

  // The setup column picks the branch in failures() that builds the folder. Its ending matters
  // too: "-000" and "-600" make the test give up root first.
  void failures_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<B>("browser");
    QTest::addColumn<E>("expected");
    QTest::newRow("no History file") << "missing" << B::chrome << E::missingHistoryDatabase;
    QTest::newRow("no History.db") << "missing" << B::safari << E::missingHistoryDatabase;
    QTest::newRow("urls without last_visit_time") << "urls-no-time" << B::chrome << E::unsupportedSchema;
    QTest::newRow("no urls table") << "no-urls" << B::chrome << E::unsupportedSchema;
    QTest::newRow("safari without history_items") << "no-items" << B::safari << E::unsupportedSchema;
    QTest::newRow("header shorter than 20 bytes") << "short" << B::chrome << E::databaseUnavailable;
    QTest::newRow("not a database") << "garbage" << B::chrome << E::databaseUnavailable;
    QTest::newRow("History is a folder") << "folder" << B::chrome << E::databaseUnavailable;
    QTest::newRow("History is a link") << "link" << B::chrome << E::databaseUnavailable;
    // One side file without the other is refused, even beside a sound database; walStatesThatOpen
    // has the pairings that are accepted.
    QTest::newRow("wal file only") << "wal-only" << B::chrome << E::databaseUnavailable;
    QTest::newRow("shm file only") << "shm-only" << B::chrome << E::databaseUnavailable;
    QTest::newRow("wal database without side files") << "wal-closed" << B::chrome << E::databaseUnavailable;
    // Rows ending in -000 take a user whom permissions bind.
    QTest::newRow("unreadable file") << "file-000" << B::chrome << E::permissionRequired;
    QTest::newRow("unreadable Safari file") << "file-000" << B::safari << E::permissionRequired;
    QTest::newRow("unreadable folder") << "folder-000" << B::chrome << E::permissionRequired;
    // Mode 600 lets the folder be listed but nothing in it be reached, a different refusal from
    // the row above, with the same error.
    QTest::newRow("folder that cannot be searched") << "folder-600" << B::chrome << E::permissionRequired;
    QTest::newRow("unreadable wal file") << "wal-000" << B::chrome << E::permissionRequired;
  }
  void failures() {
    QFETCH(QString, setup);
    QFETCH(B, browser);
    QFETCH(E, expected);
    // Root reads past permission bits, so these rows would succeed where they have to fail.
    if (setup.endsWith("-000") || setup.endsWith("-600")) KELVO_RUN_UNPRIVILEGED_IF_ROOT();
    const QString f = folder(QStringLiteral("fail-") + QTest::currentDataTag());
    const QString db = f + (browser == B::safari ? "/History.db" : "/History");
    // QVERIFY returns from this lambda alone: a failed open marks the row as failed, but the
    // caller goes on.
    auto writeFile = [](const QString& path, const QByteArray& bytes) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(bytes);
    };
    if (setup == "urls-no-time") {
      // Like the connections in the branches below, this one goes out of scope at the end of its
      // branch, before the read begins.
      Connection c(db);
      c.exec("CREATE TABLE urls(id INTEGER PRIMARY KEY, url LONGVARCHAR, hidden INTEGER)");
    } else if (setup == "no-urls") {
      Connection c(db);
      c.exec("CREATE TABLE visits(id INTEGER PRIMARY KEY, url INTEGER)");
    } else if (setup == "no-items") {
      Connection c(db);
      c.exec("CREATE TABLE history_visits(id INTEGER PRIMARY KEY, history_item INTEGER, visit_time REAL)");
    } else if (setup == "short") {
      // 15 bytes: the right beginning, but too short to hold bytes 18 and 19, where an SQLite
      // header says whether the database uses a write-ahead log.
      writeFile(db, "SQLite format 3");
    } else if (setup == "garbage") {
      writeFile(db, QByteArray(4096, 'x'));
    } else if (setup == "folder") {
      QDir().mkpath(db);
    } else if (setup == "link") {
      writeChromium(f + "/Real", {{"https://example.com/", daysAgo(1)}});
      // A link in place of the file itself is refused, while a link to the profile's folder is
      // followed, see linkedFolderIsResolved.
      QVERIFY(QFile::link(f + "/Real", db));
    } else if (setup == "wal-only" || setup == "shm-only") {
      writeChromium(db, {{"https://example.com/", daysAgo(1)}});
      writeFile(db + (setup == "wal-only" ? "-wal" : "-shm"), QByteArray());
    } else if (setup == "wal-closed") {
      writeChromium(db, {{"https://example.com/", daysAgo(1)}});
      Connection c(db);
      // The mode is recorded in the file. When its last connection closes, SQLite removes the two
      // side files, which leaves the state this row is about.
      c.exec("PRAGMA journal_mode=WAL");
    } else if (setup == "file-000") {
      if (browser == B::safari)
        writeSafari(db, {{"https://example.com/", daysAgo(1)}});
      else
        writeChromium(db, {{"https://example.com/", daysAgo(1)}});
      QVERIFY(QFile::setPermissions(db, {}));
    } else if (setup == "folder-000" || setup == "folder-600") {
      writeChromium(db, {{"https://example.com/", daysAgo(1)}});
      // Has to come last, as nothing more could be put into the folder afterwards.
      QVERIFY(QFile::setPermissions(f, setup == "folder-000" ? QFile::Permissions()
                                                              : QFile::ReadOwner | QFile::WriteOwner));
    } else if (setup == "wal-000") {
      // A write-ahead-log database with both side files, the log unreadable.
      writeChromium(db, {{"https://example.com/", daysAgo(1)}});
      // A temporary, closed at the end of this statement, which takes its side files away. They
      // are then made by hand, both of them, so that the missing permission is the one thing
      // wrong.
      Connection(db).exec("PRAGMA journal_mode=WAL");
      writeFile(db + "-wal", QByteArray());
      writeFile(db + "-shm", QByteArray());
      QVERIFY(QFile::setPermissions(db + "-wal", {}));
    }
    const auto result = read(profile(browser, f));
    // Before the check, which may leave the test: without these rights the temporary folder could
    // not be emptied at the end.
    QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_ERROR(result, expected);
  }

  void walStatesThatOpen_data() {
    QTest::addColumn<bool>("wal");
    QTest::newRow("rollback journal, no side files") << false;
    QTest::newRow("write-ahead log with both side files") << true;
  }
  void walStatesThatOpen() {
    QFETCH(bool, wal);
    const QString f = folder(QStringLiteral("open-") + QTest::currentDataTag());
    writeChromium(f + "/History", {{"https://example.com/", daysAgo(1)}});
    // Declared outside the branch to stay open during the read. Closing it would move the log into
    // the database and remove the side files.
    std::unique_ptr<Connection> writer;
    if (wal) {
      writer = std::make_unique<Connection>(f + "/History");
      writer->exec("PRAGMA journal_mode=WAL");
      // This row is still in the log when the read begins, so fresh.com turns up only if the log
      // is read along with the database.
      writer->exec("INSERT INTO urls(url,last_visit_time) VALUES('https://fresh.com/'," +
                   QString::number(BrowserHistoryReader::chromiumTime(daysAgo(0.5))) + ")");
      QVERIFY(QFile::exists(f + "/History-wal") && QFile::exists(f + "/History-shm"));
    }
    const auto result = read(profile(B::chrome, f));
    QVERIFY2(result.ok(), qPrintable(failureText(result)));
    QCOMPARE(domains(result.value()), wal ? QStringList({"fresh.com", "example.com"}) : QStringList({"example.com"}));
  }

  void linkedFolderIsResolved() {
    const QString f = folder(QStringLiteral("real-profile"));
    writeChromium(f + "/History", {{"https://example.com/", daysAgo(1)}});
    QVERIFY(QFile::link(f, dir_.filePath("linked-profile")));
    const auto result = read(profile(B::chrome, dir_.filePath("linked-profile")));
    QVERIFY2(result.ok(), qPrintable(failureText(result)));
    QCOMPARE(domains(result.value()), QStringList({"example.com"}));
  }

  // A folder name must stay part of the path: "?" and "#" may not add URI parameters.
  void oddFolderNames_data() {
    QTest::addColumn<QString>("name");
    // Put into a URI as it stands, this name would end the path at "odd" and ask for a writable
    // open that creates files.
    QTest::newRow("query") << "odd?mode=rwc&immutable=1";
    QTest::newRow("fragment") << "odd#frag";
    // SQLite decodes "%3F" in a URI to "?", so the percent sign itself has to be escaped for the
    // path to stay what it is.
    QTest::newRow("percent") << "odd%3Fmode=rw";
    QTest::newRow("spaces and unicode") << "Profile 1 – Ünïcode";
  }
  void oddFolderNames() {
    QFETCH(QString, name);
    const QString f = folder(QStringLiteral("odd-%1/").arg(QTest::currentDataTag()) + name);
    writeChromium(f + "/History", {{"https://example.com/", daysAgo(1)}});
    const auto uri = BrowserHistoryReader::readOnlyURI(f + "/History");
    QVERIFY(uri);
    QVERIFY2(uri->endsWith("/History?mode=ro"), uri->constData());
    // The one "?" is the reader's own, before mode=ro; any from the folder name must have been
    // escaped.
    QCOMPARE(uri->count('?'), 1);
    QVERIFY(!uri->contains('#'));
    const auto result = read(profile(B::chrome, f));
    QVERIFY2(result.ok(), qPrintable(failureText(result)));
    QCOMPARE(domains(result.value()), QStringList({"example.com"}));
    // Nothing was written next to it (mode=rwc was not honoured).
    QCOMPARE(QDir(f).entryList(QDir::Files), QStringList({"History"}));
  }

  void readableWhileTheBrowserHoldsItLocked() {
    // As a running Chromium keeps its History: exclusive locking, held for good
    // once it has written.
    const QString f = folder(QStringLiteral("locked"));
    writeChromium(f + "/History", {{"https://example.com/", daysAgo(1)}});
    Connection browser(f + "/History");
    browser.exec("PRAGMA locking_mode=EXCLUSIVE");
    // The first write takes the exclusive lock, and this locking mode does not give it back. The
    // connection lives to the end of the test, so the lock is held throughout the read.
    browser.exec("INSERT INTO urls(url,last_visit_time) VALUES('https://fresh.com/'," +
                 QString::number(BrowserHistoryReader::chromiumTime(daysAgo(0.5))) + ")");
    BrowserHistoryReadControl control(5);
    const auto result = BrowserHistoryReader::readSynchronously(profile(B::chrome, f), kNow, control);
    QVERIFY2(result.ok(), qPrintable(failureText(result)));
    // Opened in place, the file would only answer that it is busy. Both rows arrive because the
    // read works on its private copy.
    QCOMPARE(domains(result.value()), QStringList({"fresh.com", "example.com"}));
    // The private copy is gone, and nothing was written beside the browser's file.
    QCOMPARE(QDir(BrowserHistoryReader::copiesFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
  }

  void copyOverTheSizeLimitIsNotMade() {
    const QString f = folder(QStringLiteral("oversize"));
    writeChromium(f + "/History", {{"https://example.com/", daysAgo(1)}});
    // A sparse side file: large on paper, no room taken.
    QFile journal(f + "/History-journal");
    QVERIFY(journal.open(QIODevice::WriteOnly));
    // One byte over the limit by itself. The database beside it is tiny, so the refusal shows that
    // side files count towards the size.
    QVERIFY(journal.resize(BrowserHistoryReader::kMaxCopyBytes + 1));
    journal.close();
    EXPECT_ERROR(read(profile(B::chrome, f)), E::databaseUnavailable);
    QCOMPARE(QDir(BrowserHistoryReader::copiesFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
  }

  // Neither folder exists, so a read that looked at the files first would report a missing
  // database. The first control has no time at all: made at uptime 100, its deadline is 100. The
  // second has 10 seconds left, so the cancel alone can stop it.
  void expiredDeadlineFailsBeforeTouchingFiles() {
    TestUptime uptime;
    BrowserHistoryReadControl control(0, uptime.source());
    const auto result = BrowserHistoryReader::readSynchronously(
        profile(B::chrome, dir_.filePath("does-not-exist")), kNow, control);
    EXPECT_ERROR(result, E::readTimedOut);
    BrowserHistoryReadControl cancelled(10);
    cancelled.cancel();
    EXPECT_ERROR(BrowserHistoryReader::readSynchronously(profile(B::chrome, dir_.filePath("nope")), kNow, cancelled),
                 E::cancelled);
  }

  // Another thread cancels while a statement runs; the next progress call stops it.
  void cancelledMidStatement() {
    const QString f = folder(QStringLiteral("cancel"));
    writeChromium(f + "/History", {{"https://example.com/", daysAgo(1)}});
    // Far more time than the test takes, so the deadline cannot be what ends the statement.
    BrowserHistoryReadControl control(1000);
    std::promise<void> reached;
    std::promise<void> cancelledByOther;
    // Waits until the statement is under way, cancels, then reports back. With the hook waiting
    // for that report, the cancel is certain to fall in the middle of the statement.
    std::thread other([&] {
      reached.get_future().wait();
      control.cancel();
      cancelledByOther.set_value();
    });
    auto cancelDone = cancelledByOther.get_future();
    // Handed to SQLite as a plain pointer, so it is declared outside the snapshot's callback and
    // outlives the connection that uses it.
    struct Hook {
      std::promise<void>* reached;
      std::shared_future<void> done;
      int calls = 0;
    } hook{&reached, cancelDone.share()};
    std::optional<E> error;
    try {
      BrowserHistoryReader::withReadOnlySnapshot(f + "/History", control, [&](sqlite3* db, auto&) {
        sqlite3_create_function(
            db, "hook", 1, SQLITE_UTF8, &hook,
            [](sqlite3_context* ctx, int, sqlite3_value**) {
              auto* h = static_cast<Hook*>(sqlite3_user_data(ctx));
              // Exactly the 100th call, not every one from there on: a promise can be set only
              // once, and a second set_value() would throw.
              if (++h->calls == 100) {
                h->reached->set_value();
                h->done.wait();
              }
              sqlite3_result_int(ctx, 1);
            },
            nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db,
                           "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 100000000) "
                           "SELECT count(*) FROM c WHERE hook(x)",
                           -1, &s, nullptr);
        const int rc = sqlite3_step(s);
        // Asked before the statement is finalised, while the connection still holds the error. The
        // control is passed along because SQLite reports just an interruption, not whether a
        // cancel or a timeout caused it.
        const E e = BrowserHistoryReader::sqliteReadError(rc, db, control);
        sqlite3_finalize(s);
        throw BrowserHistoryReadFailure{e};
        // Never reached, but without it the lambda would return void instead of the rows that
        // withReadOnlySnapshot expects.
        return BrowserHistoryReader::Rows();
      });
    } catch (const BrowserHistoryReadFailure& failure) {
      error = failure.error;
    }
    // The thread uses the control and both promises by reference, so it has to end before they do.
    other.join();
    QVERIFY(error);
    QCOMPARE(int(*error), int(E::cancelled));
    // The step budget was not used up, so it was the cancel that stopped the statement.
    QVERIFY(control.operations() < BrowserHistoryReadControl::kMaximumOperations);
  }

  void stepBudgetEndsALongStatement() {
    const QString f = folder(QStringLiteral("budget"));
    writeChromium(f + "/History", {{"https://example.com/", daysAgo(1)}});
    // With 1000 seconds and nobody to cancel, the step budget is the one limit left that can end a
    // statement of a thousand million rows.
    BrowserHistoryReadControl control(1000);
    std::optional<E> error;
    try {
      BrowserHistoryReader::withReadOnlySnapshot(f + "/History", control, [&](sqlite3* db, auto& c) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db,
                           "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 1000000000) "
                           "SELECT count(*) FROM c",
                           -1, &s, nullptr);
        const int rc = sqlite3_step(s);
        sqlite3_finalize(s);
        throw BrowserHistoryReadFailure{BrowserHistoryReader::sqliteReadError(rc, db, c)};
        return BrowserHistoryReader::Rows();
      });
    } catch (const BrowserHistoryReadFailure& failure) {
      error = failure.error;
    }
    QVERIFY(error);
    // Running out of steps is reported just like running out of time.
    QCOMPARE(int(*error), int(E::readTimedOut));
    // Equal, not merely at least: the statement ends on the very call that reaches the budget, and
    // no step is counted after it.
    QCOMPARE(control.operations(), BrowserHistoryReadControl::kMaximumOperations);
    QVERIFY(control.isTimedOut());
  }

  // Two reads of one file in one process never overlap, whatever path names it.
  void readsOfOneFileAreSerialised() {
    const QString f = folder(QStringLiteral("serial"));
    writeChromium(f + "/History", {{"https://example.com/", daysAgo(1)}});
    const QString other = folder(QStringLiteral("serial-other"));
    writeChromium(other + "/History", {{"https://other.com/", daysAgo(1)}});
    QVERIFY(QFile::link(f, dir_.filePath("serial-alias")));

    // Plays the part of a first read that is still going on. The waiting read comes in through the
    // linked folder, so the two meet only if both paths resolve to the same one.
    auto lock = std::make_unique<BrowserHistoryPathLock>(
        BrowserHistoryReader::canonicalDatabasePathForReadOnlyOpen(f + "/History"));
    // This clock stands still, so the waiting read cannot time out, however long the test takes.
    TestUptime uptime;
    BrowserHistoryReadControl control(1000, uptime.source());
    // The launch policy is needed: a deferred call would not start before get(), and the loop
    // below would wait for ever for the clock to be looked at.
    auto waiting = std::async(std::launch::async, [&] {
      return BrowserHistoryReader::readSynchronously(profile(B::chrome, dir_.filePath("serial-alias")), kNow,
                                                     control);
    });
    // A read of another file is not held up.
    const auto unrelated = read(profile(B::chrome, other));
    QVERIFY2(unrelated.ok(), qPrintable(failureText(unrelated)));
    // The waiting read keeps looking at its clock until it is cancelled.
    while (uptime.calls->load() < 30) std::this_thread::yield();
    // The lock is still held here. Were it released first, the read could go ahead and succeed
    // instead of showing that a waiting read gives way to a cancel.
    control.cancel();
    EXPECT_ERROR(waiting.get(), E::cancelled);

    lock.reset();
    // Neither the cancelled wait nor the released lock may leave the path blocked for the next
    // read.
    const auto after = read(profile(B::chrome, dir_.filePath("serial-alias")));
    QVERIFY2(after.ok(), qPrintable(failureText(after)));
  }

  // For SQLite, 1 from a progress handler stops the statement and 0 from a busy handler gives up.
  // Without a control to ask, both therefore end the work rather than let it run without limit.
  void handlersWithoutContext() {
    QCOMPARE(browserHistoryProgressCallback(nullptr), 1);
    QCOMPARE(browserHistoryBusyCallback(nullptr, 0), 0);
  }

  void controlCountsStepsAndDeadline() {
    TestUptime uptime;
    BrowserHistoryReadControl control(2.0, uptime.source());
    QVERIFY(!control.shouldInterrupt());
    // Each call stands for 1000 steps: 1999 calls make 1,999,000, and the next reaches the budget.
    // The clock does not move, so time plays no part.
    for (int i = 0; i < 1999; ++i) QVERIFY(!control.didMakeProgress());
    QVERIFY(control.didMakeProgress());  // the 2,000,000th step
    QVERIFY(control.isTimedOut());

    BrowserHistoryReadControl late(2.0, uptime.source());
    // The control was made at uptime 100 with 2 seconds, so this is 102, exactly its deadline.
    // Reaching the deadline already counts as too late.
    uptime.now->store(uptime.now->load() + 2.0);
    QVERIFY(late.shouldInterrupt());
    QVERIFY(late.isTimedOut());
    // The two causes stay apart, since a read reports them as different errors.
    QVERIFY(!late.isCancelled());
    QCOMPARE(browserHistoryBusyCallback(&late, 0), 0);  // gives up at once, no sleep
  }

  void timeBases() {
    // The 678 milliseconds are there to show that the conversions keep fractions of a second.
    const QDateTime t(QDate(2026, 1, 2), QTime(3, 4, 5, 678), Qt::UTC);
    QCOMPARE(BrowserHistoryReader::dateFromChromiumTime(BrowserHistoryReader::chromiumTime(t)), t);
    // Chromium counts microseconds from the start of 1601. From there to 1970 are 134,774 days of
    // 86,400 seconds, which makes 11,644,473,600 seconds.
    QCOMPARE(BrowserHistoryReader::chromiumTime(QDateTime::fromSecsSinceEpoch(0, Qt::UTC)),
             qint64(11'644'473'600) * 1'000'000);
    // Safari counts seconds from the start of 2001.
    QCOMPARE(BrowserHistoryReader::dateFromSafariTime(0), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    // The fraction of a second goes through a floating-point number here, so it has to come back
    // rounded to the same millisecond.
    QCOMPARE(BrowserHistoryReader::dateFromSafariTime(BrowserHistoryReader::safariTime(t)), t);
  }

  // Compared word for word, so a change to one of these sentences has to be made here as well.
  void errorSentences() {
    QCOMPARE(BrowserHistoryReadErrors::errorDescription(E::databaseBusy),
             QStringLiteral("The browser history database is busy. Try refreshing again shortly."));
    QCOMPARE(BrowserHistoryReadErrors::errorDescription(E::permissionRequired),
             QStringLiteral("Kelvo no longer has permission to read this browser profile."));
  }
};

QTEST_GUILESS_MAIN(TestBrowserHistoryReader)
#include "tst_browserhistoryreader.moc"
