// The Mac words of the program's texts and what a Linux user reads instead:
// every sentence the program writes with them, as it reads here.
#include "platform/PlatformWording.h"

#include <QTest>

// The rows compare whole sentences, so a term replaced wrongly anywhere in a text fails its row. A
// separate test walks the replacement table itself, to catch terms that no sentence here uses.
class TestPlatformWording : public QObject {
  Q_OBJECT

 private slots:
  // QTest calls this first and then runs the test of the same name once per row; a failure is
  // reported with the row's name.
  void adaptsEverySentenceThatNamesTheMac_data() {
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("shown");
    // More than single words change here: the advice to check Accessibility disappears and
    // "yourself" is added, so swapping "macOS" alone would not give this text.
    QTest::newRow("refused switch") << QStringLiteral(
        "macOS didn't let Kelvo switch apps. Check that Accessibility is on for Kelvo in System Settings, or switch to "
        "an allowed app.")
                                    << QStringLiteral(
        "The window manager didn't let Kelvo switch apps. Switch to an allowed app yourself.");
    // No Linux desktop has an Accessibility setting: the sentence says what refused instead.
    QTest::newRow("lost Accessibility")
        << QStringLiteral("Kelvo lost Accessibility permission. Turn it on for Kelvo in System Settings, then resume.")
        << QStringLiteral("The window manager stopped letting Kelvo hide and switch apps. Resume once it allows it again.");
    QTest::newRow("tour's browsers")
        << QStringLiteral("During focus, Kelvo hides the apps you pick and blocks these sites in Safari and Chrome.")
        << QStringLiteral("During focus, Kelvo hides the apps you pick and blocks these sites in Chrome and Chromium.");
    // This row and the next both contain "menu bar" but need different results. Putting the next
    // row's "the tray menu" in here would give "lives in the the tray menu", so the words around
    // the term decide.
    QTest::newRow("tray") << QStringLiteral("Kelvo lives in the menu bar") << QStringLiteral("Kelvo lives in the system tray");
    QTest::newRow("sound row") << QStringLiteral("Selected in menu bar.") << QStringLiteral("Selected in the tray menu.");
    // The three keys are replaced by position, Command by Ctrl, Control by Super and Option by
    // Alt, while Shift keeps its name.
    QTest::newRow("modifier keys")
        << QStringLiteral("Use Command, Control, or Option with the key. Shift only works together with them.")
        << QStringLiteral("Use Ctrl, Super, or Alt with the key. Shift only works together with them.");
    QTest::newRow("blocking off") << QStringLiteral("Website blocking is turned off on this Mac.")
                                  << QStringLiteral("Website blocking is turned off on this computer.");
    // The placeholders %1 and %2 must come through unchanged, so that the adapted text can still
    // be filled in with arg() afterwards.
    QTest::newRow("sign-in not saved")
        << QStringLiteral("Kelvo could not save your sign-in on this Mac (error %1). Quit and reopen Kelvo, then sign in "
                          "again. If this keeps happening, contact %2.")
        << QStringLiteral("Kelvo could not save your sign-in on this computer (error %1). Quit and reopen Kelvo, then "
                          "sign in again. If this keeps happening, contact %2.");
    QTest::newRow("reconnected") << QStringLiteral("Kelvo had to reconnect on this Mac. Try again in a moment.")
                                 << QStringLiteral("Kelvo had to reconnect on this computer. Try again in a moment.");
    // Before "version", macOS becomes "system". The replacement used for the bare word, "your
    // desktop", would read "app and your desktop versions" here.
    QTest::newRow("analytics consent")
        << QStringLiteral("Share usage events, app and macOS versions, and a random installation identifier with "
                          "Mixpanel to help improve Kelvo.")
        << QStringLiteral("Share usage events, app and system versions, and a random installation identifier with "
                          "Mixpanel to help improve Kelvo.");
    QTest::newRow("diagnostics switch") << QStringLiteral("Include app and macOS version")
                                        << QStringLiteral("Include app and system version");
    QTest::newRow("shortcut refused") << QStringLiteral("Saved, but macOS did not activate it.")
                                      << QStringLiteral("Saved, but your desktop did not activate it.");
    // Browser access here is Kelvo's extension, added and connected, and turned on on the extensions page.
    QTest::newRow("browser denied") << QStringLiteral("Turn on Kelvo for Chrome in Privacy & Security \u203a Automation.")
                                    << QStringLiteral("Turn the Kelvo extension back on in Chrome, on its extensions page.");
    // Shares its opening with the row above but goes on with "to keep blocking websites", so the
    // mention of the extensions page is left out. The browser's name is carried over from the
    // written text in both.
    QTest::newRow("browser denied while blocking")
        << QStringLiteral("Turn on Kelvo for Brave in Privacy & Security \u203a Automation to keep blocking websites.")
        << QStringLiteral("Turn the Kelvo extension back on in Brave to keep blocking websites.");
    // "Allow Browser Automation for" opens this sentence, while the next row has "allow Browser
    // Automation" in the middle of one. The two get different wording, "Add and connect" here and
    // "let the Kelvo extension connect" there.
    QTest::newRow("start refused, undecided")
        << QStringLiteral("Allow Browser Automation for Chromium before starting this session.")
        << QStringLiteral("Add and connect the Kelvo extension in Chromium before starting this session.");
    QTest::newRow("start refused, not running")
        << QStringLiteral("Open Chromium, allow Browser Automation, then start the session again.")
        << QStringLiteral("Open Chromium, let the Kelvo extension connect, then start the session again.");
    QTest::newRow("ask for access") << QStringLiteral("Kelvo opens Vivaldi and asks macOS for Automation access.")
                                    << QStringLiteral("Kelvo opens Vivaldi and asks your desktop for Automation access.");
    // The article goes together with the name: "the macOS Automation dialog" becomes "your
    // desktop's Automation dialog", not "the your desktop".
    QTest::newRow("waiting for the dialog") << QStringLiteral("Waiting for the macOS Automation dialog for Vivaldi\u2026")
                                            << QStringLiteral("Waiting for your desktop's Automation dialog for Vivaldi\u2026");
    // At the start of a sentence the replacement is capitalised, "Your desktop", where the "ask
    // for access" row has "your desktop" in mid-sentence.
    QTest::newRow("not granted") << QStringLiteral("macOS did not grant access this time. Try again to ask once more.")
                                 << QStringLiteral("Your desktop did not grant access this time. Try again to ask once more.");
    // The whole path, "System Settings > Privacy & Security > Automation", shrinks to "your
    // desktop's settings"; replacing only its first part would leave panes in the text that the
    // Mac alone has.
    QTest::newRow("keeps refusing")
        << QStringLiteral("macOS keeps refusing. Open System Settings > Privacy & Security > Automation, then turn on "
                          "Vivaldi under Kelvo.")
        << QStringLiteral("Your desktop keeps refusing. Open your desktop's settings, then turn on Vivaldi under Kelvo.");
    // The capital follows the sentence, not the whole text: "System Settings" stands in the middle
    // of the string but after a full stop, so it becomes "Your desktop's settings".
    QTest::newRow("a place that opens a later sentence")
        << QStringLiteral("Kelvo can't switch apps. System Settings has the switch.")
        << QStringLiteral("Kelvo can't switch apps. Your desktop's settings has the switch.");
    // A text without any of the terms has to come back exactly as it was.
    QTest::newRow("nothing of the Mac") << QStringLiteral("Choose apps or websites to block first.")
                                        << QStringLiteral("Choose apps or websites to block first.");
    // Terms match whole words only. A plain substring replacement would find "this Mac" in "this
    // Macaw" and turn it into "this computeraw".
    QTest::newRow("a name that only contains the word") << QStringLiteral("Block this Macaw and macOSync.")
                                                        << QStringLiteral("Block this Macaw and macOSync.");
  }
  void adaptsEverySentenceThatNamesTheMac() {
    QFETCH(QString, written);
    QFETCH(QString, shown);
    QCOMPARE(PlatformWording::adapt(written), shown);
  }

