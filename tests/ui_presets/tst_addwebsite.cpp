// The website dialog's rules: suggestions and their flags, collecting typed
// and suggested domains with the three refusals, the commit, the keyboard ring,
// arrow moves through the suggestions and the layered Escape.
#include "platform/fake/ManualClock.h"
#include "ui/main/SessionKeyboardNavigation.h"
#include "ui/presets/KelvoAddWebsiteModel.h"

#include <QSignalSpy>
#include <QTest>

using Command = SessionKeyboardNavigation::Command;

namespace {
// History domains rank first among equals; with beta.example already in the
// preset the visible list reads: alpha.example, beta.example (added), then the
// popular sites by title (BBC, CNN, Discord, Facebook, HN, …); a browser
// domain gamma.example joins the first three.
struct Fixture {
  // Members are built in declaration order, and the model takes the clock and callbacks that read
  // the fields below, so all of them stand before it. They are also destroyed after it.
  ManualClock clock;
  QSet<QString> history{"alpha.example", "beta.example"};
  QSet<QString> browser;
  QHash<QString, QString> labels;
  int profiles = 0;
  KelvoAddWebsiteModel model;

  // The sources capture this and are asked again later, so a test can change history, browser,
  // labels or profiles after construction and the model sees the new value.
  Fixture()
      : model(KelvoAddWebsiteModel::Sources{[this] { return history; }, [this] { return browser; },
                                            [this](const QString& d) -> std::optional<QString> {
                                              // A domain without a label gives nullopt rather than
                                              // an empty string, which keeps "no label" apart from
                                              // a label that is blank.
                                              if (!labels.contains(d)) return std::nullopt;
                                              return labels.value(d);
                                            },
                                            [this] { return profiles; }},
              clock) {
    model.setExistingDomains({"beta.example"});
    // Going active does not focus the field at once; the focus waits on the clock. runPending()
    // delivers it, so a test starts with "input" focused.
    model.setKeyboardNavigationIsActive(true);
    clock.runPending();
  }
  // Keeps the order of the visible list, so an index here is the same index the model uses for its
  // highlight.
  QStringList visibleDomains() const {
    QStringList out;
    for (const PopularDistractionWebsite& s : model.visibleSuggestions()) out << s.domain;
    return out;
  }
  // The result tells whether the model took the key. False means the key passes on to whatever has
  // the focus.
  bool send(Command command) { return model.handleKeyboardCommand(int(command)); }
};
}  // namespace

// Qt Test runs a private slot as a test, and one with a _data twin once per row. Each test builds
// its own Fixture, so no selection, draft or focus carries over.
class AddWebsiteTest : public QObject {
  Q_OBJECT

 private slots:
  void suggestionsShowEightWithTheirFlags() {
    Fixture f;
    f.browser = {"gamma.example"};
    f.labels = {{"gamma.example", "Chromium · Work"}};
    QCOMPARE(f.model.focusedTarget(), QStringLiteral("input"));
    QCOMPARE(f.visibleDomains().size(), 8);
    QCOMPARE(f.visibleDomains().mid(0, 4),
             (QStringList{"alpha.example", "beta.example", "gamma.example", "bbc.com"}));
    // Index 1 is beta.example, already in the preset: it stays visible with a flag but cannot be
    // picked, so eight rows give seven indices.
    QCOMPARE(f.model.selectableSuggestionIndices(), (QList<int>{0, 2, 3, 4, 5, 6, 7}));
    const QVariantList rows = f.model.visibleSuggestionRows();
    QVERIFY(rows[1].toMap().value("isAlreadyAdded").toBool());
    QCOMPARE(rows[2].toMap().value("sourceLabel").toString(), QStringLiteral("Chromium · Work"));
    QVERIFY(rows[3].toMap().value("sourceLabel").isNull());
    QVERIFY(!rows[0].toMap().value("showsDomain").toBool());  // title made from the bare domain
    QVERIFY(rows[3].toMap().value("showsDomain").toBool());   // "BBC" over bbc.com

    // The draft doubles as the search text. With "tw" the history domains drop out too, although
    // they rank first in the unfiltered list.
    f.model.setDraft("tw");
    QCOMPARE(f.visibleDomains(), (QStringList{"twitch.tv", "twitter.com"}));
  }

