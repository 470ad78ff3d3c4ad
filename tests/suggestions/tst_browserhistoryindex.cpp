// The history index: supersede by generation, fallback to the last good
// snapshot, invalidation; reads scripted by hand, and one real read.
#include "HistoryDatabases.h"
#include "suggestions/BrowserHistoryIndex.h"

#include <QTemporaryDir>
#include <QTest>

using E = BrowserHistoryReadError;
using Kind = BrowserHistoryRefresh::Kind;
using Result = BrowserHistoryResult<BrowserHistorySnapshot>;

// Drives BrowserHistoryIndex from both ends. A test calls refresh(), which hands a read to
// ManualReader, ends that read with a scripted result through finish(), and then compares what the
// index reported to Outcomes with what it kept as the stored snapshot. Since finish() picks a read
// by number, reads can end in another order than they began, which is what the supersede tests
// rest on. The last two tests build the index without a reader of their own and wait for reads of
// real database files instead.
Q_DECLARE_METATYPE(BrowserHistoryReadError)

namespace {

// Fixed and in UTC, so that a snapshot built twice from the same domains compares equal on any
// machine, on any day.
const QDateTime kNow(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// Reads that end when the test says.
struct ManualReader {
  // What the index handed over for one read. Sharing the control lets a test ask whether it was
  // cancelled even after the index has let go of the read.
  struct Read {
    BrowserHistoryProfile profile;
    std::shared_ptr<BrowserHistoryReadControl> control;
    BrowserHistoryIndex::ReadDone done;
  };
  QList<Read> reads;
  // The reader only notes the read and returns, so refresh() comes back with the read still open.
  // The function holds this, so a ManualReader must outlive the index using it; the tests declare
  // it first.
  BrowserHistoryIndex::Reader reader() {
    return [this](const BrowserHistoryProfile& p, const QDateTime&, std::shared_ptr<BrowserHistoryReadControl> c,
                  BrowserHistoryIndex::ReadDone d) { reads.append({p, std::move(c), std::move(d)}); };
  }
  // Entries stay in the list after they end, so i keeps meaning the i-th refresh, counted from 0.
  // Posted events are delivered before returning, so an outcome sent through the event loop is
  // there for the next check.
  void finish(int i, Result r) {
    reads[i].done(std::move(r));
    QCoreApplication::sendPostedEvents();
  }
};

// Serves both as a read's result and as the expected value, which works because the visits and the
// read time are all kNow.
BrowserHistorySnapshot snapshotOf(const BrowserHistoryProfile& p, const QStringList& domains) {
  BrowserHistorySnapshot s{p, {}, kNow};
  for (const QString& d : domains) s.suggestions.append({d, p.browser, p.id(), p.displayName, kNow});
  return s;
}

// Keeps outcomes in the order they were reported. Where several refreshes share one sink, a test
// must look at last() or clear the list in between.
struct Outcomes {
  QList<BrowserHistoryRefresh> list;
  BrowserHistoryIndexing::Done sink() {
    return [this](BrowserHistoryRefresh r) { list.append(std::move(r)); };
  }
};

}  // namespace

class TestBrowserHistoryIndex : public QObject {
  Q_OBJECT
  const BrowserHistoryProfile profile_ =
      HistoryDatabases::profile(BrowserHistoryBrowser::chrome, QStringLiteral("/profiles/Default"));

 private slots:
  void freshReadIsStored() {
    ManualReader reader;
    BrowserHistoryIndex index(reader.reader());
    Outcomes out;
    index.refresh(profile_, kNow, out.sink());
    QVERIFY(index.hasActiveRead(profile_.id()));
    // Some time passes between making the control and looking at it: 0.01 s later 1.99 s are left.
    // The lower bound allows for half a second of delay on a slow machine.
    const double left = reader.reads.first().control->deadline() - reader.reads.first().control->uptime();
    QVERIFY(left > 1.5 && left <= 2.0);  // the two-second read deadline
    reader.finish(0, snapshotOf(profile_, {"a.com"}));
    QCOMPARE(out.list.size(), 1);
    QCOMPARE(out.list.first().kind, Kind::fresh);
    QCOMPARE(index.storedSnapshot(profile_.id()), std::optional(snapshotOf(profile_, {"a.com"})));
    QVERIFY(!index.hasActiveRead(profile_.id()));
  }

