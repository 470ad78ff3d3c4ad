// The browser connection sheet's rules: finding profiles, the discovery
// generations, connecting through the store, the status line, keyboard focus
// order and keys, and what closing the sheet stops.
#include "platform/LinuxBrowserDataFolders.h"
#include "platform/fake/FakeFolderChooser.h"
#include "platform/fake/ManualClock.h"
#include "suggestions/BrowserHistorySuggestionStore.h"
#include "ui/suggestions/BrowserHistoryConnectionSheetModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using B = BrowserHistoryBrowser;
using E = BrowserHistoryReadError;
using Model = BrowserHistoryConnectionSheetModel;

namespace {

// Only snapshot() uses this date. It is independent of the fixture's ManualClock.
const QDateTime kNow(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// Reads that end when the test says.
struct ScriptedIndex : BrowserHistoryIndexing {
  // Shared between the list and the cancel function handed to the store, so a cancellation shows
  // up in calls even after the list has grown and moved its elements.
  struct Call {
    BrowserHistoryProfile profile;
    Done done;
    bool cancelled = false;
  };
  QList<std::shared_ptr<Call>> calls;
  // Only records the request. Cancelling sets a flag and does not call done, so a test can still
  // deliver a late answer to a cancelled read and see what the store and the model make of it.
  CancelRefresh refresh(const BrowserHistoryProfile& profile, const QDateTime&, Done done) override {
    auto call = std::make_shared<Call>(Call{profile, std::move(done)});
    calls.append(call);
    return [call] { call->cancelled = true; };
  }
  void invalidate(const QString&) override {}
  // i counts reads in the order they were started, from 0.
  void answer(int i, BrowserHistoryRefresh r) { calls.at(i)->done(std::move(r)); }
};

// Discoveries that end when the test says.
struct ScriptedDiscovery {
  // cancel is a shared flag, not a copy of its value, so a test can watch the model raise it after
  // the discovery has begun.
  struct Call {
    B browser;
    QString folder;
    std::optional<QString> access;
    BrowserHistoryCancelFlag cancel;
    std::function<void(BrowserHistoryDiscoveryResult)> done;
  };
  QList<Call> calls;
  // The returned function points back to this object, which therefore has to outlive every model
  // that was given it.
  Model::Discover function() {
    return [this](B browser, const QString& folder, const std::optional<QString>& access, BrowserHistoryCancelFlag cancel,
                  std::function<void(BrowserHistoryDiscoveryResult)> done) {
      calls.append({browser, folder, access, std::move(cancel), std::move(done)});
    };
  }
  void answer(int i, BrowserHistoryDiscoveryResult result) { calls.at(i).done(std::move(result)); }
};

// Every call draws a new selectionID, so two profiles built from the same folder differ in
// selection while still naming the same profile to the store.
BrowserHistoryProfile profile(B browser, const QString& folder, const QString& name) {
  BrowserHistoryProfile p;
  p.browser = browser;
  p.identifier = name;
  p.displayName = name;
  p.profileDirectory = folder;
  p.selectionID = QUuid::createUuid();
  return p;
}

// Names and folders count from 1. A count of 0 gives an empty list, which stands for a discovery
// that succeeded without finding anything.
QList<BrowserHistoryProfile> profiles(int count) {
  QList<BrowserHistoryProfile> out;
  for (int i = 0; i < count; ++i)
    out << profile(B::chrome, QStringLiteral("/home/u/.config/google-chrome/Profile %1").arg(i + 1),
                   QStringLiteral("Profile %1").arg(i + 1));
  return out;
}

// The three fields are the profiles, a read error if there was one, and a flag for a failure of
// another kind. Success leaves the last two unset.
BrowserHistoryDiscoveryResult found(QList<BrowserHistoryProfile> list) { return {std::move(list), {}, false}; }
BrowserHistoryDiscoveryResult failedWith(E error) { return {{}, error, false}; }

// The smallest useful result of a read: one domain, tied to the profile's id so that it belongs to
// the profile it is answered for.
BrowserHistorySnapshot snapshot(const BrowserHistoryProfile& p) {
  return {p, {{"example.com", p.browser, p.id(), p.displayName, kNow}}, kNow};
}

// Order matters here. The store refers to the index and the clock, and the model to the store,
// chooser, clock and discovery, so each is declared after what it uses. The home is an empty
// temporary folder, which keeps browsers installed on the test machine from changing results.
struct Fixture {
  QTemporaryDir home;
  ScriptedIndex index;
  ManualClock clock;
  BrowserHistorySuggestionStore store{index, clock};
  FakeFolderChooser chooser;
  ScriptedDiscovery discovery;
  Model model{store, chooser, clock, discovery.function(), home.path(), home.filePath(".config")};

  // Connects through the store directly, as another sheet would have.
  void connectInStore(const BrowserHistoryProfile& p) {
    // The result is ignored. The next line answers the newest read, so this relies on connect
    // having started one before it returns; p should be a profile that the store doesn't know yet.
    store.connect(p, [](BrowserHistoryConnectResult) {});
    index.answer(int(index.calls.size()) - 1, BrowserHistoryRefresh::fresh(snapshot(p)));
  }
  // Chooses a browser and shows `count` discovered profiles.
  void discover(int count) {
    // Changes nothing when Chrome is already selected, as it is in a new fixture. The folder
    // passed next needn't exist because the scripted discovery never looks at it. Each call to
    // this helper adds one entry to discovery.calls, which later indexes have to count.
    model.setSelectedBrowser(B::chrome);
    model.discoverProfiles("/data", std::nullopt);
    discovery.answer(int(discovery.calls.size()) - 1, found(profiles(count)));
  }
};

}  // namespace

class TestConnectionSheetModel : public QObject {
  Q_OBJECT
 private slots:
  // Only browsers whose profiles can be found here are offered, the installed
  // ones (their data folder exists, packaged or sandboxed) first.
  void offersBrowsersWithALinuxFolderInstalledFirst() {
    QTemporaryDir home;
    // Brave gets a folder of the packaged kind and Chromium one of the sandboxed kind, so both
    // ways of being installed are covered.
    QVERIFY(QDir(home.path()).mkpath(".config/BraveSoftware/Brave-Browser"));
    QVERIFY(QDir(home.path()).mkpath(".var/app/org.chromium.Chromium/config/chromium"));
    const auto offered = Model::offeredBrowsers(home.path(), home.filePath(".config"));
    // Both are installed, and Chromium leads although its folder was made second: creation order
    // plays no part.
    QCOMPARE(offered.mid(0, 2), (QList<B>{B::chromium, B::brave}));
    for (B browser : {B::safari, B::arc, B::dia, B::chatGPTAtlas, B::comet}) QVERIFY(!offered.contains(browser));
    QVERIFY(offered.contains(B::chrome));
    // Holds for browsers that aren't installed too: candidate folders are places to look, and they
    // needn't exist.
    for (B browser : offered)
      QVERIFY(!LinuxBrowserDataFolders::candidateFolders(BrowserHistoryBrowsers::rawValue(browser), home.path(),
                                                         home.filePath(".config"))
                   .isEmpty());
  }

