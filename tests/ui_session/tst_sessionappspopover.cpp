// The apps pop-over's model over a real session engine and catalogue: what
// an add does to the session and to the pop-over, its empty texts, the keys,
// focus after changes, and how closing hands focus back to the segment.
#include "enforcement/InstalledAppsCatalog.h"
#include "platform/fake/FakeInstalledAppsSource.h"
#include "support/SessionFixture.h"
#include "ui/session/ActiveSessionViewModel.h"
#include "ui/session/SessionAppsPopoverModel.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Builds a source entry whose resolvedPath equals its path, standing for an application file
// reached without a link. The id is appended to the directory as it is, so "discord" gives
// /usr/share/applications/discord.
InstalledAppsSource::Entry entry(const QString& id, const QString& name) {
  InstalledAppsSource::Entry e;
  e.id = id;
  e.name = name;
  e.path = QStringLiteral("/usr/share/applications/") + id;
  e.resolvedPath = e.path;
  return e;
}

// A catalogue whose scans wait until the test runs them.
struct Catalog {
  TestSupport::FakePlatform platform;
  // Shared with the catalogue, so the constructor can still fill the list the scan will read. It
  // is declared before catalog, as are platform and jobs, and members are destroyed in reverse
  // order, so the catalogue goes first.
  std::shared_ptr<FakeInstalledAppsSource> source = std::make_shared<FakeInstalledAppsSource>();
  QList<std::function<void()>> jobs;
  std::unique_ptr<InstalledAppsCatalog> catalog;

  explicit Catalog(const QList<InstalledAppsSource::Entry>& entries, bool scanned = true) {
    source->list = entries;
    // The last argument is the runner the catalogue hands its scan to. It only queues the job, so
    // a test decides when loading ends. The lambda captures this, so a Catalog must stay where it
    // was built; moving one would leave the runner pointing at the old object.
    catalog = std::make_unique<InstalledAppsCatalog>(*platform.defaults, platform.center, source, QStringLiteral("apps"),
                                                     [this](std::function<void()> job) { jobs << std::move(job); });
    if (scanned) {
      catalog->refresh();
      finishScan();
    }
  }
  void finishScan() {
    // Emptying jobs before the loop keeps the iteration valid if a job queues another one; that
    // one waits for the next finishScan(). The posted events are then sent by hand, because no
    // event loop is running here to deliver a result that comes back that way.
    for (auto& job : std::exchange(jobs, {})) job();
    QCoreApplication::sendPostedEvents();
  }
};

// The order is deliberately not alphabetical: Mémo stands before Mail, so a sorted candidate list
// can be told from one that keeps the source's order. Two entries must never be offered in a Rig:
// "discord", which its session already blocks, and this program's own desktop entry.
QList<InstalledAppsSource::Entry> standardEntries() {
  return {entry("org.example.Chat.desktop", "Chat"), entry("discord", "Discord"),
          entry("org.example.Memo.desktop", "Mémo"), entry(OwnIdentity::desktopEntryID(), "Kelvo"),
          entry("org.example.Mail.desktop", "Mail")};
}

QStringList ids(const QVariantList& rows) {
  QStringList out;
  for (const QVariant& r : rows) out << r.toMap().value("bundleID").toString();
  return out;
}

// Keeps the manager's order, so tests can check that a new app lands at the end.
QStringList blockedIDs(const FocusSessionManager& manager) {
  QStringList out;
  for (const auto& app : manager.blockedApps()) out << app.bundleID;
  return out;
}

// A running session (blocking "discord") and the pop-over over it, opened with the keyboard on.
struct Rig {
  // The order of these members matters: the model is given the fixture's clock, follows its
  // manager and uses the catalogue, so it is declared last and destroyed first.
  Fixture f;
  Catalog apps{standardEntries()};
  SessionAppsPopoverModel model{f.clock};

  explicit Rig(bool keyboard = true) {
    model.follow(*f.manager);
    model.setCatalog(apps.catalog.get());
    // QVERIFY returns from the function it stands in. Inside the lambda, a failed start is
    // recorded but leaves only the lambda, so the rest of the constructor still runs.
    [&] { QVERIFY(f.startQuick(1500)); }();
    model.setKeyboardNavigationIsActive(keyboard);
    // Opening comes last, with session, catalogue and keyboard state in place. The first focus is
    // still pending afterwards, so a test that reads it calls settle() first.
    model.setOpen(true);
  }
  bool key(int key, Qt::KeyboardModifiers modifiers = {}, bool inField = false) {
    return model.handleKey(key, int(modifiers), inField);
  }
  // The focus moves that wait a turn.
  void settle() { f.clock.runPending(); }
};
}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. Fixtures are built inside the test bodies, so no session or model state
// passes from one test or row to the next.
class TestSessionAppsPopover : public QObject {
  Q_OBJECT