  // The reads end newest first on purpose: ended in the order they began, an index that simply
  // keeps the last result would pass too.
  void newerRefreshSupersedesTheRunningOne() {
    ManualReader reader;
    BrowserHistoryIndex index(reader.reader());
    Outcomes first, second;
    index.refresh(profile_, kNow, first.sink());
    index.refresh(profile_, kNow, second.sink());
    QVERIFY(reader.reads[0].control->isCancelled());
    QVERIFY(!reader.reads[1].control->isCancelled());
    // The second ends first; the first's late success is dropped.
    reader.finish(1, snapshotOf(profile_, {"new.com"}));
    reader.finish(0, snapshotOf(profile_, {"old.com"}));
    QCOMPARE(first.list.first().kind, Kind::superseded);
    QCOMPARE(second.list.first().kind, Kind::fresh);
    QCOMPARE(index.storedSnapshot(profile_.id())->suggestions.first().domain, QStringLiteral("new.com"));
  }

  // The profile counts as idle from the disconnect on, before its read has ended. The read's late
  // "cancelled" is reported as superseded, not as failed, unlike a cancel by the caller in
  // failures().
  void disconnectDuringARead() {
    ManualReader reader;
    BrowserHistoryIndex index(reader.reader());
    Outcomes out;
    index.refresh(profile_, kNow, out.sink());
    index.disconnect(profile_);
    QVERIFY(reader.reads[0].control->isCancelled());
    QVERIFY(!index.hasActiveRead(profile_.id()));
    reader.finish(0, E::cancelled);
    QCOMPARE(out.list.first().kind, Kind::superseded);
    QCOMPARE(index.storedSnapshot(profile_.id()), std::nullopt);
  }

  void failures_data() {
    QTest::addColumn<bool>("stored");
    QTest::addColumn<E>("error");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("keptAfter");
    QTest::newRow("timeout, stored") << true << E::readTimedOut << Kind::cached << true;
    // Nothing is kept afterwards because nothing was there to fall back on, not because it was
    // dropped.
    QTest::newRow("timeout, first read") << false << E::readTimedOut << Kind::failed << false;
    QTest::newRow("busy, stored") << true << E::databaseBusy << Kind::cached << true;
    // Unlike a timeout or a busy database, this failure also removes the snapshot that an earlier
    // read stored.
    QTest::newRow("permission lost") << true << E::permissionRequired << Kind::failed << false;
    // The caller's own cancel brings no cached answer, yet the snapshot stays for later refreshes.
    QTest::newRow("caller cancelled") << true << E::cancelled << Kind::failed << true;
  }
  void failures() {
    QFETCH(bool, stored);
    QFETCH(E, error);
    QFETCH(Kind, kind);
    QFETCH(bool, keptAfter);
    ManualReader reader;
    BrowserHistoryIndex index(reader.reader());
    Outcomes out;
    if (stored) {
      index.refresh(profile_, kNow, out.sink());
      reader.finish(0, snapshotOf(profile_, {"a.com"}));
      // Drops the outcome of the preparing read, so that first() below is the failure.
      out.list.clear();
    }
    index.refresh(profile_, kNow, out.sink());
    // The failing read is number 1 when a good one came before it, otherwise number 0.
    reader.finish(int(reader.reads.size()) - 1, error);
    QCOMPARE(out.list.first().kind, kind);
    QCOMPARE(out.list.first().error, std::optional(error));
    if (kind == Kind::cached) QCOMPARE(out.list.first().snapshot, snapshotOf(profile_, {"a.com"}));
    QCOMPARE(index.storedSnapshot(profile_.id()).has_value(), keptAfter);
    QVERIFY(!index.hasActiveRead(profile_.id()));
  }

  // A busy database alone would give the cached snapshot, as in failures(). That the third read
  // fails outright shows that nothing from the first survived the second.
  void permissionLossMakesTheNextFailureFail() {
    ManualReader reader;
    BrowserHistoryIndex index(reader.reader());
    Outcomes out;
    index.refresh(profile_, kNow, out.sink());
    reader.finish(0, snapshotOf(profile_, {"a.com"}));
    index.refresh(profile_, kNow, out.sink());
    reader.finish(1, E::permissionRequired);
    index.refresh(profile_, kNow, out.sink());
    reader.finish(2, E::databaseBusy);
    QCOMPARE(out.list.last().kind, Kind::failed);
    QCOMPARE(out.list.last().error, std::optional(E::databaseBusy));
  }