  void opensEmpty() {
    Fixture f;
    QCOMPARE(f.model.sheetWidth(), 520.0);
    QCOMPARE(f.model.sheetHeight(), 330.0);
    QVERIFY(!f.model.hasConnectedProfiles());
    // Nothing installed: the browsers with a Linux data folder, in the table's order.
    QCOMPARE(f.model.selectedBrowser(), B::chrome);
    QCOMPARE(f.model.selectedBrowserIndex(), 0);
    QVERIFY(!f.model.offered().contains(B::safari));
    QVERIFY(!f.model.hasDiscoveredProfiles());
    QVERIFY(!f.model.hasStatusMessage());
    QVERIFY(!f.model.showsProgress());
    // Opening the sheet starts no scan by itself; the user has to ask for one.
    QVERIFY(f.discovery.calls.isEmpty());

    f.model.appeared();
    QCOMPARE(f.model.focusedControl(), QString());  // on the next turn
    // The first focus is scheduled through the clock, so it arrives only when the pending work is
    // run.
    f.clock.runPending();
    QCOMPARE(f.model.focusedControl(), QStringLiteral("browser"));
  }

  void connectedProfilesAreListedWithTheStoresStatus() {
    Fixture f;
    const auto p = profile(B::chrome, "/home/u/.config/google-chrome/Default", "Default");
    // The connection is made in the store, not through this model, so the signal proves that the
    // model follows the store.
    QSignalSpy changed(&f.model, &Model::changed);
    f.connectInStore(p);
    QVERIFY(!changed.isEmpty());
    // The sheet grows from 330 to 430 once there is a connected profile to list, and shrinks back
    // when the last one goes.
    QCOMPARE(f.model.sheetHeight(), 430.0);
    const QVariantList rows = f.model.connectedProfileRows();
    QCOMPARE(rows.size(), 1);
    const QVariantMap row = rows.first().toMap();
    QCOMPARE(row["label"].toString(), QStringLiteral("Chrome \u00B7 Default"));
    // The row carries the profile's id because disconnectProfile takes that to name the profile.
    QCOMPARE(row["id"].toString(), p.id());
    QCOMPARE(row["status"].toString(), QStringLiteral("Connected"));
    QCOMPARE(row["isUsingCache"].toBool(), false);

    f.model.disconnectProfile(p.id());
    QVERIFY(f.store.connectedProfiles().isEmpty());
    QCOMPARE(f.model.sheetHeight(), 330.0);
  }