 private slots:
  void offersOnlyWhatMayStillJoin() {
    Rig rig;
    QCOMPARE(ids(rig.model.apps()), QStringList{"discord"});
    // Five entries leave three: "discord" is already in the session and the program's own entry is
    // left out. Mail comes before Mémo, so the order is by name and not the source's.
    QCOMPARE(ids(rig.model.candidates()),
             (QStringList{"org.example.Chat.desktop", "org.example.Mail.desktop", "org.example.Memo.desktop"}));
    rig.model.setQuery("MEMO");
    QCOMPARE(ids(rig.model.candidates()), QStringList{"org.example.Memo.desktop"});
    rig.model.setQuery("example.mail");  // by id
    QCOMPARE(ids(rig.model.candidates()), QStringList{"org.example.Mail.desktop"});
  }

  void aClickAddsToTheSessionAndReturnsToTheList() {
    Rig rig;
    rig.model.startPicking();
    rig.model.setQuery("cha");
    // The spy is made after picking and typing, so the single signal counted below belongs to the
    // add alone.
    QSignalSpy appsChanged(&rig.model, &SessionAppsPopoverModel::appsChanged);
    rig.model.choose("org.example.Chat.desktop");

    QCOMPARE(blockedIDs(*rig.f.manager), (QStringList{"discord", "org.example.Chat.desktop"}));
    // choose() was given only the id, so the name in the session has to come from the catalogue's
    // entry.
    QCOMPARE(rig.f.manager->blockedApps().last().appName, QStringLiteral("Chat"));
    QVERIFY(!rig.model.isPicking());
    QVERIFY(rig.model.query().isEmpty());
    QCOMPARE(appsChanged.count(), 1);
    QCOMPARE(ids(rig.model.apps()), (QStringList{"discord", "org.example.Chat.desktop"}));
    QVERIFY(!ids(rig.model.candidates()).contains("org.example.Chat.desktop"));
    QVERIFY(rig.model.isOpen());
    rig.settle();
    QCOMPARE(rig.model.focusKind(), QStringLiteral("addApp"));
  }

  void anAddTheSessionRefusesIsSilent() {
    Rig rig;
    rig.model.startPicking();
    // With the session stopped, the manager has nothing to add to, while the model still shows its
    // picker.
    rig.f.manager->stopSession();
    rig.model.choose("org.example.Mail.desktop");
    QVERIFY(!blockedIDs(*rig.f.manager).contains("org.example.Mail.desktop"));
    QVERIFY(!rig.model.isPicking());  // back in the list all the same
    QVERIFY(rig.model.isOpen());
  }

  void returnInTheSearchField_data() {
    QTest::addColumn<bool>("keyboard");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("added");
    // The name "Chat" has no "e", but its id org.example.Chat.desktop does, so it matches by id
    // and is first in the sorted list.
    QTest::newRow("adds the first match") << true << "e" << "org.example.Chat.desktop";
    QTest::newRow("empty query") << true << "" << "";
    QTest::newRow("spaces only") << true << "   " << "";
    QTest::newRow("no match") << true << "zzz" << "";
    // The same query that adds Chat in the first row adds nothing here, so the refusal comes from
    // the keyboard setting and not from the search.
    QTest::newRow("keyboard off") << false << "e" << "";
  }
  void returnInTheSearchField() {
    QFETCH(bool, keyboard);
    QFETCH(QString, query);
    QFETCH(QString, added);
    Rig rig(keyboard);
    rig.model.startPicking();
    rig.model.setQuery(query);
    // Return is the field's own: the key layer lets it through to the field's submit.
    QVERIFY(!rig.key(Qt::Key_Return, {}, true));
    // Called directly, as the field's submit would do. The result tells whether an app was added.
    QCOMPARE(rig.model.addFirstMatch(), !added.isEmpty());
    const QStringList blocked = blockedIDs(*rig.f.manager);
    // The session starts with "discord" alone, so one id means nothing was added and two means one
    // add.
    QCOMPARE(blocked.size(), added.isEmpty() ? 1 : 2);
    if (!added.isEmpty()) {
      QCOMPARE(blocked.last(), added);
      QVERIFY(!rig.model.isPicking());
    } else {
      QVERIFY(rig.model.isPicking());
      // A submit that adds nothing leaves the text as typed; for the spaces-only row that means
      // all three spaces are still there.
      QCOMPARE(rig.model.query(), query);
    }
  }

