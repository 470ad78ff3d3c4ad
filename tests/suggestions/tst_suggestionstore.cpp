// The suggestion store: connects, disconnects, merged domains, status lines,
// the 15-minute refresh and the races between them, over a scripted index.
#include "HistoryDatabases.h"
#include "platform/fake/ManualClock.h"
#include "suggestions/BrowserHistorySuggestionStore.h"

#include <QTest>

using E = BrowserHistoryReadError;
using B = BrowserHistoryBrowser;
using Kind = BrowserHistoryRefresh::Kind;
using CK = BrowserHistoryConnectResult::Kind;

namespace {

const QDateTime kNow(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// Refreshes that end when the test says; records invalidations and cancels.
struct ScriptedIndex : BrowserHistoryIndexing {
  // One refresh the store asked for. It is held by shared pointer, so the list and the cancel
  // handle given to the store see the same record.
  struct Call {
    BrowserHistoryProfile profile;
    Done done;
    // Set only by the cancel handle. A cancelled call can still be answered, which is how the
    // tests play out a result that arrives too late.
    bool cancelled = false;
    bool answered = false;
  };
  // In the order asked and never removed, so a position stays valid for the whole test: connects
  // and periodic reads share one numbering, counted from 0.
  QList<std::shared_ptr<Call>> calls;
  QStringList invalidated;

  // Only records the request; nothing completes until the test calls answer(). The date passed in
  // is ignored.
  CancelRefresh refresh(const BrowserHistoryProfile& profile, const QDateTime&, Done done) override {
    auto call = std::make_shared<Call>(Call{profile, std::move(done)});
    calls.append(call);
    return [call] { call->cancelled = true; };
  }
  void invalidate(const QString& id) override { invalidated.append(id); }

  // A negative position counts from the end: with five calls, -1 gives 5 - 1 = 4, the newest. The
  // position must exist, as at() does no fallback.
  std::shared_ptr<Call> pending(int i = -1) { return calls.at(i < 0 ? calls.size() + i : i); }
  void answer(int i, BrowserHistoryRefresh r) {
    auto call = pending(i);
    // QVERIFY returns from this helper only, so a second answer to the same call is recorded as a
    // failure and done is not run again.
    QVERIFY(!call->answered);
    // Marked before done runs, because done goes straight into the store, which may ask for the
    // next refresh and append to calls before it returns.
    call->answered = true;
    call->done(std::move(r));
  }
};

BrowserHistoryProfile makeProfile(B browser, const QString& folder, const QString& name) {
  return HistoryDatabases::profile(browser, folder, name);
}

// Ages are minutes before kNow, so a larger number is an older visit: 5 gives 08:55. The entries
// keep the order given, which lets a test pass them unsorted and check that the store sorts them.
BrowserHistorySnapshot snap(const BrowserHistoryProfile& p, QList<std::pair<QString, int>> domainsAgeMinutes) {
  BrowserHistorySnapshot s{p, {}, kNow};
  for (const auto& [d, age] : domainsAgeMinutes)
    s.suggestions.append({d, p.browser, p.id(), p.displayName, kNow.addSecs(-60 * age)});
  return s;
}

// Keeps each result in a list rather than only the last one, so a callback that ran twice shows up
// as an extra entry. The sink points back to this object, which must outlive any answer still to
// come.
struct Results {
  QList<BrowserHistoryConnectResult> list;
  std::function<void(BrowserHistoryConnectResult)> sink() {
    return [this](BrowserHistoryConnectResult r) { list.append(r); };
  }
};

// Keeps the store's own order, so comparing with a list also checks the sorting.
QStringList domains(const BrowserHistorySuggestionStore& store) {
  QStringList out;
  for (const auto& s : store.suggestions()) out.append(s.domain);
  return out;
}

BrowserHistoryConnectResult failed(E e) { return {CK::failed, e}; }
BrowserHistoryConnectResult result(CK k) { return {k, std::nullopt}; }

}  // namespace

// Each test but the last builds its own index, clock and store, in that order, so the store is
// destroyed before the two objects it works on. Answers and clock steps act within the call, so
// results are checked on the next line without an event loop.
class TestSuggestionStore : public QObject {
  Q_OBJECT
  const BrowserHistoryProfile chrome_ = makeProfile(B::chrome, "/home/u/.config/google-chrome/Default", "Default");
  const BrowserHistoryProfile brave_ = makeProfile(B::brave, "/home/u/.config/Brave/Profile 1", "Profile 1");