  void findProfilesWithoutAStandardFolder() {
    Fixture f;  // Safari has no folder on Linux; Chrome's does not exist in this home
    // Safari comes first on purpose: going on to Chrome is then a real change of browser, which
    // clears the status, so the second message can't be left over from the first round.
    for (B browser : {B::safari, B::chrome}) {
      f.model.setSelectedBrowser(browser);
      f.model.findStandardProfiles();
      QCOMPARE(f.model.statusMessage(),
               QStringLiteral("No standard folder was found for this browser. Choose its profile folder instead."));
    }
    QVERIFY(f.discovery.calls.isEmpty());
    QVERIFY(!f.model.isDiscovering());
  }

  void findProfilesInTheStandardFolder() {
    Fixture f;
    // The folder has to exist before the search. Without it the model reports that there is no
    // standard folder and starts nothing.
    QVERIFY(QDir(f.home.path()).mkpath(".config/google-chrome"));
    f.model.setSelectedBrowser(B::chrome);
    f.model.findStandardProfiles();
    QCOMPARE(f.discovery.calls.size(), 1);
    QCOMPARE(f.discovery.calls[0].browser, B::chrome);
    QCOMPARE(f.discovery.calls[0].folder, f.home.filePath(".config/google-chrome"));
    // No access value for a standard folder. A folder picked in the chooser passes its own path
    // here instead.
    QCOMPARE(f.discovery.calls[0].access, std::nullopt);
    QVERIFY(f.model.isDiscovering());
    QVERIFY(f.model.showsProgress());
    // Both ways to start a discovery are closed while one is running.
    QVERIFY(!f.model.canFindProfiles());
    QVERIFY(!f.model.canChooseFolder());
  }

