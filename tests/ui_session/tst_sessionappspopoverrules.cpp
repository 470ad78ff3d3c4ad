// The apps pop-over of a running session: what the picker offers, its texts,
// and the keyboard, over plain state and a recording of the adds and closes.
#include "ui/session/SessionAppsPopoverRules.h"

#include <QTest>

using namespace SessionAppsPopoverRules;
using Command = SessionKeyboardNavigation::Command;

namespace {
// Checks the pop-over's rules as plain functions, with no window and no session behind them. Most
// tests narrow a fixed list of apps with candidates() and hand the result on to the functions that
// move the focus, answer commands or add an app. State carries what those calls share: whether the
// picker is up, the query, the focus and a focus still to be applied. Adds and closes leave
// through Callbacks, which Recorder notes down. Each test makes its own State and Recorder, so the
// tests don't depend on one another's order.
InstalledApp app(const QString& id, const QString& name) {
  InstalledApp a;
  a.bundleID = id;
  a.name = name;
  return a;
}

// The order matters, since the expected lists and the focus indexes rely on it. With addable, four
// entries remain: Calculator 0, Discord 1, Kate 2 and Évolution 3. Another addable entry here
// would shift the expected results.
QList<InstalledApp> catalogue() {
  return {app("org.gnome.Calculator.desktop", "Calculator"), app("com.discordapp.Discord.desktop", "Discord"),
          app("kelvo.desktop", "Kelvo"), app("org.kde.kate.desktop", "Kate"), app("", "Nameless"),
          app("org.gnome.Evolution.desktop", "Évolution"), app("steam.desktop", "Steam")};
}

// As the session decides: never the program, never an empty id, never one already blocked.
bool addable(const QString& id) { return !id.isEmpty() && id != "kelvo.desktop" && id != "steam.desktop"; }

// Keeps the order, so comparing the ids also checks the order of the apps.
QStringList ids(const QList<InstalledApp>& apps) {
  QStringList out;
  for (const auto& a : apps) out << a.bundleID;
  return out;
}

// The callbacks capture this, so a Recorder must outlive the callbacks taken from it.
struct Recorder {
  QStringList added;
  int closes = 0;
  Callbacks callbacks() {
    // Filled by position: the add callback comes first, the close callback second.
    return {[this](const InstalledApp& a) { added << a.bundleID; }, [this] { ++closes; }};
  }
};
}  // namespace

class TestSessionAppsPopoverRules : public QObject {
  Q_OBJECT

