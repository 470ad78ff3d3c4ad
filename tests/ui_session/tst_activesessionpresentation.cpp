/*
 * Checks how a focus session's state becomes what its screen shows and says: the clock, the pause
 * button, notices and warnings, the scope counts and icons, and the order in which Tab moves the
 * focus. The functions under test get their input as arguments, so no session has to be built and
 * no test depends on another having run first. Most cases are rows set up by a _data slot and
 * fetched by column name in the slot it belongs to. The other tests check exact wording, sorting,
 * browser names and a run of key commands.
 */
#include "ui/session/ActiveSessionPresentation.h"

#include "platform/OwnIdentity.h"
#include "web/PermissionsManager.h"

#include <QTest>

using namespace ActiveSessionPresentation;
using Command = SessionKeyboardNavigation::Command;
using Notice = std::optional<FocusEnforcementNotice>;

// QtTest carries column values through QMetaType, so these optional types are declared to it. The
// macro has to stand outside any class or namespace and ahead of the first use as a column.
Q_DECLARE_METATYPE(Notice)
Q_DECLARE_METATYPE(std::optional<FocusTarget>)

class TestActiveSessionPresentation : public QObject {
  Q_OBJECT

 private slots:
  void clock_data() {
    // The type of each value must match its column exactly. A plain 1500 would be stored as an
    // int, hence the qint64 casts in the rows.
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<qint64>("remaining");
    QTest::addColumn<qint64>("shown");
    QTest::addColumn<QString>("text");
    // A limit shows the time remaining: 1495 s is 24 times 60 plus 55, so 24:55.
    QTest::newRow("limit counts down") << qint64(1500) << qint64(5) << qint64(1495) << qint64(1495) << "24:55";
    QTest::newRow("no limit counts up from zero") << qint64(0) << qint64(0) << qint64(0) << qint64(0) << "00:00";
    // Without a limit the elapsed time shows: 3723 is 3600 + 2 * 60 + 3. The hour appears only
    // when there is one, and without a leading zero.
    QTest::newRow("no limit past an hour") << qint64(0) << qint64(3723) << qint64(0) << qint64(3723) << "1:02:03";
    // The remaining 99 must be ignored here; the elapsed 65 s gives 01:05.
    QTest::newRow("negative total is no limit") << qint64(-5) << qint64(65) << qint64(99) << qint64(65) << "01:05";
    // The smallest limit, next to the zero that means none.
    QTest::newRow("one second limit counts down") << qint64(1) << qint64(0) << qint64(1) << qint64(1) << "00:01";
  }
  void clock() {
    QFETCH(qint64, total);
    QFETCH(qint64, elapsed);
    QFETCH(qint64, remaining);
    QFETCH(qint64, shown);
    QFETCH(QString, text);
    QCOMPARE(displayedSeconds(total, elapsed, remaining), shown);
    QCOMPARE(clockText(total, elapsed, remaining), text);
  }

  void pauseTitle() {
    QCOMPARE(pauseResumeTitle(State::active), QStringLiteral("Pause"));
    QCOMPARE(pauseResumeTitle(State::paused), QStringLiteral("Resume"));
    // Only a paused session offers Resume; idle falls back to Pause.
    QCOMPARE(pauseResumeTitle(State::idle), QStringLiteral("Pause"));
  }

  // Each kind of notice has its own outlet: a blocked app gives the line, a refused activation
  // gives the warning. Neither outlet may show the other's kind, and a pause silences both.
  void notices_data() {
    QTest::addColumn<State>("state");
    QTest::addColumn<Notice>("notice");
    QTest::addColumn<bool>("blockedLine");
    QTest::addColumn<bool>("accessibility");
    const Notice blocked = FocusEnforcementNotice::blocked("org.gnome.Chess.desktop", "Chess");
    const Notice refused = FocusEnforcementNotice::activationRefused();
    QTest::newRow("active, none") << State::active << Notice{} << false << false;
    QTest::newRow("active, blocked") << State::active << blocked << true << false;
    QTest::newRow("active, activation refused") << State::active << refused << false << true;
    QTest::newRow("paused, blocked") << State::paused << blocked << false << false;
    QTest::newRow("paused, activation refused") << State::paused << refused << false << false;
  }
  void notices() {
    QFETCH(State, state);
    QFETCH(Notice, notice);
    QFETCH(bool, blockedLine);
    QFETCH(bool, accessibility);
    const Notice line = visibleBlockedAppNotice(state, notice);
    QCOMPARE(line.has_value(), blockedLine);
    // A mismatch above has already left the test, so a line here means the row has a notice and
    // reading it is valid.
    if (line) QCOMPARE(*line, *notice);
    // Only whether there is a warning is compared; the next test pins its words.
    QCOMPARE(!accessibilityWarning(state, notice).isEmpty(), accessibility);
  }