  void discoveryOutcomes_data() {
    QTest::addColumn<int>("count");
    // Errors travel as plain integers and are cast back in the test. The two negative codes work
    // because a real error is recognised by being 0 or more.
    QTest::addColumn<int>("error");  // -1 none, -2 an error of another kind
    QTest::addColumn<QString>("status");
    QTest::newRow("one") << 1 << -1 << "Found one profile.";
    QTest::newRow("three") << 3 << -1 << "Found 3 profiles.";
    // Finding nothing without an error counts as success. It has its own line, in the plural, and
    // not the message of a failed read.
    QTest::newRow("none") << 0 << -1 << "Found 0 profiles.";
    QTest::newRow("read error") << 0 << int(E::noProfilesFound)
                                << "No readable browser profiles were found in that folder. You can choose another "
                                   "profile folder.";
    QTest::newRow("other error") << 0 << -2 << "The selected browser profile folder is unavailable.";
  }
  void discoveryOutcomes() {
    QFETCH(int, count);
    QFETCH(int, error);
    QFETCH(QString, status);
    Fixture f;
    // This is discovery 0, so the outcome under test is answered as number 1.
    f.discover(2);  // an earlier list that a failure must empty
    f.model.discoverProfiles("/data", std::nullopt);
    BrowserHistoryDiscoveryResult result = found(profiles(count));
    if (error >= 0) result = failedWith(E(error));
    // Neither profiles nor a read error, only the flag: the model has to fall back to its general
    // message.
    if (error == -2) result = {{}, std::nullopt, true};
    f.discovery.answer(1, result);

    QCOMPARE(f.model.statusMessage(), status);
    QVERIFY(!f.model.isDiscovering());
    QCOMPARE(f.model.profileNames().size(), error == -1 ? count : 0);
    if (error == -1 && count > 0) {
      // The new list has the same names as the earlier one but new selectionIDs, so this shows
      // that the selection moved to the new list and isn't a leftover.
      QCOMPARE(f.model.selectedProfile()->selectionID, result.profiles.first().selectionID);
      QCOMPARE(f.model.selectedProfileIndex(), 0);
      QVERIFY(f.model.canConnect());
      // Skips the four controls that are there without any profile: done, browser, findProfiles
      // and chooseFolder. The last two appear only when there is something to connect.
      QCOMPARE(f.model.focusOrder().mid(4), QStringList({"profile", "connect"}));
    } else {
      QCOMPARE(f.model.selectedProfile(), std::nullopt);
      QVERIFY(!f.model.canConnect());
    }
  }

  void browserChangeDropsARunningDiscovery() {
    Fixture f;
    f.discover(2);
    // A second discovery while a list of two is showing, so the change of browser has both a
    // running scan and an old list to clear.
    f.model.discoverProfiles("/data", std::nullopt);
    QVERIFY(f.model.isDiscovering());
    const quint64 before = f.model.discoveryGeneration();

    f.model.setSelectedBrowser(B::brave);
    QVERIFY(!f.model.isDiscovering());
    QVERIFY(!f.model.hasStatusMessage());
    QVERIFY(!f.model.hasDiscoveredProfiles());
    QCOMPARE(f.model.discoveryGeneration(), before + 1);
    // The flag only asks the scan to stop. It can still answer, so the generation has to move on
    // as well.
    QVERIFY(f.discovery.calls[1].cancel->load());

    // The answer for Chrome comes in after Brave was chosen. If it were accepted, Chrome's
    // profiles would be listed under Brave.
    f.discovery.answer(1, found(profiles(3)));
    QVERIFY(!f.model.hasDiscoveredProfiles());
    QVERIFY(!f.model.hasStatusMessage());
  }

  void choosingTheSameBrowserChangesNothing() {
    Fixture f;
    f.discover(1);
    const quint64 generation = f.model.discoveryGeneration();
    f.model.setSelectedBrowser(B::chrome);
    // An unchanged generation means that a running discovery would have survived as well, and the
    // list found so far stays.
    QCOMPARE(f.model.discoveryGeneration(), generation);
    QVERIFY(f.model.hasDiscoveredProfiles());
  }

  void aSecondDiscoveryReplacesTheFirst() {
    Fixture f;
    f.model.setSelectedBrowser(B::chrome);
    f.model.discoverProfiles("/first", std::nullopt);
    f.model.discoverProfiles("/second", std::nullopt);
    // Starting the second discovery cancels the first, and each has its own flag, so the second is
    // not stopped along with it.
    QVERIFY(f.discovery.calls[0].cancel->load());
    QVERIFY(!f.discovery.calls[1].cancel->load());

    // The stale answer holds three profiles and the valid one a single profile, so the final
    // message shows which one was used.
    f.discovery.answer(0, found(profiles(3)));
    QVERIFY(f.model.isDiscovering());  // the first one's end leaves the second running
    QVERIFY(!f.model.hasStatusMessage());
    f.discovery.answer(1, found(profiles(1)));
    QVERIFY(!f.model.isDiscovering());
    QCOMPARE(f.model.statusMessage(), QStringLiteral("Found one profile."));
  }