  void noShownWordNamesTheMac() {
    // contains() is case-sensitive, so "Mac" does not find "macOS" and both are checked. The inner
    // loop goes through the whole table, the term itself and earlier ones included, so the check
    // holds whatever order the terms are applied in.
    for (const auto& term : PlatformWording::table()) {
      QVERIFY2(!term.here.contains(QLatin1String("Mac")) && !term.here.contains(QLatin1String("macOS")),
               qPrintable(term.here));
      // A term applied earlier must not leave a later one something to find.
      for (const auto& later : PlatformWording::table()) QVERIFY(!term.here.contains(later.mac));
    }
  }

  void orList_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("list");
    // No names give an empty string, not a stray "or".
    QTest::newRow("none") << QStringList{} << QString();
    QTest::newRow("one") << QStringList{"Chrome"} << QStringLiteral("Chrome");
    QTest::newRow("two") << QStringList{"Chrome", "Edge"} << QStringLiteral("Chrome or Edge");
    // The comma before "or" appears from three names on; two names are joined by "or" alone.
    QTest::newRow("three") << QStringList{"Chrome", "Edge", "Opera"} << QStringLiteral("Chrome, Edge, or Opera");
  }
  void orList() {
    QFETCH(QStringList, names);
    QFETCH(QString, list);
    QCOMPARE(PlatformWording::orList(names), list);
  }
};

// Runs without an application object, which these pure string functions do not need.
QTEST_APPLESS_MAIN(TestPlatformWording)
#include "tst_platformwording.moc"