  void callerCancelCancelsTheReadControl() {
    ManualReader reader;
    BrowserHistoryIndex index(reader.reader());
    Outcomes out;
    auto cancel = index.refresh(profile_, kNow, out.sink());
    cancel();
    QVERIFY(reader.reads[0].control->isCancelled());
  }

  // The largest quint64 plus one is 0. A check that took a higher number for the newer read would
  // drop this one as stale.
  void generationWraps() {
    ManualReader reader;
    BrowserHistoryIndex index(reader.reader());
    index.setGeneration(profile_.id(), std::numeric_limits<quint64>::max());
    Outcomes out;
    index.refresh(profile_, kNow, out.sink());
    QCOMPARE(index.generation(profile_.id()), quint64(0));
    reader.finish(0, snapshotOf(profile_, {"a.com"}));
    QCOMPARE(out.list.first().kind, Kind::fresh);
  }

  // The second refresh is for another profile id, so it must not cancel the first as a second one
  // for the same profile would.
  void profilesAreIndependent() {
    ManualReader reader;
    BrowserHistoryIndex index(reader.reader());
    const auto other = HistoryDatabases::profile(BrowserHistoryBrowser::brave, QStringLiteral("/profiles/Other"));
    Outcomes a, b;
    index.refresh(profile_, kNow, a.sink());
    index.refresh(other, kNow, b.sink());
    QVERIFY(!reader.reads[0].control->isCancelled());
    reader.finish(0, snapshotOf(profile_, {"a.com"}));
    reader.finish(1, snapshotOf(other, {"b.com"}));
    QCOMPARE(a.list.first().kind, Kind::fresh);
    QCOMPARE(b.list.first().kind, Kind::fresh);
  }

  void realReadOfAFile() {
    QTemporaryDir dir;
    HistoryDatabases::writeChromium(dir.filePath("History"), {{"https://example.com/", kNow.addDays(-1)}});
    const auto p = HistoryDatabases::profile(BrowserHistoryBrowser::chromium, dir.path());
    BrowserHistoryIndex index;
    Outcomes out;
    index.refresh(p, kNow, out.sink());
    // The read ends on its own time, so this runs the event loop until the outcome has arrived.
    QTRY_COMPARE(out.list.size(), 1);
    QCOMPARE(out.list.first().kind, Kind::fresh);
    QCOMPARE(out.list.first().snapshot.suggestions.first().domain, QStringLiteral("example.com"));
  }

  // The caller gives up while the read waits for its database (another read
  // of the same file holds it): the read stops at its next check and the
  // stored snapshot stays. Held here, the file keeps the read waiting until it
  // is cancelled, however the threads are scheduled.
  void callerCancelsARealRead() {
    QTemporaryDir dir;
    HistoryDatabases::writeChromium(dir.filePath("History"), {{"https://example.com/", kNow.addDays(-1)}});
    const auto p = HistoryDatabases::profile(BrowserHistoryBrowser::chromium, dir.path());
    BrowserHistoryIndex index;
    Outcomes out;
    index.refresh(p, kNow, out.sink());
    QTRY_COMPARE(out.list.size(), 1);
    // The lock goes by canonical path; taken by any other spelling of the path it might not hold
    // up the read.
    auto held = std::make_unique<BrowserHistoryPathLock>(
        BrowserHistoryReader::canonicalDatabasePathForReadOnlyOpen(dir.filePath("History")));
    QVERIFY(held->held());
    auto cancel = index.refresh(p, kNow, out.sink());
    cancel();
    QTRY_COMPARE(out.list.size(), 2);
    // Released only after the outcome is in, so the read cannot have ended by getting the lock.
    held.reset();
    QCOMPARE(out.list.last().kind, Kind::failed);
    QCOMPARE(out.list.last().error, std::optional(E::cancelled));
    QVERIFY(index.storedSnapshot(p.id()));
  }
};

QTEST_GUILESS_MAIN(TestBrowserHistoryIndex)
#include "tst_browserhistoryindex.moc"