  void folderChooser() {
    Fixture f;
    QVERIFY(QDir(f.home.path()).mkpath(".config/BraveSoftware/Brave-Browser"));
    f.model.setSelectedBrowser(B::brave);
    f.model.findStandardProfiles();
    // Leaves an error message standing, so that cancelling the chooser can be seen to keep it.
    f.discovery.answer(0, failedWith(E::noProfilesFound));
    const auto status = f.model.statusMessage();

    f.model.chooseProfileFolder();
    QCOMPARE(f.chooser.shown.size(), 1);
    QCOMPARE(f.chooser.shown[0].startDirectory, f.home.filePath(".config/BraveSoftware/Brave-Browser"));
    QCOMPARE(f.chooser.shown[0].message,
             QStringLiteral("Choose this browser\u2019s data folder or a specific profile folder."));
    QVERIFY(f.model.isSelectingFolder());
    // An open chooser blocks a second chooser but not a search of the standard folder, unlike a
    // running discovery, which blocks both.
    QVERIFY(!f.model.canChooseFolder());
    QVERIFY(f.model.canFindProfiles());
    QVERIFY(f.model.showsProgress());

    f.chooser.answer(std::nullopt);  // cancelled: nothing else changes
    QVERIFY(!f.model.isSelectingFolder());
    QVERIFY(!f.model.showsProgress());
    QCOMPARE(f.model.statusMessage(), status);
    // Cancelling must not scan anything; the only discovery is still the one from
    // findStandardProfiles.
    QCOMPARE(f.discovery.calls.size(), 1);

    f.model.chooseProfileFolder();
    f.chooser.answer(QStringLiteral("/media/backup/Brave"));
    QCOMPARE(f.discovery.calls.size(), 2);
    QCOMPARE(f.discovery.calls[1].folder, QStringLiteral("/media/backup/Brave"));
    // A chosen folder is both the place to scan and the access value.
    QCOMPARE(f.discovery.calls[1].access, QStringLiteral("/media/backup/Brave"));
    // The earlier failure message goes as soon as the new discovery starts, before it has an
    // answer.
    QVERIFY(!f.model.hasStatusMessage());
  }

  void folderChooserStartsAtHomeWithoutAStandardFolder() {
    Fixture f;
    f.model.chooseProfileFolder();
    // value(0) gives an empty entry if no chooser was shown, so the test then fails on the
    // comparison and doesn't stop at an index check.
    QCOMPARE(f.chooser.shown.value(0).startDirectory, f.home.path());
  }

  void connectResults_data() {
    // 0 connects, 1 finds the profile connected already, 2 finds it still connecting, 3 fails to
    // read the database.
    QTest::addColumn<int>("scenario");
    QTest::addColumn<QString>("status");
    QTest::newRow("connected") << 0 << "Profile connected. Only its domain suggestions are available to this picker.";
    QTest::newRow("already connected") << 1 << "This profile is already connected.";
    QTest::newRow("already connecting") << 2 << "A connection for this profile is already in progress.";
    QTest::newRow("failed: the bare error") << 3 << "The browser history database is busy. Try refreshing again shortly.";
  }
  void connectResults() {
    QFETCH(int, scenario);
    QFETCH(QString, status);
    Fixture f;
    f.discover(1);
    const BrowserHistoryProfile chosen = *f.model.selectedProfile();
    // Another name and identifier, but the same browser and folder. The store must take it for the
    // same profile, or scenarios 1 and 2 would simply connect a second one.
    if (scenario == 1) f.connectInStore(profile(B::chrome, chosen.profileDirectory, "same folder"));
    if (scenario == 2) f.store.connect(profile(B::chrome, chosen.profileDirectory, "same folder"), [](auto) {});
    // Taken after the preparations, so it is the index of the read that the model's own connect
    // starts.
    const auto calls = f.index.calls.size();
    f.model.connectSelectedProfile();
    // Only these two wait for a read. In scenarios 1 and 2 the store's reply is there when
    // connectSelectedProfile returns, with nothing left to answer.
    if (scenario == 0 || scenario == 3) {
      QVERIFY(f.model.isConnecting());
      QVERIFY(!f.model.canConnect());
      QCOMPARE(f.model.statusMessage(), QStringLiteral("Found one profile."));  // until the result
      f.index.answer(int(calls), scenario == 0 ? BrowserHistoryRefresh::fresh(snapshot(chosen))
                                               : BrowserHistoryRefresh::failed(E::databaseBusy));
    }
    QCOMPARE(f.model.statusMessage(), status);
    QVERIFY(!f.model.isConnecting());
    // A failure shows in two places, the status message and the profile's own line. The other
    // outcomes leave the profile's line empty.
    if (scenario == 3) {
      // The store's line for the failed profile shows under the button.
      QCOMPARE(f.model.selectedProfileStatus(), status);
    } else {
      QCOMPARE(f.model.selectedProfileStatus(), QString());
    }
  }