  void emptyMessages_data() {
    QTest::addColumn<bool>("scanned");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("blockEverything");
    QTest::addColumn<QString>("message");
    QTest::newRow("first scan under way") << false << "" << false << "Loading apps…";
    // Loading outranks the search text: until the first scan is in, a query without matches can't
    // be told from a list that hasn't arrived.
    QTest::newRow("first scan, with a query") << false << "chat" << false << "Loading apps…";
    QTest::newRow("no match") << true << "zzz" << false << "No apps match your search.";
    QTest::newRow("everything already blocked") << true << "" << true << "Every installed app is already selected.";
    QTest::newRow("spaces count as empty") << true << "  " << true << "Every installed app is already selected.";
  }
  // Puts the parts together by hand instead of using Rig, whose catalogue has always finished a
  // scan before the pop-over opens.
  void emptyMessages() {
    QFETCH(bool, scanned);
    QFETCH(QString, query);
    QFETCH(bool, blockEverything);
    QFETCH(QString, message);
    Fixture f;
    Catalog apps(standardEntries(), false);
    SessionAppsPopoverModel model(f.clock);
    model.follow(*f.manager);
    model.setCatalog(apps.catalog.get());
    QVERIFY(f.startQuick(1500));
    if (scanned) {
      apps.catalog->refresh();
      apps.finishScan();
    }
    if (blockEverything)
      for (const auto& e : standardEntries()) f.manager->addBlockedAppDuringSession(e.id, e.name);
    model.setOpen(true);  // asks the catalogue to load
    // In the unscanned rows opening has queued a scan that is held in jobs, so loading is still
    // true. In the others the finished scan is enough and opening starts no new one.
    QCOMPARE(apps.catalog->isLoading(), !scanned);
    model.startPicking();
    model.setQuery(query);
    QVERIFY(model.candidates().isEmpty());
    QCOMPARE(model.emptyMessage(), message);

    if (!scanned) {  // the scan's result replaces the message by itself
      QSignalSpy changed(&model, &SessionAppsPopoverModel::candidatesChanged);
      apps.finishScan();
      QVERIFY(changed.count() >= 1);
      // Holds for both unscanned rows: the empty query shows all candidates and "chat" still finds
      // Chat.
      QVERIFY(!model.candidates().isEmpty());
    }
  }