  void typedEntriesAreValidatedAndRefused_data() {
    QTest::addColumn<QStringList>("collectedFirst");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("message");
    // Trimming, dropping the scheme and the final slash, and lower-casing turn this entry into
    // news.example.org, the value the test then expects.
    QTest::newRow("normalised") << QStringList{} << "  Https://News.Example.ORG/ " << true << QString();
    QTest::newRow("invalid") << QStringList{} << "not a site" << false
                             << "Enter a valid website, such as example.com.";
    // The comparison comes after normalising, so BETA.example meets beta.example, and the message
    // shows the normalised form.
    QTest::newRow("already in the preset") << QStringList{} << "BETA.example" << false
                                           << "beta.example is already included.";
    QTest::newRow("already collected") << QStringList{"news.example.org"} << "news.example.org" << false
                                       << "news.example.org is already in this selection.";
    // Blank input is refused without a message, since there is nothing to correct.
    QTest::newRow("blank does nothing") << QStringList{} << "   " << false << QString();
  }
  void typedEntriesAreValidatedAndRefused() {
    QFETCH(QStringList, collectedFirst);
    QFETCH(QString, typed);
    QFETCH(bool, added);
    QFETCH(QString, message);
    Fixture f;
    // Goes through the draft as the typed entry does, so the duplicate row meets a domain
    // collected in the same way.
    for (const QString& d : collectedFirst) {
      f.model.setDraft(d);
      QVERIFY(f.model.addCurrentWebsite());
    }
    // Moves the focus off the field first; otherwise the last check would pass even if the model
    // never brought it back.
    f.model.setFocusedTarget("historySource");
    f.model.setDraft(typed);
    QCOMPARE(f.model.addCurrentWebsite(), added);
    QCOMPARE(f.model.validationMessage(), message);
    if (added) {
      QCOMPARE(f.model.selectedDomains().last(), QStringLiteral("news.example.org"));
      QCOMPARE(f.model.draft(), QString());
    } else {
      // A refused entry stays in the field exactly as typed, spaces and capitals included, so the
      // user can correct it. An accepted one empties the field.
      QCOMPARE(f.model.draft(), typed);
      QCOMPARE(f.model.selectedDomains(), collectedFirst);
    }
    // The blank row is left out here: it neither adds nor explains, so nothing is expected of the
    // focus.
    if (!message.isEmpty() || added) QCOMPARE(f.model.focusedTarget(), QStringLiteral("input"));
  }