 private slots:
  void connectFreshRead() {
    ScriptedIndex index;
    ManualClock clock;
    BrowserHistorySuggestionStore store(index, clock);
    Results results;
    store.connect(chrome_, results.sink());
    QVERIFY(store.connectingProfileIDs().contains(chrome_.id()));
    // Given oldest first on purpose: b.com is 5 minutes old and a.com 1, and the store must list
    // a.com first.
    index.answer(0, BrowserHistoryRefresh::fresh(snap(chrome_, {{"b.com", 5}, {"a.com", 1}})));
    QCOMPARE(results.list, QList{result(CK::connected)});
    QVERIFY(store.connectingProfileIDs().isEmpty());
    QCOMPARE(store.connectedProfiles(), QList{chrome_});
    QCOMPARE(domains(store), QStringList({"a.com", "b.com"}));
    QCOMPARE(store.browserDomains(), QSet<QString>({"a.com", "b.com"}));
    QCOMPARE(store.sourceStatuses().value(chrome_.id()), (BrowserHistorySourceStatus{false, "Connected"}));
    QCOMPARE(store.sourceLabel(*store.suggestion("a.com")), QStringLiteral("Chrome · Default"));
    QCOMPARE(store.suggestion("A.com"), std::nullopt);
    QCOMPARE(store.suggestion("www.a.com"), std::nullopt);
    QVERIFY(store.isRefreshLoopRunning());
  }

  void connectOutcomes_data() {
    QTest::addColumn<int>("kind");
    // An error of -1 means none. An empty status means that no status entry may exist at all, not
    // that its message is empty.
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("expected");  // CK
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("usingCache");
    QTest::newRow("fresh, no domains") << int(Kind::fresh) << -1 << int(CK::connected)
                                       << "Connected · no recent domains found" << false;
    QTest::newRow("cached") << int(Kind::cached) << int(E::databaseBusy) << int(CK::connected)
                            << "Using cached domains · The browser history database is busy. Try refreshing again shortly."
                            << true;
    QTest::newRow("read error") << int(Kind::failed) << int(E::unsupportedSchema) << int(CK::failed)
                                << "This browser history format is not supported by this version of Kelvo." << false;
    // A superseded read reaches the caller as a failure with the cancelled error, and it leaves no
    // status line behind.
    QTest::newRow("superseded") << int(Kind::superseded) << -1 << int(CK::failed) << "" << false;
  }
  void connectOutcomes() {
    QFETCH(int, kind);
    QFETCH(int, error);
    QFETCH(int, expected);
    QFETCH(QString, status);
    QFETCH(bool, usingCache);
    ScriptedIndex index;
    ManualClock clock;
    BrowserHistorySuggestionStore store(index, clock);
    Results results;
    store.connect(chrome_, results.sink());
    // The snapshot is always present and empty, even for the failed kinds, so what differs between
    // rows is the kind and the error.
    BrowserHistoryRefresh r{Kind(kind), snap(chrome_, {}), {}};
    if (error >= 0) r.error = E(error);
    index.answer(0, r);
    QCOMPARE(int(results.list.first().kind), expected);
    QCOMPARE(store.connectedProfiles().size(), expected == int(CK::connected) ? 1 : 0);
    if (status.isEmpty()) {
      QVERIFY(!store.sourceStatuses().contains(chrome_.id()));
      QCOMPARE(results.list.first().error, std::optional(E::cancelled));
    } else {
      // This also covers the read error: the profile is not connected, yet its status line stays
      // to say why.
      QCOMPARE(store.sourceStatuses().value(chrome_.id()), (BrowserHistorySourceStatus{usingCache, status}));
    }
    QVERIFY(store.connectingProfileIDs().isEmpty());
  }