  void keys_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("focus");  // kind, or "candidate:<id>"
    QTest::addColumn<bool>("picking");
    QTest::addColumn<bool>("lastUsed");
    const int shiftTab = Qt::Key_Backtab;
    // Add app is the only stop in the list. Tab is still reported as used, so it doesn't carry
    // focus elsewhere.
    QTest::newRow("Tab in the list stays on Add app") << QList<int>{Qt::Key_Tab, Qt::Key_Tab} << "addApp" << false << true;
    QTest::newRow("Space on Add app goes on to the row")
        << QList<int>{Qt::Key_Space} << "addApp" << false << false;
    QTest::newRow("Down from search, first candidate")
        << QList<int>{Qt::Key_F1, Qt::Key_Down} << "candidate:org.example.Chat.desktop" << true << true;
    QTest::newRow("Up from search, last candidate")
        << QList<int>{Qt::Key_F1, Qt::Key_Up} << "candidate:org.example.Memo.desktop" << true << true;
    QTest::newRow("Up on the first candidate stays")
        << QList<int>{Qt::Key_F1, Qt::Key_Down, Qt::Key_Up} << "candidate:org.example.Chat.desktop" << true << true;
    QTest::newRow("Down on the last candidate stays")
        << QList<int>{Qt::Key_F1, Qt::Key_Up, Qt::Key_Down} << "candidate:org.example.Memo.desktop" << true << true;
    QTest::newRow("Tab: search to the first candidate")
        << QList<int>{Qt::Key_F1, Qt::Key_Tab} << "candidate:org.example.Chat.desktop" << true << true;
    QTest::newRow("Tab wraps from the last candidate to back")
        << QList<int>{Qt::Key_F1, Qt::Key_Up, Qt::Key_Tab} << "back" << true << true;
    // The ring in the picker is back, search, Chat, Mail, Mémo, then back again. From search, the
    // first Shift-Tab reaches back and the second wraps round to Mémo.
    QTest::newRow("Shift-Tab wraps from back to the last candidate")
        << QList<int>{Qt::Key_F1, shiftTab, shiftTab} << "candidate:org.example.Memo.desktop" << true << true;
    QTest::newRow("arrows on back do nothing") << QList<int>{Qt::Key_F1, shiftTab, Qt::Key_Down} << "back" << true
                                               << false;
    QTest::newRow("Space in the field types") << QList<int>{Qt::Key_F1, Qt::Key_Space} << "search" << true << false;
    QTest::newRow("Escape in the picker returns to the list")
        << QList<int>{Qt::Key_F1, Qt::Key_Escape} << "addApp" << false << true;
  }
  // Plays a row's keys and compares where focus ends, whether the picker is showing and whether
  // the last key was used. Rows for keys that are passed on expect false there.
  void keys() {
    QFETCH(QList<int>, keys);
    QFETCH(QString, focus);
    QFETCH(bool, picking);
    QFETCH(bool, lastUsed);
    Rig rig;
    rig.settle();
    QCOMPARE(rig.model.focusKind(), QStringLiteral("addApp"));
    bool used = false;
    for (int key : keys) {
      if (key == Qt::Key_F1) {  // stands for a click on "Add app…"
        rig.model.startPicking();
        // The move to the search field waits a turn. Without settling here, the next key would act
        // on the old focus.
        rig.settle();
    QCOMPARE(rig.model.focusKind(), QStringLiteral("search"));
        continue;
      }
      const auto modifiers = key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier;
      // The field flag follows the model's current focus, so Space on "search" arrives as typing,
      // while keys on a candidate or on back do not.
      used = rig.key(key, modifiers, rig.model.focusKind() == "search");
    }
    rig.settle();
    const QString actual = rig.model.focusKind() == "candidate" ? "candidate:" + rig.model.focusedBundleID()
                                                                 : rig.model.focusKind();
    QCOMPARE(actual, focus);
    QCOMPARE(rig.model.isPicking(), picking);
    QCOMPARE(used, lastUsed);
    QVERIFY(rig.model.isOpen());
    QCOMPARE(blockedIDs(*rig.f.manager), QStringList{"discord"});
  }

  void spaceAndReturnAddTheFocusedCandidate_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Return") << int(Qt::Key_Return);
  }
  void spaceAndReturnAddTheFocusedCandidate() {
    QFETCH(int, key);
    Rig rig;
    rig.model.startPicking();
    rig.settle();
    QCOMPARE(rig.model.focusKind(), QStringLiteral("search"));
    // Up from the search field goes to the last candidate, Mémo. The next key is sent without the
    // field flag, because focus has left the field; with the flag, Return would be passed through
    // to the submit.
    QVERIFY(rig.key(Qt::Key_Up, {}, true));
    QVERIFY(rig.key(key));
    QCOMPARE(blockedIDs(*rig.f.manager), (QStringList{"discord", "org.example.Memo.desktop"}));
    QVERIFY(!rig.model.isPicking());
    rig.settle();
    QCOMPARE(rig.model.focusKind(), QStringLiteral("addApp"));
  }

  void escapeClosesFromTheListOnlyWithTheKeyboardOn() {
    Rig off(false);
    QVERIFY(!off.key(Qt::Key_Escape));
    QVERIFY(off.model.isOpen());
    QVERIFY(!off.key(Qt::Key_Tab));

    Rig on;
    QVERIFY(on.key(Qt::Key_Escape));
    QVERIFY(!on.model.isOpen());
  }

  // Covers two ways a focused row can vanish: its app gets blocked, or the query stops matching
  // it. In both, focus is on the search field at once, with no settle() before the check.
  void focusOfACandidateThatLeavesMovesToTheSearchField() {
    Rig rig;
    rig.model.startPicking();
    rig.settle();
    QCOMPARE(rig.model.focusKind(), QStringLiteral("search"));
    QVERIFY(rig.key(Qt::Key_Down, {}, true));
    QCOMPARE(rig.model.focusedBundleID(), QStringLiteral("org.example.Chat.desktop"));
    // Blocked from elsewhere (the status-item menu) while focused here.
    QVERIFY(rig.f.manager->addBlockedAppDuringSession("org.example.Chat.desktop", "Chat"));
    QCOMPARE(rig.model.focusKind(), QStringLiteral("search"));

    QVERIFY(rig.key(Qt::Key_Down, {}, true));
    // Chat is blocked by now, so Down from the search field lands on Mail, the new first
    // candidate.
    QCOMPARE(rig.model.focusedBundleID(), QStringLiteral("org.example.Mail.desktop"));
    rig.model.setQuery("memo");
    QCOMPARE(rig.model.focusKind(), QStringLiteral("search"));
  }

  void openingStartsAfresh() {
    Rig rig;
    rig.model.startPicking();
    rig.model.setQuery("chat");
    rig.model.setOpen(false);
    rig.model.setKeyboardNavigationIsActive(false);
    rig.model.setOpen(true);
    QVERIFY(!rig.model.isPicking());
    QVERIFY(rig.model.query().isEmpty());
    rig.settle();
    QVERIFY(rig.model.focusKind().isEmpty());  // no keyboard, no focus
    rig.model.setKeyboardNavigationIsActive(true);
    QCOMPARE(rig.model.focusKind(), QStringLiteral("addApp"));  // at once
  }

  void aPendingFocusMoveIsDroppedWhenThePopoverCloses() {
    Rig rig;
    rig.model.startPicking();
    // Closes before any settle(), so the focus moves asked for by opening and by startPicking()
    // are still waiting when the pop-over goes away.
    rig.model.setOpen(false);
    rig.settle();
    QVERIFY(rig.model.focusKind().isEmpty());
  }

  // Works through the view model that owns the pop-over, not a Rig. QTRY_COMPARE runs the event
  // loop until the value matches or time runs out, which lets the deferred focus moves happen.
  void closingHandsFocusBackToTheSegment() {
    using Target = ActiveSessionPresentation::FocusTarget;
    ManualClock clock;
    ActiveSessionViewModel view(clock);
    view.setKeyboardNavigationIsActive(true);
    QTRY_COMPARE(view.focusTarget(), int(Target::activePauseResume));
    SessionAppsPopoverModel* apps = view.appsPopover();
    QVERIFY(apps->keyboardNavigationIsActive());

    apps->setOpen(true);
    QVERIFY(view.isScopePopoverPresented());
    QVERIFY(!view.handleKey(Qt::Key_Tab, Qt::NoModifier));  // the pop-over has the keys
    QVERIFY(apps->handleKey(Qt::Key_Escape, Qt::NoModifier, false));
    QVERIFY(!view.isScopePopoverPresented());
    // Has to be a plain compare straight after the close: it shows that focus has not moved yet,
    // which a waiting compare could not.
    QCOMPARE(view.focusTarget(), int(Target::activePauseResume));  // a turn later
    QTRY_COMPARE(view.focusTarget(), int(Target::activeAppScope));

    // Opening this one over the websites pop-over closes that one; closing
    // this one then hands the keys to its own segment.
    view.setFocusTarget(Target::activePauseResume);
    view.websitesPopover()->setPresented(true);
    apps->setOpen(true);
    QVERIFY(!view.websitesPopover()->isPresented());
    // The flag is still true after the websites pop-over closed, because the apps pop-over now
    // holds it.
    QVERIFY(view.isScopePopoverPresented());
    apps->setOpen(false);
    QVERIFY(!view.isScopePopoverPresented());
    QTRY_COMPARE(view.focusTarget(), int(Target::activeAppScope));

    // A session that ends takes the open pop-over with it.
    apps->setOpen(true);
    ActiveSessionViewModel::Inputs ended;
    ended.state = FocusSessionManager::State::idle;
    // The idle state alone closes the pop-over, within this call: both checks below follow without
    // a wait.
    view.setInputs(ended);
    QVERIFY(!apps->isOpen());
    QVERIFY(!view.isScopePopoverPresented());
  }
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in a source
// file; its meta-object code, through which the test slots are found, has to be compiled in here.
QTEST_MAIN(TestSessionAppsPopover)
#include "tst_sessionappspopover.moc"