  void aReplacedConnectSaysNothing() {
    Fixture f;
    f.discover(2);
    f.model.connectSelectedProfile();
    // The other profile has to be selected first: a second connect for the same profile is refused
    // while the first one runs.
    f.model.setSelectedProfileIndex(1);
    f.model.connectSelectedProfile();
    QVERIFY(f.index.calls[0]->cancelled);
    // The replaced one ends as cancelled; its line never shows.
    f.index.answer(0, BrowserHistoryRefresh::superseded());
    // The line from the discovery is still there: neither the cancellation nor the start of the
    // second connect writes a status.
    QCOMPARE(f.model.statusMessage(), QStringLiteral("Found 2 profiles."));
    f.index.answer(1, BrowserHistoryRefresh::fresh(snapshot(f.index.calls[1]->profile)));
    QCOMPARE(f.model.statusMessage(),
             QStringLiteral("Profile connected. Only its domain suggestions are available to this picker."));
  }

  // A second profile connected comes to the same words: the line is news
  // again, and says so once; a different result needs no repeat.
  void aSecondConnectWithTheSameWordsIsNewsAgain() {
    Fixture f;
    // Watches from the beginning, so the first connect is counted too. It replaces "Found 2
    // profiles." with different words and so must not signal a repeat.
    QSignalSpy repeated(&f.model, &BrowserHistoryConnectionSheetModel::statusRepeated);
    f.discover(2);
    f.model.connectSelectedProfile();
    f.index.answer(0, BrowserHistoryRefresh::fresh(snapshot(f.index.calls[0]->profile)));
    QCOMPARE(repeated.size(), 0);
    f.model.setSelectedProfileIndex(1);
    f.model.connectSelectedProfile();
    f.index.answer(1, BrowserHistoryRefresh::fresh(snapshot(f.index.calls[1]->profile)));
    QCOMPARE(f.model.statusMessage(),
             QStringLiteral("Profile connected. Only its domain suggestions are available to this picker."));
    // The text is the same as before, so a listener that only compares texts would miss the second
    // success. This signal is what tells it.
    QCOMPARE(repeated.size(), 1);
  }

  void focusOrder() {
    Fixture f;
    QCOMPARE(f.model.focusOrder(), QStringList({"done", "browser", "findProfiles", "chooseFolder"}));
    f.model.setFocusedControl("done");
    // Tab returns false at the last control, which ends the loop below. If focus wrapped around,
    // the loop would never end.
    QStringList visited;
    while (f.model.handleKey(Qt::Key_Tab, Qt::NoModifier)) visited << f.model.focusedControl();
    QCOMPARE(visited, QStringList({"browser", "findProfiles", "chooseFolder"}));
    QCOMPARE(f.model.focusedControl(), QStringLiteral("chooseFolder"));  // left to the platform, unchanged

    // With nothing focused, going backward enters at the last control and going forward at the
    // first.
    f.model.setFocusedControl({});
    QVERIFY(f.model.handleKey(Qt::Key_Backtab, Qt::ShiftModifier));
    QCOMPARE(f.model.focusedControl(), QStringLiteral("chooseFolder"));
    f.model.setFocusedControl({});
    QVERIFY(f.model.moveConnectionFocus(true));
    QCOMPARE(f.model.focusedControl(), QStringLiteral("done"));
    QVERIFY(!f.model.moveConnectionFocus(false));  // no wrap-around

    const auto a = profile(B::chrome, "/a/Default", "Default");
    const auto b = profile(B::brave, "/b/Profile 1", "Profile 1");
    f.connectInStore(a);
    f.connectInStore(b);
    // Each connected profile adds one disconnect control between done and browser, in the order
    // the profiles were connected.
    QCOMPARE(f.model.focusOrder().mid(0, 4),
             QStringList({"done", Model::disconnectControl(a.id()), Model::disconnectControl(b.id()), "browser"}));

    // A focused control that left the order: forward starts over from the first.
    f.model.setFocusedControl(Model::disconnectControl(a.id()));
    // Takes away the very control that has focus, so the model is left with a name that is no
    // longer in the order.
    f.model.disconnectProfile(a.id());
    QVERIFY(f.model.moveConnectionFocus(true));
    QCOMPARE(f.model.focusedControl(), QStringLiteral("done"));
  }