  void sameFolderAgainIsAlreadyConnected() {
    ScriptedIndex index;
    ManualClock clock;
    BrowserHistorySuggestionStore store(index, clock);
    Results results;
    store.connect(chrome_, results.sink());
    // Another discovery of the same folder (new selection id, dotted path) while the first runs.
    auto again = makeProfile(B::chrome, "/home/u/.config/google-chrome/./x/../Default", "Default");
    // The path cleans up to the same folder as chrome_: "./" drops out and "x/.." cancels itself.
    // The store must compare the folder rather than the text or the selection.
    store.connect(again, results.sink());
    QCOMPARE(results.list.last(), result(CK::alreadyConnecting));
    index.answer(0, BrowserHistoryRefresh::fresh(snap(chrome_, {{"a.com", 1}})));
    store.connect(again, results.sink());
    QCOMPARE(results.list.last(), result(CK::alreadyConnected));
    // Three connects, one read: the two repeats are answered without asking the index.
    QCOMPARE(index.calls.size(), 1);
    // Another browser with the same folder is another profile.
    QVERIFY(!store.isConnected(makeProfile(B::chromium, chrome_.profileDirectory, "Default")));
  }

  void disconnectWhileConnecting() {
    ScriptedIndex index;
    ManualClock clock;
    BrowserHistorySuggestionStore store(index, clock);
    Results first, second;
    store.connect(chrome_, first.sink());
    store.disconnect(chrome_);
    QVERIFY(store.connectingProfileIDs().isEmpty());
    QCOMPARE(index.invalidated, QStringList{chrome_.id()});
    // A new connect of the same profile starts; the old one's late success must not touch it.
    store.connect(chrome_, second.sink());
    // Call 0 belongs to the connect that was ended and call 1 to the new one. Both have the same
    // profile id, so the id alone cannot tell the store which of them an answer is for.
    index.answer(0, BrowserHistoryRefresh::fresh(snap(chrome_, {{"old.com", 1}})));
    // Exactly one result, and it is cancelled although the read itself succeeded.
    QCOMPARE(first.list, QList{failed(E::cancelled)});
    QVERIFY(store.connectedProfiles().isEmpty());
    QVERIFY2(store.connectingProfileIDs().contains(chrome_.id()), "the newer connect's marker stays");
    index.answer(1, BrowserHistoryRefresh::fresh(snap(chrome_, {{"new.com", 1}})));
    QCOMPARE(second.list, QList{result(CK::connected)});
    QCOMPARE(domains(store), QStringList{"new.com"});
  }

  void callerCancelsConnect() {
    ScriptedIndex index;
    ManualClock clock;
    BrowserHistorySuggestionStore store(index, clock);
    Results results;
    auto cancel = store.connect(chrome_, results.sink());
    cancel();
    QVERIFY(index.pending()->cancelled);
    // The index delivers a good result in spite of the cancel, so the store itself has to drop it.
    index.answer(0, BrowserHistoryRefresh::fresh(snap(chrome_, {{"a.com", 1}})));
    QCOMPARE(results.list, QList{failed(E::cancelled)});
    QVERIFY(store.connectedProfiles().isEmpty());
    QVERIFY(store.suggestions().isEmpty());
    QVERIFY(store.connectingProfileIDs().isEmpty());
  }