  void accessibilityWarningUsesThisDesktopsWords() {
    const QString text = accessibilityWarning(State::active, FocusEnforcementNotice::activationRefused());
    QVERIFY(!text.contains("macOS"));
    QVERIFY(!text.contains("System Settings"));
    // No desktop setting grants this: the sentence names what refused, not a setting to turn on.
    QCOMPARE(text, QStringLiteral("The window manager didn't let Kelvo switch apps. Switch to an allowed app yourself."));
    // The tooltip's full text is left open; only this phrase must not occur in it.
    QVERIFY(!openSettingsTooltip().contains("Privacy & Security"));
  }

  // Warning and unavailable pass their message on, while monitoring, protected and inactive show
  // nothing. The one exception is an unavailable status whose browser id is in the refused set: it
  // stays silent.
  void websiteWarnings_data() {
    QTest::addColumn<WebsiteProtectionStatus>("status");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QString>("shown");
    const QString msg = "Website blocking isn't working in Firefox.";
    QTest::newRow("warning") << WebsiteProtectionStatus::warning("Firefox", msg) << QStringList{} << msg;
    // The status carries no browser id, so it can't match the refused set and the message stays,
    // even though Firefox's id is in that set.
    QTest::newRow("unavailable, no browser")
        << WebsiteProtectionStatus::unavailable("Firefox", msg) << QStringList{"firefox.desktop"} << msg;
    QTest::newRow("unavailable, browser not refused")
        << WebsiteProtectionStatus::unavailable("Firefox", msg, QString("firefox.desktop")) << QStringList{"x.desktop"}
        << msg;
    QTest::newRow("unavailable, browser already refused")
        << WebsiteProtectionStatus::unavailable("Firefox", msg, QString("firefox.desktop"))
        << QStringList{"firefox.desktop"} << QString();
    QTest::newRow("monitoring") << WebsiteProtectionStatus::monitoring("Firefox") << QStringList{} << QString();
    QTest::newRow("protected") << WebsiteProtectionStatus::protectedIn("Firefox") << QStringList{} << QString();
    QTest::newRow("inactive") << WebsiteProtectionStatus::inactive() << QStringList{} << QString();
  }
  void websiteWarnings() {
    QFETCH(WebsiteProtectionStatus, status);
    QFETCH(QStringList, refused);
    QFETCH(QString, shown);
    QCOMPARE(websiteWarning(status, QSet<QString>(refused.cbegin(), refused.cend())), shown);
  }

  void refusedBrowsersSortedAndNamed() {
    // A QSet has no dependable order, so the function must sort for the list to stay the same from
    // run to run.
    const QSet<QString> ids{"org.mozilla.firefox.desktop", "chromium.desktop", "Zeta.desktop", "brave.desktop"};
    // The naming function is passed in, so the result doesn't depend on which browsers are
    // installed. Capitals make it plain that each name came from this function and belongs to its
    // own id.
    const auto browsers = automationRefusedBrowsers(ids, [](const QString& id) { return id.toUpper(); });
    QStringList order;
    for (const auto& b : browsers) {
      order << b.bundleID;
      QCOMPARE(b.name, b.bundleID.toUpper());
    }
    // Plain string order: capitals before small letters.
    QCOMPARE(order, (QStringList{"Zeta.desktop", "brave.desktop", "chromium.desktop", "org.mozilla.firefox.desktop"}));
    QVERIFY(automationRefusedBrowsers({}).isEmpty());
  }

  void refusedBrowserNamedByTableElseByItsId() {
    const auto& table = PermissionsManager::supportedAutomationBrowsers();
    // first() on an empty list is not allowed, so this has to come before the next line.
    QVERIFY(!table.isEmpty());
    // The expected name is read from the table itself, so editing an entry there doesn't break
    // this test.
    QCOMPARE(refusedBrowserName(table.first().bundleID), table.first().displayName);
    // Not in the table, not running, not installed: the id itself.
    QCOMPARE(refusedBrowserName("com.example.unknown-browser"), QStringLiteral("com.example.unknown-browser"));
  }

  void noticeTexts() {
    QCOMPARE(blockedAppText("Chess"), QStringLiteral("Chess is blocked"));
    // The extension's switch is inside the hidden browser: the way to it is a pause.
    QCOMPARE(automationRefusedText("Firefox"),
             QString::fromUtf8("Firefox is blocked \u00b7 pause to turn the Kelvo extension back on"));
    // Here the session is already paused, so the text ends with resuming instead of asking for a
    // pause.
    QCOMPARE(pausedToFixText("Firefox"), QString::fromUtf8("Firefox \u00b7 turn the Kelvo extension back on, then resume"));
  }

