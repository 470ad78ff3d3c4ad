// The what's-new rules: reading the build number, the launch decision over
// what is stored, the store's never-lower build, and the gates before the
// window may appear.
#include <QTest>

#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"
#include "ui/whatsnew/KelvoWhatsNew.h"
#include "ui/whatsnew/KelvoWhatsNewCoordinator.h"

using KelvoWhatsNew::LaunchDecision;
using KelvoWhatsNew::PresentationContext;
// The data tables hold their columns by meta-type, so these types have to be declared before any
// addColumn or QFETCH uses them.
Q_DECLARE_METATYPE(LaunchDecision)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// The keys are written out here and not taken from the store, so renaming one there fails these
// tests; values already saved under the old name would no longer be found.
const QString kBuild = QStringLiteral("whatsNewLastSeenBuild");
const QString kEdition = QStringLiteral("whatsNewSeenEditionID");

// A context in which no gate holds the window back. Only the flags that must be true are set; the
// other gates rely on their fields starting out false, so a new field that blocks has to default
// to false too or be set here.
PresentationContext clearContext() {
  PresentationContext c;
  c.hasFinishedLaunchSequence = true;
  c.hasCompletedSessionBootstrap = true;
  c.isAppActive = true;
  c.isMainWindowVisible = true;
  return c;
}

// The coordinator comes last because it is built from the members above it and is destroyed before
// them. Its callback captures this, so the fixture must not move; presented collects each edition
// the coordinator asks to show.
struct Fixture {
  InMemoryUserDefaults defaults;
  ManualClock clock;
  QList<KelvoWhatsNew::Edition> presented;
  KelvoWhatsNewCoordinator coordinator{defaults, KelvoWhatsNew::currentEdition(), clock,
                                       [this](const KelvoWhatsNew::Edition& e) { presented << e; }};
};
}  // namespace

class TestWhatsNewCoordinator : public QObject {
  Q_OBJECT

 private slots:
  void buildNumber_data() {
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<qint64>("expected");
    // 0 is the answer for missing and unreadable text alike, so callers cannot tell the two apart.
    QTest::newRow("none") << std::optional<QString>() << qint64(0);
    QTest::newRow("plain") << std::optional<QString>("58") << qint64(58);
    QTest::newRow("spaces and tabs") << std::optional<QString>(" \t58\t ") << qint64(58);
    // Only spaces and tabs are trimmed. QString::trimmed() would also drop the line break and turn
    // this row into 58.
    QTest::newRow("line break at the end") << std::optional<QString>("58\n") << qint64(0);
    QTest::newRow("question mark") << std::optional<QString>("?") << qint64(0);
    QTest::newRow("empty after trimming") << std::optional<QString>("  ") << qint64(0);
    QTest::newRow("dotted") << std::optional<QString>("1.2") << qint64(0);
    QTest::newRow("letters") << std::optional<QString>("58a") << qint64(0);
    QTest::newRow("lone sign") << std::optional<QString>("-") << qint64(0);
    QTest::newRow("plus sign") << std::optional<QString>("+7") << qint64(7);
    // A negative number is passed on as read and not turned into 0.
    QTest::newRow("negative kept") << std::optional<QString>("-12") << qint64(-12);
    QTest::newRow("leading zeros") << std::optional<QString>("007") << qint64(7);
    QTest::newRow("inner space") << std::optional<QString>("5 8") << qint64(0);
    QTest::newRow("64-bit") << std::optional<QString>("9223372036854775807") << qint64(9223372036854775807LL);
    // One more than the largest qint64, the value in the row before: overflow gives 0 and neither
    // wraps nor sticks at the limit.
    QTest::newRow("out of range") << std::optional<QString>("9223372036854775808") << qint64(0);
    // Arabic-Indic digits, which QChar::isDigit() would accept, so the parser has to test for
    // ASCII digits itself.
    QTest::newRow("non-ASCII digits") << std::optional<QString>(QStringLiteral("\u0665\u0668")) << qint64(0);
  }
  void buildNumber() {
    QFETCH(std::optional<QString>, text);
    QFETCH(qint64, expected);
    QCOMPARE(KelvoWhatsNew::buildNumber(text), expected);
  }