  void mergedDomains() {
    ScriptedIndex index;
    ManualClock clock;
    BrowserHistorySuggestionStore store(index, clock);
    Results results;
    store.connect(chrome_, results.sink());
    store.connect(brave_, results.sink());
    // The ages set up three cases: shared.com is newer in Brave (2 against 10 minutes), tie.com is
    // equal in both, and c.com is in Chrome only.
    index.answer(0, BrowserHistoryRefresh::fresh(snap(chrome_, {{"shared.com", 10}, {"tie.com", 3}, {"c.com", 3}})));
    index.answer(1, BrowserHistoryRefresh::cached(snap(brave_, {{"shared.com", 2}, {"tie.com", 3}}), E::readTimedOut));
    // Newest first, then by name: shared.com counts with Brave's 2 minutes, and c.com and tie.com,
    // both at 3, fall back to alphabetical order.
    QCOMPARE(domains(store), QStringList({"shared.com", "c.com", "tie.com"}));
    QCOMPARE(store.suggestion("shared.com")->profileID, brave_.id());  // the later visit
    // Equal times: "Brave · Profile 1" sorts before "Chrome · Default".
    QCOMPARE(store.suggestion("tie.com")->profileID, brave_.id());
    QCOMPARE(store.sourceLabel(*store.suggestion("tie.com")), QStringLiteral("Cached · Brave · Profile 1"));
    QCOMPARE(store.sourceLabel(*store.suggestion("c.com")), QStringLiteral("Chrome · Default"));

    store.disconnect(brave_);
    // Chrome's own visits were kept under the merge: shared.com returns to 10 minutes and drops
    // from first place to last.
    QCOMPARE(domains(store), QStringList({"c.com", "tie.com", "shared.com"}));
    QVERIFY(!store.sourceStatuses().contains(brave_.id()));
    QVERIFY(store.isRefreshLoopRunning());
    store.disconnect(chrome_);
    QVERIFY(store.suggestions().isEmpty());
    QVERIFY(!store.isRefreshLoopRunning());
  }

  void refreshEveryFifteenMinutes() {
    ScriptedIndex index;
    ManualClock clock;
    BrowserHistorySuggestionStore store(index, clock);
    Results results;
    store.connect(chrome_, results.sink());
    store.connect(brave_, results.sink());
    index.answer(0, BrowserHistoryRefresh::fresh(snap(chrome_, {{"a.com", 5}})));
    index.answer(1, BrowserHistoryRefresh::fresh(snap(brave_, {{"b.com", 6}})));
    // 899 seconds is one short of 15 minutes, so the next step of a single second must be what
    // starts the pass.
    clock.advance(899);
    QCOMPARE(index.calls.size(), 2);
    clock.advance(1);
    // One profile at a time.
    QCOMPARE(index.calls.size(), 3);
    QCOMPARE(index.pending()->profile, chrome_);
    // Answering Chrome's read is what starts Brave's, with no clock step between them.
    index.answer(2, BrowserHistoryRefresh::cached(snap(chrome_, {{"a.com", 5}}), E::databaseBusy));
    QCOMPARE(index.calls.size(), 4);
    index.answer(3, BrowserHistoryRefresh::failed(E::readTimedOut));
    // A failed read keeps the last snapshot; the line tells why.
    QCOMPARE(domains(store), QStringList({"a.com", "b.com"}));
    QCOMPARE(store.sourceStatuses().value(brave_.id()).message,
             QStringLiteral("The browser history read exceeded its time limit."));
    QCOMPARE(store.sourceLabel(*store.suggestion("a.com")), QStringLiteral("Cached · Chrome · Default"));
    // The next pass starts 15 minutes after this one ended.
    clock.advance(899);
    QCOMPARE(index.calls.size(), 4);
    clock.advance(1);
    QCOMPARE(index.calls.size(), 5);
    // A fresh read after a cached one takes the "Cached" prefix off the label again.
    index.answer(4, BrowserHistoryRefresh::fresh(snap(chrome_, {{"a.com", 1}})));
    QCOMPARE(store.sourceLabel(*store.suggestion("a.com")), QStringLiteral("Chrome · Default"));
  }

  void refreshFindsPermissionGone() {
    ScriptedIndex index;
    ManualClock clock;
    BrowserHistorySuggestionStore store(index, clock);
    Results results;
    store.connect(chrome_, results.sink());
    index.answer(0, BrowserHistoryRefresh::fresh(snap(chrome_, {{"a.com", 5}})));
    clock.advance(900);
    // Unlike a timeout, a lost permission disconnects the profile and removes its domains and its
    // data in the index. Only the status line stays, to explain it.
    index.answer(1, BrowserHistoryRefresh::failed(E::permissionRequired));
    QVERIFY(store.connectedProfiles().isEmpty());
    QVERIFY(store.suggestions().isEmpty());
    QCOMPARE(store.sourceStatuses().value(chrome_.id()).message,
             QStringLiteral("Kelvo no longer has permission to read this browser profile."));
    QCOMPARE(index.invalidated, QStringList{chrome_.id()});
    QVERIFY(!store.isRefreshLoopRunning());
    // Four whole intervals pass (3600 / 900) without a read, so no timer was left running.
    clock.advance(3600);
    QCOMPARE(index.calls.size(), 2);
  }