  void scopeSegmentCount_data() {
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("nothing reads None") << qsizetype(0) << "None" << "Blocked websites, none";
    // A count below zero is treated like zero instead of being printed as "-1". The spoken form
    // puts the title first and writes "none" in small letters.
    QTest::newRow("below zero reads None") << qsizetype(-1) << "None" << "Blocked websites, none";
    QTest::newRow("one") << qsizetype(1) << "1" << "Blocked websites, 1";
    QTest::newRow("many") << qsizetype(12) << "12" << "Blocked websites, 12";
  }
  void scopeSegmentCount() {
    QFETCH(qsizetype, count);
    QFETCH(QString, text);
    QFETCH(QString, spoken);
    QCOMPARE(scopeCountText(count), text);
    QCOMPARE(scopeAccessibleName(websitesScopeTitle(), count), spoken);
  }

  void scopeIconsAreTheFirstThree_data() {
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("icons");
    QTest::newRow("none") << QStringList{} << QStringList{};
    QTest::newRow("two") << QStringList{"a", "b"} << QStringList{"a", "b"};
    // The first three are taken as given, not sorted: e, a, d rather than a, b, c. Shorter lists
    // come back whole.
    QTest::newRow("five keep their order") << QStringList{"e", "a", "d", "b", "c"} << QStringList{"e", "a", "d"};
  }
  void scopeIconsAreTheFirstThree() {
    QFETCH(QStringList, items);
    QFETCH(QStringList, icons);
    QCOMPARE(scopeIconItems(items), icons);
  }

  // Tab goes from pause to end, apps and websites and then back to pause; going backward reverses
  // this.
  void tabRing_data() {
    QTest::addColumn<std::optional<FocusTarget>>("from");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<FocusTarget>("to");
    using T = FocusTarget;
    // With nothing focused, forward enters at the first stop and backward at the last.
    QTest::newRow("nothing, forward") << std::optional<T>{} << true << T::activePauseResume;
    QTest::newRow("nothing, backward") << std::optional<T>{} << false << T::activeWebsiteScope;
    QTest::newRow("pause to end") << std::optional(T::activePauseResume) << true << T::activeEndSession;
    QTest::newRow("end to apps") << std::optional(T::activeEndSession) << true << T::activeAppScope;
    QTest::newRow("apps to websites") << std::optional(T::activeAppScope) << true << T::activeWebsiteScope;
    QTest::newRow("websites wraps to pause") << std::optional(T::activeWebsiteScope) << true << T::activePauseResume;
    QTest::newRow("pause back wraps to websites") << std::optional(T::activePauseResume) << false << T::activeWebsiteScope;
    QTest::newRow("apps back to end") << std::optional(T::activeAppScope) << false << T::activeEndSession;
  }
  void tabRing() {
    QFETCH(std::optional<FocusTarget>, from);
    QFETCH(bool, forward);
    QFETCH(FocusTarget, to);
    QCOMPARE(nextFocusTarget(from, forward), to);
  }

  void fourTabsComeBackAndOtherKeysGoOn() {
    std::optional<FocusTarget> focus;
    // The focus is passed by reference and moved in place; the result tells whether the command
    // was used. This first step enters the ring from no focus.
    QVERIFY(handleCommand(Command::focusNext, focus));
    const auto start = focus;
    // The ring has four stops, so four more steps end where they began. A stop added to the ring
    // changes this number.
    for (int i = 0; i < 4; ++i) QVERIFY(handleCommand(Command::focusNext, focus));
    QCOMPARE(focus, start);
    for (Command c : {Command::moveUp, Command::moveDown, Command::toggleSelection, Command::submitFocusedItem,
                      Command::apply, Command::cancel}) {
      // False leaves the key for another handler, so the focus must not have moved as well.
      QVERIFY(!handleCommand(c, focus));
      QCOMPARE(focus, start);
    }
  }

  // An app can be added unless its id is empty, already blocked or one of the program's own. The
  // program has two ids, the desktop entry and the reverse-DNS name, and each needs its own row.
  void programNeverOfferedForBlocking_data() {
    QTest::addColumn<QString>("bundleID");
    QTest::addColumn<bool>("addable");
    QTest::newRow("own desktop entry") << OwnIdentity::desktopEntryID() << false;
    QTest::newRow("own reverse-DNS name") << QString::fromLatin1(OwnIdentity::kAppID) << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("already blocked") << "org.gnome.Chess.desktop" << false;
    QTest::newRow("another app") << "org.gnome.Mines.desktop" << true;
  }
  void programNeverOfferedForBlocking() {
    QFETCH(QString, bundleID);
    QFETCH(bool, addable);
    // The blocked list is the same for every row and holds only Chess, which is what makes the
    // "already blocked" row false and the Mines row true.
    QCOMPARE(isAddableDuringSession(bundleID, {{"org.gnome.Chess.desktop", "Chess"}}), addable);
  }
};

// Runs with a core application only, so nothing tested here may need a window, a font or a screen.
QTEST_GUILESS_MAIN(TestActiveSessionPresentation)
#include "tst_activesessionpresentation.moc"