  void slideLabelReadsNumberTitleAndDetail() {
    const auto& edition = KelvoWhatsNew::currentEdition();
    // The ID and the number of items belong to the current edition. A new edition needs them
    // changed here, in the launch rows below and in the later checks of the stored edition.
    QCOMPARE(edition.id, QStringLiteral("2026-10"));
    QCOMPARE(edition.items.size(), 3);
    // The index counts from zero and the label from one, so item 1 reads as slide 2. A full stop
    // is added after the title but not after the detail, which brings its own.
    QCOMPARE(KelvoWhatsNew::slideLabel(1, 3, edition.items[1]),
             QStringLiteral("Slide 2 of 3. Rebuilt presets. Presets open read-only. Press Edit to change them."));
    // Texts are taken as they are, placeholders included.
    QCOMPARE(KelvoWhatsNew::slideLabel(0, 1, {KelvoWhatsNew::Visual::websitesOnly, "%1 off", "Save 100%2."}),
             QStringLiteral("Slide 1 of 1. %1 off. Save 100%2."));
  }

  // Each row gives the stored state, the launch and the state afterwards. The two "after" columns
  // matter as much as the decision: pending and upToDate leave the store as it was, and only
  // recordedSilently writes.
  void launchDecision_data() {
    QTest::addColumn<bool>("requiresOnboarding");
    QTest::addColumn<qint64>("build");
    QTest::addColumn<std::optional<qint64>>("storedBuild");
    QTest::addColumn<std::optional<QString>>("storedEdition");
    QTest::addColumn<LaunchDecision>("decision");
    QTest::addColumn<std::optional<qint64>>("buildAfter");
    QTest::addColumn<std::optional<QString>>("editionAfter");
    using B = std::optional<qint64>;
    using E = std::optional<QString>;
    const E current("2026-10");
    QTest::newRow("new install: onboarding records silently")
        << true << qint64(58) << B() << E() << LaunchDecision::recordedSilently << B(58) << current;
    // Build and edition are handled separately: the build stays at the higher of 60 and 58, while
    // the edition is replaced.
    QTest::newRow("onboarding again never lowers the build")
        << true << qint64(58) << B(60) << E("2025-01") << LaunchDecision::recordedSilently << B(60) << current;
    QTest::newRow("nothing stored, onboarding done") << false << qint64(58) << B() << E() << LaunchDecision::pending
                                                     << B() << E();
    // With nothing stored the build number is not what decides: even 0, an unreadable build, leads
    // to pending.
    QTest::newRow("nothing stored, unreadable build") << false << qint64(0) << B() << E() << LaunchDecision::pending
                                                      << B() << E();
    // Once a build is stored, 0 is simply not newer than 57, so nothing is shown and the records
    // stay.
    QTest::newRow("unreadable build with records") << false << qint64(0) << B(57) << E("2025-01")
                                                   << LaunchDecision::upToDate << B(57) << E("2025-01");
    QTest::newRow("stored build newer") << false << qint64(58) << B(60) << E("2025-01") << LaunchDecision::upToDate
                                        << B(60) << E("2025-01");
    // An equal build settles the matter before the edition is looked at, and the missing edition
    // is not filled in.
    QTest::newRow("same build") << false << qint64(58) << B(58) << E() << LaunchDecision::upToDate << B(58) << E();
    QTest::newRow("newer build, no edition stored") << false << qint64(58) << B(57) << E() << LaunchDecision::pending
                                                    << B(57) << E();
    // The edition was already seen under build 57, so there is nothing to show, but the build
    // still moves up to 58.
    QTest::newRow("newer build, same edition moves the build on")
        << false << qint64(58) << B(57) << current << LaunchDecision::recordedSilently << B(58) << current;
    QTest::newRow("newer build, other edition") << false << qint64(58) << B(57) << E("2025-01")
                                                << LaunchDecision::pending << B(57) << E("2025-01");
    // The trailing space alone makes this another edition; stored IDs are not trimmed before the
    // comparison.
    QTest::newRow("edition compared exactly") << false << qint64(58) << B(57) << E("2026-10 ")
                                              << LaunchDecision::pending << B(57) << E("2026-10 ");
    QTest::newRow("edition alone stored") << false << qint64(58) << B() << current
                                          << LaunchDecision::recordedSilently << B(58) << current;
  }
  void launchDecision() {
    QFETCH(bool, requiresOnboarding);
    QFETCH(qint64, build);
    QFETCH(std::optional<qint64>, storedBuild);
    QFETCH(std::optional<QString>, storedEdition);
    QFETCH(LaunchDecision, decision);
    QFETCH(std::optional<qint64>, buildAfter);
    QFETCH(std::optional<QString>, editionAfter);
    Fixture f;
    // A row without a value writes no key at all, since a missing record and a stored 0 are
    // different cases.
    if (storedBuild) f.defaults.set(kBuild, *storedBuild);
    if (storedEdition) f.defaults.set(kEdition, *storedEdition);
    QCOMPARE(f.coordinator.evaluateLaunch(requiresOnboarding, build), decision);
    QCOMPARE(f.coordinator.isPending(), decision == LaunchDecision::pending);
    QCOMPARE(f.coordinator.currentBuild(), build);
    QCOMPARE(f.coordinator.store().lastSeenBuild(), buildAfter);
    QCOMPARE(f.coordinator.store().seenEditionID(), editionAfter);
    // Evaluating only decides. Nothing appears until presentIfReady() is called.
    QVERIFY(f.presented.isEmpty());
  }