  void disconnectDuringAPass() {
    ScriptedIndex index;
    ManualClock clock;
    BrowserHistorySuggestionStore store(index, clock);
    Results results;
    store.connect(chrome_, results.sink());
    store.connect(brave_, results.sink());
    index.answer(0, BrowserHistoryRefresh::fresh(snap(chrome_, {{"a.com", 5}})));
    index.answer(1, BrowserHistoryRefresh::fresh(snap(brave_, {{"b.com", 6}})));
    clock.advance(900);
    // Brave is disconnected while Chrome is read; its turn still comes, its result is dropped.
    store.disconnect(brave_);
    index.answer(2, BrowserHistoryRefresh::fresh(snap(chrome_, {{"a.com", 1}})));
    // Calls 0 and 1 were the connects, 2 is Chrome's turn and 3 is Brave's: the pass keeps to the
    // profiles it began with.
    QCOMPARE(index.calls.size(), 4);
    QCOMPARE(index.pending()->profile, brave_);
    index.answer(3, BrowserHistoryRefresh::fresh(snap(brave_, {{"b.com", 1}})));
    QCOMPARE(domains(store), QStringList{"a.com"});
    QVERIFY(!store.sourceStatuses().contains(brave_.id()));

    // The last profile disconnected mid-pass: the pass and the loop end, the read is cancelled.
    clock.advance(900);
    // Only Chrome is left, so this pass adds the single call 4.
    QCOMPARE(index.calls.size(), 5);
    store.disconnect(chrome_);
    QVERIFY(index.pending()->cancelled);
    QVERIFY(!store.isRefreshLoopRunning());
    index.answer(4, BrowserHistoryRefresh::fresh(snap(chrome_, {{"late.com", 1}})));
    QVERIFY(store.suggestions().isEmpty());
    QVERIFY(store.sourceStatuses().isEmpty());
  }

  void reconnectDuringARefreshDropsTheOldResult() {
    ScriptedIndex index;
    ManualClock clock;
    BrowserHistorySuggestionStore store(index, clock);
    Results results;
    store.connect(chrome_, results.sink());
    store.connect(brave_, results.sink());
    index.answer(0, BrowserHistoryRefresh::fresh(snap(chrome_, {{"a.com", 5}})));
    index.answer(1, BrowserHistoryRefresh::fresh(snap(brave_, {{"b.com", 5}})));
    clock.advance(900);  // reading chrome
    store.disconnect(chrome_);
    store.connect(chrome_, results.sink());
    // Call 2 is the periodic read still open and call 3 the new connect. They are answered in
    // reverse, so the old result arrives when Chrome is connected again.
    index.answer(3, BrowserHistoryRefresh::fresh(snap(chrome_, {{"new.com", 1}})));
    // This error would disconnect the profile if it were applied, so the checks below fail if the
    // store takes it for the new connection's.
    index.answer(2, BrowserHistoryRefresh::failed(E::permissionRequired));  // the old pass's read
    QCOMPARE(store.connectedProfiles().size(), 2);
    QVERIFY(domains(store).contains("new.com"));
    QCOMPARE(store.sourceStatuses().value(chrome_.id()).message, QStringLiteral("Connected"));
  }

  // The shared store lives as long as the process. This holds in any test order because the other
  // tests use stores of their own.
  void sharedStoreStartsEmpty() {
    auto& store = BrowserHistorySuggestionStore::shared();
    QVERIFY(store.connectedProfiles().isEmpty());
    QVERIFY(store.suggestions().isEmpty());
    QVERIFY(store.sourceStatuses().isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestSuggestionStore)
#include "tst_suggestionstore.moc"