  // Toggling bbc.com, cnn.com, bbc.com, bbc.com leaves cnn.com then bbc.com: removal forgets the
  // old place and collecting again appends.
  void commitHandsOverInCollectionOrderAndStopsOnARefusal() {
    Fixture f;
    QSignalSpy added(&f.model, &KelvoAddWebsiteModel::added);
    f.model.toggleSelection("bbc.com");
    f.model.toggleSelection("cnn.com");
    f.model.toggleSelection("bbc.com");  // removed
    f.model.toggleSelection("bbc.com");  // collected again: last
    // The commit tries the draft first. This one duplicates a collected domain, so the whole
    // commit stops with a message and no signal, although two valid domains are waiting.
    f.model.setDraft("cnn.com");
    f.model.commitAdd();
    QCOMPARE(added.size(), 0);
    QCOMPARE(f.model.validationMessage(), QStringLiteral("cnn.com is already in this selection."));

    // Replacing the refused draft lets the same commit through. The draft is collected last, so it
    // ends the list that the signal carries.
    f.model.setDraft("news.example.org");
    f.model.commitAdd();
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.first().at(0).toStringList(), (QStringList{"cnn.com", "bbc.com", "news.example.org"}));
  }

  // A domain of the preset is answered with the same message as a typed one, and toggling it
  // neither collects nor removes anything.
  void alreadyBlockedSuggestionOnlyExplains() {
    Fixture f;
    f.model.toggleSelection("beta.example");
    QCOMPARE(f.model.validationMessage(), QStringLiteral("beta.example is already included."));
    QVERIFY(f.model.selectedDomains().isEmpty());
    QVERIFY(!f.model.addSuggestedWebsite("beta.example"));
    // A domain outside the visible suggestions is refused as well, however well formed it is.
    QVERIFY(!f.model.addSuggestedWebsite("not-shown.example"));
  }

  void removingTheLastChipDisablesAdd() {
    Fixture f;
    QVERIFY(!f.model.canAdd());
    f.model.toggleSelection("cnn.com");
    QVERIFY(f.model.canAdd());
    // Focuses the chip that is about to vanish. A target that no longer exists must not keep the
    // focus, so it falls back to the field.
    f.model.setFocusedTarget("removeSelection:cnn.com");
    f.model.removeSelection("cnn.com");
    QVERIFY(!f.model.canAdd());
    QCOMPARE(f.model.focusedTarget(), QStringLiteral("input"));
  }

  void historySourceTitle_data() {
    QTest::addColumn<int>("profiles");
    QTest::addColumn<QString>("title");
    // The escapes are an ellipsis and a middle dot; Qt Test turns narrow literals into QString as
    // UTF-8.
    QTest::newRow("none") << 0 << "Connect browser history\u2026";
    QTest::newRow("two") << 2 << "Browser history \u00B7 2 connected";
  }
  void historySourceTitle() {
    QFETCH(int, profiles);
    QFETCH(QString, title);
    Fixture f;
    // Set after the model is built: the title is made from the count at the time of asking.
    f.profiles = profiles;
    QCOMPARE(f.model.historySourceTitle(), title);
  }

  // Indices count visible rows, with -1 for no highlight: alpha.example is 0, the added
  // beta.example 1, gamma.example 2 and Hacker News 7. The command travels as an int because that
  // is what the model's handler takes.
  void arrowsWalkTheSelectableSuggestions_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("highlight");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("highlightAfter");
    QTest::newRow("down from the field") << "input" << -1 << int(Command::moveDown) << true << "suggestion:alpha.example" << 0;
    // Up from the field enters the list at its far end, the last of the eight rows.
    QTest::newRow("up from the field") << "input" << -1 << int(Command::moveUp) << true << "suggestion:news.ycombinator.com" << 7;
    QTest::newRow("down skips the added one") << "suggestion:alpha.example" << 0 << int(Command::moveDown) << true
                                              << "suggestion:gamma.example" << 2;
    // The walk does not wrap. The key still counts as handled, so it does not reach another
    // control.
    QTest::newRow("down on the last stays") << "suggestion:news.ycombinator.com" << 7 << int(Command::moveDown) << true
                                            << "suggestion:news.ycombinator.com" << 7;
    QTest::newRow("up on the first returns") << "suggestion:alpha.example" << 0 << int(Command::moveUp) << true
                                             << "input" << -1;
    // Row 2 was highlighted before the field took the focus back. The walk starts over at row 0
    // instead of going on from 2 to 3.
    QTest::newRow("from the field after leaving a highlight") << "input" << 2 << int(Command::moveDown) << true
                                                              << "suggestion:alpha.example" << 0;
    QTest::newRow("arrows elsewhere pass") << "cancel" << -1 << int(Command::moveDown) << false << "cancel" << -1;
  }
  void arrowsWalkTheSelectableSuggestions() {
    QFETCH(QString, from);
    QFETCH(int, highlight);
    QFETCH(int, command);
    QFETCH(bool, handled);
    QFETCH(QString, to);
    QFETCH(int, highlightAfter);
    Fixture f;
    // Adds the third leading row, so that skipping beta.example leads from 0 to 2 and the eighth
    // row is Hacker News.
    f.browser = {"gamma.example"};
    // A highlight with the focus in the field describes a past state, so it has to be produced by
    // visiting the suggestion and leaving it. The other rows can focus their start directly.
    if (highlight >= 0 && !from.startsWith("suggestion:")) {
      f.model.focusModalTarget("suggestion:" + f.visibleDomains()[highlight]);
      f.model.setFocusedTarget(from);  // the field takes focus back: the highlight goes
      QCOMPARE(f.model.highlightedSuggestionIndex(), -1);
    } else {
      f.model.focusModalTarget(from);
      // focusModalTarget() sets the highlight along with the focus; this confirms the start before
      // the key is sent.
      QCOMPARE(f.model.highlightedSuggestionIndex(), highlight);
    }
    QCOMPARE(f.send(Command(command)), handled);
    QCOMPARE(f.model.focusedTarget(), to);
    QCOMPARE(f.model.highlightedSuggestionIndex(), highlightAfter);
  }

  void spaceAndReturnOnASuggestion() {
    Fixture f;
    QVERIFY(!f.send(Command::toggleSelection));  // in the field: the space is typed
    f.send(Command::moveDown);
    // Space collects the highlighted alpha.example, then hands the focus back to the field and
    // clears the highlight, ready for more typing.
    QVERIFY(f.send(Command::toggleSelection));
    QCOMPARE(f.model.selectedDomains(), QStringList{"alpha.example"});
    QCOMPARE(f.model.focusedTarget(), QStringLiteral("input"));
    QCOMPARE(f.model.highlightedSuggestionIndex(), -1);

    // A collected suggestion stays in the walk, so Down reaches alpha.example again. Return then
    // gets the duplicate refusal, where toggleSelection() on a collected domain would remove it.
    f.send(Command::moveDown);
    QVERIFY(f.send(Command::submitFocusedItem));
    QCOMPARE(f.model.validationMessage(), QStringLiteral("alpha.example is already in this selection."));
    QCOMPARE(f.model.focusedTarget(), QStringLiteral("input"));
    QVERIFY(!f.send(Command::submitFocusedItem));  // Return in the field is the field's
  }

  // The ring runs field, history source, first suggestion, chips, Cancel, Add and back to the
  // field. Stops drop out when they do not apply: suggestions while the list is hidden, chips with
  // nothing collected, Add while it is disabled.
  void tabRing_data() {
    QTest::addColumn<bool>("collect");
    QTest::addColumn<bool>("hideList");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QString>("to");
    QTest::newRow("field to history") << false << false << "input" << true << "historySource";
    QTest::newRow("back from field, Add disabled") << false << false << "input" << false << "cancel";
    QTest::newRow("back from field, Add enabled") << true << false << "input" << false << "add";
    QTest::newRow("history to first suggestion") << false << false << "historySource" << true << "suggestion:alpha.example";
    QTest::newRow("list hidden: history to chip") << true << true << "historySource" << true << "removeSelection:cnn.com";
    QTest::newRow("list hidden: history to cancel") << false << true << "historySource" << true << "cancel";
    // With no focus, Tab enters at the start of the ring and Shift+Tab at its end.
    QTest::newRow("nothing focused forward") << false << false << "" << true << "input";
    QTest::newRow("nothing focused backward") << true << false << "" << false << "add";
    QTest::newRow("add wraps to field") << true << false << "add" << true << "input";
  }
  void tabRing() {
    QFETCH(bool, collect);
    QFETCH(bool, hideList);
    QFETCH(QString, from);
    QFETCH(bool, forward);
    QFETCH(QString, to);
    Fixture f;
    if (collect) f.model.toggleSelection("cnn.com");
    // One Escape hides the list; a second would cancel the dialog.
    if (hideList) f.model.handleEscape();
    f.model.setFocusedTarget(from);
    QVERIFY(f.send(forward ? Command::focusNext : Command::focusPrevious));
    QCOMPARE(f.model.focusedTarget(), to);
  }

  // A suggestion passed over on the way to Add, or left for the field, is
  // not added with what the user collected.
  void aSuggestionLeftIsNotAdded_data() {
    QTest::addColumn<QList<int>>("moves");  // 1 Tab, -1 Shift+Tab, 2 a click into the field
    QTest::addColumn<int>("press");          // the command that adds
    // From the field, two Tabs pass the history source and land on alpha.example; three Shift+Tabs
    // go back over the history source and the field to Add. A press of -1 means the focused button
    // is pressed instead of a command being sent.
    QTest::newRow("Tab to it, Shift+Tab to Add, Space") << QList<int>{1, 1, -1, -1, -1} << -1;
    QTest::newRow("Tab to it, the field clicked, Return") << QList<int>{1, 1, 2} << int(Command::submitFocusedItem);
    QTest::newRow("Tab to it, Shift+Tab to Add, Ctrl+Return") << QList<int>{1, 1, -1, -1, -1} << int(Command::apply);
  }
  void aSuggestionLeftIsNotAdded() {
    QFETCH(QList<int>, moves);
    QFETCH(int, press);
    Fixture f;
    QSignalSpy added(&f.model, &KelvoAddWebsiteModel::added);
    // Leaves one collected domain, an empty draft and the focus in the field, the start that the
    // moves count from.
    f.model.setDraft("example.net");
    f.model.submitField();
    QCOMPARE(f.model.selectedDomains(), QStringList{"example.net"});
    for (int move : moves) {
      if (move == 2) f.model.setFocusedTarget("input");
      else QVERIFY(f.send(move > 0 ? Command::focusNext : Command::focusPrevious));
      // Proves the highlight was really on while passing. Ctrl+Return collects a highlighted
      // suggestion, so without this check the test could pass with nothing ever at risk.
      if (f.model.focusedTarget().startsWith("suggestion:")) QVERIFY(f.model.highlightedSuggestionIndex() >= 0);
    }
    if (press < 0) {
      QCOMPARE(f.model.focusedTarget(), QStringLiteral("add"));
      QVERIFY(f.model.activateFocusedControl());
    } else if (press == int(Command::submitFocusedItem)) {
      // The model leaves Return in the field to the field itself, so the test calls what the field
      // would call.
      f.model.submitField();
    } else {
      QVERIFY(f.send(Command(press)));
    }
    // Space on Add and Ctrl+Return both commit, so they must hand over example.net alone. Return
    // in the field is judged by the selection below.
    if (press != int(Command::submitFocusedItem)) {
      QCOMPARE(added.size(), 1);
      QCOMPARE(added.first().at(0).toStringList(), QStringList{"example.net"});
    }
    QCOMPARE(f.model.selectedDomains(), QStringList{"example.net"});
  }

  void pressingTheFocusedButton() {
    Fixture f;
    QSignalSpy added(&f.model, &KelvoAddWebsiteModel::added);
    QSignalSpy dismissed(&f.model, &KelvoAddWebsiteModel::dismissRequested);
    f.model.toggleSelection("cnn.com");
    f.model.toggleSelection("bbc.com");
    f.model.setFocusedTarget("removeSelection:cnn.com");
    // Pressing a chip's remove button takes out that domain and leaves the others.
    QVERIFY(f.model.activateFocusedControl());
    QCOMPARE(f.model.selectedDomains(), QStringList{"bbc.com"});
    f.model.setFocusedTarget("input");
    QVERIFY(!f.model.activateFocusedControl());  // the field keeps its own keys
    f.model.setFocusedTarget("historySource");
    QVERIFY(f.model.activateFocusedControl());
    QVERIFY(f.model.showsBrowserHistorySheet());
    f.model.setFocusedTarget("add");
    QVERIFY(!f.model.activateFocusedControl());  // the sheet has the keyboard
    // The focus is still on Add when the sheet closes, so the same press that was refused a moment
    // ago now commits.
    f.model.setShowsBrowserHistorySheet(false);
    QVERIFY(f.model.activateFocusedControl());
    QCOMPARE(added.size(), 1);
    f.model.setFocusedTarget("cancel");
    QVERIFY(f.model.activateFocusedControl());
    QCOMPARE(dismissed.size(), 1);
  }

  // canAdd() looks at what is collected, so a mere highlight leaves it false. Ctrl+Return still
  // works: it collects the highlighted alpha.example first and then commits.
  void applyWithAHighlightCollectsAndConfirms() {
    Fixture f;
    QSignalSpy added(&f.model, &KelvoAddWebsiteModel::added);
    f.send(Command::moveDown);
    QVERIFY(!f.model.canAdd());
    QVERIFY(f.send(Command::apply));
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.first().at(0).toStringList(), QStringList{"alpha.example"});
  }

  void escapeInLayers() {
    Fixture f;
    QSignalSpy cancelled(&f.model, &KelvoAddWebsiteModel::cancelled);
    f.send(Command::moveDown);
    // The first Escape does two things at once: it leaves the suggestion for the field and hides
    // the list. The next one, with no list left to close, cancels.
    QVERIFY(f.send(Command::cancel));
    QCOMPARE(f.model.focusedTarget(), QStringLiteral("input"));
    QVERIFY(!f.model.showsSuggestions());
    QVERIFY(f.model.visibleSuggestions().isEmpty());
    QCOMPARE(cancelled.size(), 0);
    QVERIFY(f.send(Command::cancel));
    QCOMPARE(cancelled.size(), 1);

    f.model.setDraft("b");  // typing shows the list again
    QVERIFY(f.model.showsSuggestions());
    // The list is showing again, so Escape closes it first; the count of cancellations stays at 1.
    QVERIFY(f.send(Command::cancel));
    QVERIFY(!f.model.showsSuggestions());
    QCOMPARE(cancelled.size(), 1);
  }

  void connectionSheetTakesEveryKey() {
    Fixture f;
    QSignalSpy added(&f.model, &KelvoAddWebsiteModel::added);
    QSignalSpy cancelled(&f.model, &KelvoAddWebsiteModel::cancelled);
    f.model.toggleSelection("cnn.com");
    f.model.setShowsBrowserHistorySheet(true);
    // Refusing these keys lets them reach the sheet. The direct calls below bypass the commands,
    // and they too must neither cancel, collect nor commit while the sheet is up.
    for (Command c : {Command::cancel, Command::moveDown, Command::focusNext, Command::apply})
      QVERIFY(!f.send(c));
    f.model.handleEscape();
    f.model.setDraft("bbc.com");
    f.model.submitField();
    QCOMPARE(added.size(), 0);
    QCOMPARE(cancelled.size(), 0);
    QCOMPARE(f.model.selectedDomains(), QStringList{"cnn.com"});

    f.model.setKeyboardNavigationIsActive(false);  // the layer going off closes the sheet
    QVERIFY(!f.model.showsBrowserHistorySheet());
    // Clears the focus so that the next lines can tell the two moments apart: still empty right
    // after activation, on the field once the clock has run.
    f.model.setFocusedTarget("");
    f.model.setKeyboardNavigationIsActive(true);
    QCOMPARE(f.model.focusedTarget(), QString());
    f.clock.runPending();
    QCOMPARE(f.model.focusedTarget(), QStringLiteral("input"));
  }
};

QTEST_MAIN(AddWebsiteTest)
#include "tst_addwebsite.moc"