  void storeKeepsTheHighestBuild() {
    InMemoryUserDefaults defaults;
    KelvoWhatsNewStore store(defaults);
    QCOMPARE(store.lastSeenBuild(), std::nullopt);
    store.record(60, "a");
    store.record(58, "b");
    // The second record() came with a lower build: 60 stays, yet the edition from that same call
    // is taken.
    QCOMPARE(store.lastSeenBuild(), std::optional<qint64>(60));
    QCOMPARE(store.seenEditionID(), std::optional<QString>("b"));
    store.record(61, "c");
    // Reads the raw value, so the stored type is checked along with the number.
    QCOMPARE(defaults.object(kBuild), QVariant(qint64(61)));
    // A value of another kind counts as nothing stored.
    defaults.set(kBuild, QStringLiteral("61"));
    QCOMPARE(store.lastSeenBuild(), std::nullopt);
  }

  // Each gate alone holds the window back.
  void gates_data() {
    QTest::addColumn<int>("flag");
    // The order has to match the flags array in gates(), because a row carries only an index. A
    // new gate needs an entry in both arrays and a higher loop limit.
    const char* names[] = {"launch sequence unfinished", "session bootstrap not run", "focus session active",
                           "program inactive", "main window hidden", "onboarding pending",
                           "sign-in shown", "modal window up", "tour running"};
    for (int i = 0; i < 9; ++i) QTest::newRow(names[i]) << i;
  }
  void gates() {
    QFETCH(int, flag);
    Fixture f;
    // Pending first, so that the gate under test is the only thing that can hold the window back.
    QCOMPARE(f.coordinator.evaluateLaunch(false, 58), LaunchDecision::pending);
    PresentationContext c = clearContext();
    // Pointers into the local context let one line flip any flag, whichever way it blocks: index 0
    // goes from true to false, index 2 from false to true.
    bool* flags[] = {&c.hasFinishedLaunchSequence, &c.hasCompletedSessionBootstrap, &c.isFocusSessionActive,
                     &c.isAppActive, &c.isMainWindowVisible, &c.isOnboardingPending,
                     &c.isAuthenticationPresented, &c.isModalPresented, &c.isTourActive};
    *flags[flag] = !*flags[flag];
    QVERIFY(!f.coordinator.presentIfReady(c));
    // A refused attempt uses nothing up: the edition stays pending and no build is written, so the
    // clear context at the end can still present it.
    QVERIFY(f.coordinator.isPending());
    QVERIFY(f.presented.isEmpty());
    QVERIFY(!f.defaults.contains(kBuild));
    QVERIFY(f.coordinator.presentIfReady(clearContext()));
  }