  void keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("withProfile");
    QTest::addColumn<bool>("used");
    QTest::addColumn<int>("connects");
    // A key that isn't used returns false and is left to the platform. Here that is so because
    // there is nothing to connect.
    QTest::newRow("Ctrl-Return, no profile") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false << false << 0;
    QTest::newRow("Ctrl-Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << true << true << 1;
    // The keypad's Enter carries a modifier of its own, which has to be disregarded, while an
    // added Shift, as in the last row, makes it another key combination.
    QTest::newRow("Ctrl-keypad Enter") << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier) << true
                                       << true << 1;
    // Plain Return, Space and the arrows belong to the focused control. If the model took them,
    // that control could no longer react to them.
    QTest::newRow("Return alone") << int(Qt::Key_Return) << 0 << true << false << 0;
    QTest::newRow("Space") << int(Qt::Key_Space) << 0 << true << false << 0;
    QTest::newRow("Up") << int(Qt::Key_Up) << 0 << true << false << 0;
    QTest::newRow("Down") << int(Qt::Key_Down) << 0 << true << false << 0;
    QTest::newRow("Alt-Tab is no command") << int(Qt::Key_Tab) << int(Qt::AltModifier) << true << false << 0;
    QTest::newRow("Ctrl-Shift-Return is no command") << int(Qt::Key_Return)
                                                     << int(Qt::ControlModifier | Qt::ShiftModifier) << true << false
                                                     << 0;
  }
  void keys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, withProfile);
    QFETCH(bool, used);
    QFETCH(int, connects);
    Fixture f;
    if (withProfile) f.discover(1);
    QCOMPARE(f.model.handleKey(key, modifiers), used);
    // Each connect starts exactly one read, so the number of reads tells how many connects the key
    // caused.
    QCOMPARE(int(f.index.calls.size()), connects);
  }

  void applyWhileConnectingDoesNothing() {
    Fixture f;
    f.discover(1);
    QVERIFY(f.model.handleKey(Qt::Key_Return, Qt::ControlModifier));
    // The first read is still unanswered, so the key is not used and no second read starts.
    QVERIFY(!f.model.handleKey(Qt::Key_Return, Qt::ControlModifier));
    QCOMPARE(f.index.calls.size(), 1);
  }

  void escapeCloses() {
    Fixture f;
    QSignalSpy dismissed(&f.model, &Model::dismissRequested);
    // Escape and done only ask for the sheet to be closed. The model doesn't remember having
    // asked, so each request signals again.
    QVERIFY(f.model.handleKey(Qt::Key_Escape, Qt::NoModifier));
    QCOMPARE(dismissed.size(), 1);
    f.model.done();
    QCOMPARE(dismissed.size(), 2);
  }

  void closingStopsWhatTheSheetStarted() {
    Fixture f;
    f.discover(1);
    f.model.connectSelectedProfile();
    // Clears the status but keeps the old list of one profile until there is an answer; the last
    // two checks depend on both.
    f.model.discoverProfiles("/again", std::nullopt);
    // Called directly, without asking canChooseFolder, so that a connect, a discovery and a
    // chooser are all open when the sheet closes.
    f.model.chooseProfileFolder();
    const quint64 generation = f.model.discoveryGeneration();

    f.model.disappeared();
    // Moving the generation on makes the answer still to come a stale one.
    QCOMPARE(f.model.discoveryGeneration(), generation + 1);
    QVERIFY(!f.model.isDiscovering());
    QVERIFY(f.discovery.calls.last().cancel->load());
    QVERIFY(f.index.calls[0]->cancelled);
    QCOMPARE(f.chooser.closedByCaller, 1);
    QVERIFY(!f.model.isSelectingFolder());

    // Both late answers are successes that would normally show: three profiles instead of one, and
    // the connected message. After closing, neither may change the model.
    f.discovery.answer(int(f.discovery.calls.size()) - 1, found(profiles(3)));
    f.index.answer(0, BrowserHistoryRefresh::fresh(snapshot(f.index.calls[0]->profile)));
    QCOMPARE(f.model.profileNames().size(), 1);
    QVERIFY(!f.model.hasStatusMessage());  // cleared by the second discovery, and nothing since
  }

  // The scan's answer comes to the main thread, also when deferred deletes are
  // flushed ahead of other posted events (a view being torn down does it).
  void liveDiscoveryAnswersOnTheMainThread_data() {
    QTest::addColumn<bool>("flushDeferredDeletes");
    QTest::newRow("plain") << false;
    QTest::newRow("deferred deletes flushed first") << true;
  }
  void liveDiscoveryAnswersOnTheMainThread() {
    QFETCH(bool, flushDeferredDeletes);
    QTemporaryDir home;
    const QString data = home.filePath(".config/chromium");
    // An empty History file is enough for the scan to count a folder as a profile. With nothing to
    // read in it, the folder's name becomes the profile's name.
    for (const char* folder : {"Default", "Profile 2"}) {
      QVERIFY(QDir(data).mkpath(folder));
      QFile history(QDir(data).filePath(QString(folder) + "/History"));
      QVERIFY(history.open(QIODevice::WriteOnly));
    }
    ScriptedIndex index;
    ManualClock clock;
    BrowserHistorySuggestionStore store(index, clock);
    FakeFolderChooser chooser;
    // Uses the real discovery, which scans on a pool thread, so the answer arrives only once the
    // event loop runs.
    Model model(store, chooser, clock, Model::liveDiscovery(), home.path(), home.filePath(".config"));
    model.setSelectedBrowser(B::chromium);
    QThread* answeredOn = nullptr;
    connect(&model, &Model::changed, this, [&] { answeredOn = QThread::currentThread(); });
    model.findStandardProfiles();
    QVERIFY(model.isDiscovering());
    if (flushDeferredDeletes) {
      // Waits for the scan without running events, so its answer is queued but not yet handled.
      QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));  // answered, not yet delivered
      // Handles deferred deletes alone, ahead of the queued answer. If delivery hung on an object
      // deleted here, the answer would be lost and the wait below would time out.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Keeps processing events until the condition holds, which is what lets the queued answer in.
    QTRY_VERIFY(!model.isDiscovering());
    QCOMPARE(answeredOn, QThread::currentThread());
    QCOMPARE(model.profileNames(), QStringList({"Default", "Profile 2"}));
    QCOMPARE(model.statusMessage(), QStringLiteral("Found 2 profiles."));
  }

  void aDiscoveryEndingAfterTheSheetIsGoneIsDropped() {
    Fixture f;
    // A model of its own on the heap, since the fixture's lives until the test ends. It shares the
    // fixture's store, chooser and discovery, which outlive it.
    auto sheet = std::make_unique<Model>(f.store, f.chooser, f.clock, f.discovery.function(), f.home.path(), QString());
    sheet->setSelectedBrowser(B::chrome);
    sheet->discoverProfiles("/data", std::nullopt);
    sheet->chooseProfileFolder();
    // Destroyed without a call to disappeared(), so the destructor itself has to cancel the scan
    // and close the chooser.
    sheet.reset();
    QVERIFY(f.discovery.calls[0].cancel->load());
    QCOMPARE(f.chooser.closedByCaller, 1);
    // The callback outlives the model it was made for. It has to notice that and return, or it
    // would touch freed memory.
    f.discovery.answer(0, found(profiles(1)));  // reaches nothing
  }
};

// Creates the application object whose event loop delivers the live discovery's answer.
QTEST_MAIN(TestConnectionSheetModel)
#include "tst_connectionsheetmodel.moc"