 private slots:
  void candidatesFilter_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    // Catalogue order, not sorted by name: Évolution stays behind Kate.
    const QStringList all{"org.gnome.Calculator.desktop", "com.discordapp.Discord.desktop", "org.kde.kate.desktop",
                          "org.gnome.Evolution.desktop"};
    QTest::newRow("empty offers every addable app") << QString() << all;
    QTest::newRow("spaces only count as empty") << QString("   \n") << all;
    QTest::newRow("name, any case") << QString("cALC") << QStringList{"org.gnome.Calculator.desktop"};
    QTest::newRow("accents ignored") << QString("evol") << QStringList{"org.gnome.Evolution.desktop"};
    QTest::newRow("accent in the query") << QString("ÉVO") << QStringList{"org.gnome.Evolution.desktop"};
    // The name is just "Discord", so this query can match through the id alone.
    QTest::newRow("id only") << QString("discordapp") << QStringList{"com.discordapp.Discord.desktop"};
    QTest::newRow("trimmed") << QString("  kate ") << QStringList{"org.kde.kate.desktop"};
    // The query fits both the name and the id, so only the addable check can empty the result; the
    // next two rows work the same way.
    QTest::newRow("the program itself never offered") << QString("kelvo") << QStringList{};
    QTest::newRow("an app already blocked never offered") << QString("steam") << QStringList{};
    QTest::newRow("an app without id never offered") << QString("nameless") << QStringList{};
    QTest::newRow("no match") << QString("zzz") << QStringList{};
  }
  void candidatesFilter() {
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    QCOMPARE(ids(candidates(catalogue(), addable, query)), expected);
  }

  void candidatesAreCappedInCatalogueOrder() {
    QList<InstalledApp> many;
    // The ids are padded to three digits and the names are not: 7 gives "app007.desktop" and
    // "Match 7". All 130 names match, so the cap alone cuts the list to 120, ending at index 119.
    for (int i = 0; i < 130; ++i) many << app(QString("app%1.desktop").arg(i, 3, 10, QChar('0')), QString("Match %1").arg(i));
    const auto offered = candidates(many, addable, "match");
    QCOMPARE(offered.size(), 120);
    QCOMPARE(offered.first().bundleID, QString("app000.desktop"));
    QCOMPARE(offered.last().bundleID, QString("app119.desktop"));

    State s;
    s.isPicking = true;
    s.query = "match";
    Recorder r;
    QVERIFY(addFirstMatch(s, true, offered, r.callbacks()));
    QCOMPARE(r.added, QStringList{"app000.desktop"});
  }

  void emptyMessages_data() {
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("noApps");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");
    // Loading with no apps wins over the query: "x" would otherwise give the search text.
    QTest::newRow("first scan") << true << true << QString("x") << QString("Loading apps…");
    // Once there are apps to show, a running scan no longer changes the text.
    QTest::newRow("scanning with a cached list") << true << false << QString() << QString("Every installed app is already selected.");
    QTest::newRow("search without match") << false << false << QString("zz") << QString("No apps match your search.");
    QTest::newRow("spaces only") << false << false << QString("  ") << QString("Every installed app is already selected.");
  }
  void emptyMessages() {
    QFETCH(bool, loading);
    QFETCH(bool, noApps);
    QFETCH(QString, query);
    QFETCH(QString, expected);
    QCOMPARE(emptyMessage(loading, noApps, query), expected);
  }

  void titlesFollowTheSegment() {
    // The segment's title is put in lower case inside the sentence.
    QCOMPARE(listEmptyText("Blocked apps"), QString("No blocked apps selected in this session yet."));
    QCOMPARE(backButtonLabel("Blocked apps"), QString("Back to blocked apps"));
    QCOMPARE(listEmptyText("Distractions"), QString("No distractions selected in this session yet."));
  }

  void candidateFocus_data() {
    QTest::addColumn<int>("from");  // -2 nothing, -1 search, -3 add app, -4 back, else candidate index
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("expected");  // -1 for no move
    QTest::newRow("down from search: first") << -1 << 1 << 0;
    QTest::newRow("up from search: last") << -1 << -1 << 3;
    QTest::newRow("down") << 1 << 1 << 2;
    QTest::newRow("up on the first stays") << 0 << -1 << 0;
    QTest::newRow("down on the last stays") << 3 << 1 << 3;
    QTest::newRow("nothing focused") << -2 << 1 << -1;
    QTest::newRow("add app row") << -3 << 1 << -1;
    QTest::newRow("back button") << -4 << -1 << -1;
  }
  void candidateFocus() {
    QFETCH(int, from);
    QFETCH(int, step);
    QFETCH(int, expected);
    const auto offered = candidates(catalogue(), addable, {});
    std::optional<Target> focus;
    // A from of -2 matches none of these branches and leaves the focus unset.
    if (from == -1) focus = Target::search();
    else if (from == -3) focus = Target::addApp();
    else if (from == -4) focus = Target::back();
    else if (from >= 0) focus = Target::candidate(offered.at(from).bundleID);
    // At either end the move stops instead of wrapping: index 3 with step 1 gives 3 again. That
    // still returns a target, unlike a start outside the search field and the candidates, which
    // returns nothing.
    const auto moved = movedCandidateFocus(offered, focus, step);
    if (expected < 0) {
      QVERIFY(!moved);
    } else {
      QVERIFY(moved);
      QCOMPARE(*moved, Target::candidate(offered.at(expected).bundleID));
    }
    QVERIFY(!movedCandidateFocus({}, Target::search(), 1));
  }

  void tabRing() {
    const auto offered = candidates(catalogue(), addable, "ka");  // Kate only
    const auto ring = keyboardFocusOrder(true, offered);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    QCOMPARE(ring, (QList<Target>{Target::back(), Target::search(), Target::candidate("org.kde.kate.desktop")}));
    // Unlike the arrows, Tab wraps at both ends.
    QCOMPARE(*movedKeyboardFocus(ring, Target::candidate("org.kde.kate.desktop"), true), Target::back());
    QCOMPARE(*movedKeyboardFocus(ring, Target::back(), false), Target::candidate("org.kde.kate.desktop"));
    // Without a focus, going forward enters at the first target and going backward at the last.
    QCOMPARE(*movedKeyboardFocus(ring, std::nullopt, true), Target::back());
    QCOMPARE(*movedKeyboardFocus(ring, std::nullopt, false), Target::candidate("org.kde.kate.desktop"));
    QCOMPARE(*movedKeyboardFocus(ring, Target::addApp(), true), Target::back());  // not in this ring

    const auto list = keyboardFocusOrder(false, offered);
    // Outside the picker the candidates passed in are left out of the ring.
    QCOMPARE(list, QList<Target>{Target::addApp()});
    QCOMPARE(*movedKeyboardFocus(list, Target::addApp(), true), Target::addApp());
  }

  void focusOnAVanishedCandidateGoesToSearch() {
    const auto offered = candidates(catalogue(), addable, {});
    // Steam is in the catalogue, but addable refuses it, so it is missing from the offered list.
    QCOMPARE(repairedFocus(offered, Target::candidate("steam.desktop")), std::optional<Target>(Target::search()));
    QCOMPARE(repairedFocus(offered, Target::candidate("org.kde.kate.desktop")),
             std::optional<Target>(Target::candidate("org.kde.kate.desktop")));
    // Only a candidate is checked against the list; "Add app…" keeps the focus even when the list
    // is empty.
    QCOMPARE(repairedFocus({}, Target::addApp()), std::optional<Target>(Target::addApp()));
  }

  void keyboardCommands() {
    const auto offered = candidates(catalogue(), addable, {});
    Recorder r;
    State s;

    // Off: nothing is used.
    QVERIFY(!handleCommand(s, Command::cancel, false, offered, r.callbacks()));
    QCOMPARE(r.closes, 0);

    keyboardNavigationActivated(s);
    QCOMPARE(s.focus, std::optional<Target>(Target::addApp()));
    // Space and Return on "Add app…" go on to the row itself.
    QVERIFY(!handleCommand(s, Command::toggleSelection, true, offered, r.callbacks()));
    QVERIFY(!handleCommand(s, Command::apply, true, offered, r.callbacks()));

    s.startPicking();
    QVERIFY(s.isPicking);
    QCOMPARE(s.deferredFocus, std::optional<Target>(Target::search()));
    // Applies the waiting focus by hand, so that the moves below start from the search field.
    s.focus = s.deferredFocus;
    QVERIFY(!handleCommand(s, Command::submitFocusedItem, true, offered, r.callbacks()));  // the field's own
    QVERIFY(handleCommand(s, Command::moveDown, true, offered, r.callbacks()));
    QVERIFY(handleCommand(s, Command::moveDown, true, offered, r.callbacks()));
    // Two steps down from the search field: the first reaches index 0, the second index 1,
    // Discord.
    QCOMPARE(s.focus, std::optional<Target>(Target::candidate(offered.at(1).bundleID)));
    // Left in place so that the check below shows that adding clears the query.
    s.query = "something";
    QVERIFY(handleCommand(s, Command::submitFocusedItem, true, offered, r.callbacks()));
    QCOMPARE(r.added, QStringList{offered.at(1).bundleID});
    QVERIFY(!s.isPicking);
    QVERIFY(s.query.isEmpty());
    QCOMPARE(s.deferredFocus, std::optional<Target>(Target::addApp()));

    // Escape: the picker goes back to the list, the list closes.
    s.startPicking();
    QVERIFY(handleCommand(s, Command::cancel, true, offered, r.callbacks()));
    QVERIFY(!s.isPicking);
    QCOMPARE(r.closes, 0);
    QVERIFY(handleCommand(s, Command::cancel, true, offered, r.callbacks()));
    QCOMPARE(r.closes, 1);

    // A candidate focused but gone from the list adds nothing.
    s.startPicking();
    s.focus = Target::candidate("steam.desktop");
    QVERIFY(!handleCommand(s, Command::toggleSelection, true, offered, r.callbacks()));
    // Still the one add made earlier in this test.
    QCOMPARE(r.added.size(), 1);
  }

  void returnInTheSearchField_data() {
    QTest::addColumn<bool>("keyboard");
    QTest::addColumn<QString>("query");
    // An empty id stands for no add, and the checks on use, adds and the picker all derive from
    // it.
    QTest::addColumn<QString>("added");
    QTest::newRow("adds the first match") << true << QString("kat") << QString("org.kde.kate.desktop");
    // A blank query offers all four apps, yet Return must not add Calculator, the first of them.
    QTest::newRow("empty query") << true << QString(" ") << QString();
    QTest::newRow("no match") << true << QString("zzz") << QString();
    // The same query as in the first row, so only the keyboard flag makes the difference.
    QTest::newRow("keyboard navigation off") << false << QString("kat") << QString();
  }
  void returnInTheSearchField() {
    QFETCH(bool, keyboard);
    QFETCH(QString, query);
    QFETCH(QString, added);
    State s;
    s.startPicking();
    s.query = query;
    Recorder r;
    const bool used = addFirstMatch(s, keyboard, candidates(catalogue(), addable, s.query), r.callbacks());
    QCOMPARE(used, !added.isEmpty());
    QCOMPARE(r.added, added.isEmpty() ? QStringList{} : QStringList{added});
    // The picker closes only when an app was added; otherwise it stays open.
    QCOMPARE(s.isPicking, added.isEmpty());
  }

  void keyboardActivationInThePicker() {
    State s;
    s.isPicking = true;
    keyboardNavigationActivated(s);
    QCOMPARE(s.focus, std::optional<Target>(Target::search()));
    s.focus = Target::back();
    keyboardNavigationActivated(s);
    // Activating again keeps a focus that is already set; only the unset one went to the search
    // field.
    QCOMPARE(s.focus, std::optional<Target>(Target::back()));
  }
};

// Runs on a core application without a GUI, which is enough for rules over plain state.
QTEST_GUILESS_MAIN(TestSessionAppsPopoverRules)
#include "tst_sessionappspopoverrules.moc"