  // Shown once a launch, and recorded only once the user has seen it: a
  // window nobody looked at shows again at the next launch.
  void presentsOnceAndRecordsOnceSeen() {
    Fixture f;
    // An older build with another edition leads to pending, and gives the later checks a stored
    // value that must not change too early.
    f.defaults.set(kBuild, qint64(57));
    f.defaults.set(kEdition, QStringLiteral("2025-01"));
    KelvoWhatsNewCoordinator coordinator(f.defaults, KelvoWhatsNew::currentEdition(), f.clock,
                                         [&](const KelvoWhatsNew::Edition& edition) { f.presented << edition; });
    coordinator.evaluateLaunch(false, 58);
    QVERIFY(coordinator.presentIfReady(clearContext()));
    QVERIFY(!coordinator.presentIfReady(clearContext()));
    QCOMPARE(f.presented.size(), 1);
    QCOMPARE(f.presented.first(), KelvoWhatsNew::currentEdition());
    QVERIFY(!coordinator.isPending());
    // Still 57 after presenting: showing the window does not write the record.
    QCOMPARE(f.defaults.integerValue(kBuild), 57);
    // Stands for the next launch after a window that was never recorded. Its callback can be empty
    // because this coordinator only evaluates.
    KelvoWhatsNewCoordinator unseen(f.defaults, KelvoWhatsNew::currentEdition(), f.clock, {});
    QCOMPARE(unseen.evaluateLaunch(false, 58), LaunchDecision::pending);

    // The explicit call that marks the edition as seen. It takes no build and uses the one passed
    // to evaluateLaunch(), here 58.
    coordinator.recordCurrentEdition();
    QCOMPARE(f.defaults.integerValue(kBuild), 58);
    QCOMPARE(f.defaults.string(kEdition), std::optional<QString>("2026-10"));
    KelvoWhatsNewCoordinator next(f.defaults, KelvoWhatsNew::currentEdition(), f.clock, {});
    QCOMPARE(next.evaluateLaunch(false, 58), LaunchDecision::upToDate);
  }

  void settlesAfterASessionEnds() {
    Fixture f;
    f.coordinator.evaluateLaunch(false, 58);
    // The deadline is set in milliseconds while the clock advances in seconds: 1.4 is still short
    // of 1500 ms, and 1.4 + 0.2 = 1.6 is past it. The refused attempt in between does not clear
    // the pending state.
    f.coordinator.setSettlesAt(f.coordinator.now().addMSecs(1500));
    f.clock.advance(1.4);
    QVERIFY(!f.coordinator.presentIfReady(clearContext()));
    f.clock.advance(0.2);
    QVERIFY(f.coordinator.presentIfReady(clearContext()));
  }

  void finishingOnboardingRecordsAndNeverShows() {
    Fixture f;
    f.coordinator.evaluateLaunch(false, 58);
    QVERIFY(f.coordinator.isPending());
    // Recording also clears the pending state, so a window waiting for its gates is dropped even
    // when they all open later.
    f.coordinator.recordCurrentEdition();
    QVERIFY(!f.coordinator.isPending());
    QVERIFY(!f.coordinator.presentIfReady(clearContext()));
    QCOMPARE(f.defaults.integerValue(kBuild), 58);
    // The next launch of the same build has nothing to show.
    KelvoWhatsNewCoordinator next(f.defaults, KelvoWhatsNew::currentEdition(), f.clock, {});
    QCOMPARE(next.evaluateLaunch(false, 58), LaunchDecision::upToDate);
  }

  void notPendingNeverPresents() {
    Fixture f;
    // Called before any evaluateLaunch(): a new coordinator starts out not pending.
    QVERIFY(!f.coordinator.presentIfReady(clearContext()));
    // 60 is newer than the launched 58, which makes the decision upToDate, so open gates alone are
    // not enough.
    f.defaults.set(kBuild, qint64(60));
    f.coordinator.evaluateLaunch(false, 58);
    QVERIFY(!f.coordinator.presentIfReady(clearContext()));
    QVERIFY(f.presented.isEmpty());
  }
};

// Nothing here draws or opens a window, so a plain core application will do.
QTEST_GUILESS_MAIN(TestWhatsNewCoordinator)
#include "tst_whatsnewcoordinator.moc"
