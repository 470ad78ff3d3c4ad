// The running session's websites pop-over: the entry and its two buttons,
// every answer of the engine and the line it leaves, the suggestions (six at
// most, blocked ones shown but never picked) and every key it answers.
#include "platform/fake/ManualClock.h"
#include "ui/main/SessionKeyboardNavigation.h"
#include "ui/session/BlockedWebsitesPopoverModel.h"

#include <QSignalSpy>
#include <QTest>

namespace {
using Model = BlockedWebsitesPopoverModel;
using AddResult = Model::AddResult;
using Kind = AddResult::Kind;
using C = SessionKeyboardNavigationCommand::Command;

// Seven sites the user visited; with an empty query they come first, by name.
const QStringList kVisited{"a1.test", "a2.test", "a3.test", "a4.test", "a5.test", "a6.test", "a7.test"};

// An open pop-over over a scripted engine that records what it was asked.
struct Fixture {
  // The clock has to stay above the model: members are initialised in order of declaration, and
  // the model is constructed from it.
  ManualClock clock;
  Model model{clock};
  QStringList added;
  QStringList removed;
  std::optional<AddResult> nextAdd;  // none: the engine accepts and lists the text as given
  // The answer the remove action gives; false plays an engine that refuses.
  bool removes = true;

  explicit Fixture(const QStringList& blocked = {}, bool keyboard = true) {
    // Both actions capture this, so a fixture has to stay where it was constructed; a copy would
    // still write to the first one's lists.
    model.setActions({[this](const QString& text) {
                        added << text;
                        // The text is recorded before the answer is chosen, so "added" counts
                        // refused attempts too. It means "asked to add", not "accepted".
                        if (nextAdd) return *nextAdd;
                        QStringList domains = model.blockedDomains();
                        domains << text;
                        domains.sort();
                        // The new list reaches the model the way an engine would send it, through
                        // setBlockedDomains(), before the result is returned. The model isn't
                        // expected to add the domain to its list by itself.
                        model.setBlockedDomains(domains);
                        return AddResult{Kind::added, text};
                      },
                      [this](const QString& domain) {
                        // Only records the request. The blocked list stays as it was, so a test
                        // that needs the row gone has to call setBlockedDomains() itself.
                        removed << domain;
                        return removes;
                      }});
    Model::Sources sources;
    // History is the only source with sites in it, which keeps the order of the suggestions
    // predictable for the index checks below.
    sources.historyDomains = [] { return QSet<QString>(kVisited.begin(), kVisited.end()); };
    sources.browserDomains = [] { return QSet<QString>(); };
    model.setSources(sources);
    model.setBlockedDomains(blocked);
    // Set before the pop-over opens, because opening looks at it to decide whether the field gets
    // focus at all.
    model.setKeyboardNavigationIsActive(keyboard);
    model.setPresented(true);
    // Focus is set one turn after opening. Running the pending work here lets every test begin
    // with that move already done.
    clock.runPending();
  }

  // True means that the pop-over used the key; false lets it go on to whoever handles it next.
  bool key(C command) { return model.handleHistoryKeyboardCommand(int(command)); }
  QStringList visibleDomains() const {
    QStringList domains;
    for (const auto& site : model.visibleSuggestions()) domains << site.domain;
    return domains;
  }
};
}  // namespace

class TestBlockedWebsitesPopover : public QObject {
  Q_OBJECT

 private slots:
  // ---------------------------------------------------------------- opening and the entry

  void opensInTheEntryWithAnEmptyField() {
    Fixture f({"news.test"});
    QVERIFY(f.model.isPresented());
    QVERIFY(f.model.isEntering());
    QCOMPARE(f.model.draft(), QString());
    QVERIFY(!f.model.canCommit());
    QCOMPARE(f.model.finishTitle(), QStringLiteral("Done"));
    QCOMPARE(f.model.focusedTarget(), Model::kField);
    QCOMPARE(f.model.placeholder(), QStringLiteral("example.com"));

    // "Done" closes without adding anything.
    f.model.addAndClose();
    QVERIFY(!f.model.isPresented());
    QVERIFY(f.added.isEmpty());

    // Opening again starts afresh.
    f.model.setDraft("half typed");
    f.model.setPresented(true);
    // The text was set while the pop-over was closed. Opening is what clears it, so a leftover
    // draft can't be added by accident next time.
    QCOMPARE(f.model.draft(), QString());
  }

  void withoutTheKeyboardOpeningSetsNoFocus() {
    Fixture f({}, false);
    QCOMPARE(f.model.focusedTarget(), QString());
    // The keyboard comes back with nothing focused: the entry field takes it, a turn later.
    f.model.setKeyboardNavigationIsActive(true);
    // Nothing moves until the clock runs its pending work, so a test that checks focus straight
    // after the switch still sees the old value.
    QCOMPARE(f.model.focusedTarget(), QString());
    f.clock.runPending();
    QCOMPARE(f.model.focusedTarget(), Model::kField);
  }

  void keyboardBackOutsideTheEntryFocusesAddWebsite() {
    Fixture f;
    f.key(C::cancel);  // hides the list
    f.key(C::cancel);  // leaves the entry
    f.clock.runPending();
    QCOMPARE(f.model.focusedTarget(), Model::kAddWebsite);
    f.model.setKeyboardNavigationIsActive(false);
    // Focus has to be cleared by hand: losing the keyboard leaves the focused target alone, as the
    // second half of this test relies on.
    f.model.setFocusedTarget(QString());
    f.model.setKeyboardNavigationIsActive(true);
    f.clock.runPending();
    QCOMPARE(f.model.focusedTarget(), Model::kAddWebsite);
    // A control that still holds focus keeps it.
    f.model.setFocusedTarget(Model::kHistorySource);
    f.model.setKeyboardNavigationIsActive(false);
    f.model.setKeyboardNavigationIsActive(true);
    f.clock.runPending();
    QCOMPARE(f.model.focusedTarget(), Model::kHistorySource);
  }

  void canCommit_data() {
    QTest::addColumn<QString>("draft");
    QTest::addColumn<bool>("highlight");
    QTest::addColumn<bool>("canCommit");
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("blanks and newlines") << "  \n\t" << false << false;
    QTest::newRow("text") << "x.com" << false << true;
    // A highlighted suggestion is enough to commit, even with nothing typed.
    QTest::newRow("highlight, empty field") << "" << true << true;
  }
  void canCommit() {
    QFETCH(QString, draft);
    QFETCH(bool, highlight);
    QFETCH(bool, canCommit);
    Fixture f;
    f.model.setDraft(draft);
    if (highlight) f.model.focusSuggestion(0);
    QCOMPARE(f.model.canCommit(), canCommit);
    QCOMPARE(f.model.finishTitle(), canCommit ? QStringLiteral("Add & close") : QStringLiteral("Done"));
    // The add button is a Tab stop only while there is something to commit, so the ring changes
    // its length with the draft and the highlight.
    QCOMPARE(f.model.focusStops().contains(Model::kAdd), canCommit);
  }

  // ---------------------------------------------------------------- the engine's answers

  void addResults_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    // The meaning of value depends on the kind. For added and alreadyBlocked it is a domain, and
    // the model writes any sentence around it; for invalid and blockingUnavailable it is the
    // finished message and is shown word for word.
    QTest::newRow("added") << " reddit.com \n" << int(Kind::added) << "reddit.com" << "";
    QTest::newRow("already blocked, named as normalised") << "WWW.YouTube.com/watch" << int(Kind::alreadyBlocked)
                                                          << "youtube.com" << "youtube.com is already blocked.";
    QTest::newRow("invalid") << "not a site" << int(Kind::invalid) << "Enter a valid website, such as example.com."
                             << "Enter a valid website, such as example.com.";
    QTest::newRow("blocking unavailable") << "x.com" << int(Kind::blockingUnavailable)
                                          << "Install Chrome to block websites." << "Install Chrome to block websites.";
    // The value comes from the engine's own function while the expected message is written out, so
    // this row also pins the wording of that function.
    QTest::newRow("blocking switched off")
        << "x.com" << int(Kind::blockingUnavailable)
        << FocusSessionManager::websiteBlockingOffMessage("x.com")
        << "Website blocking is turned off, so x.com can't be blocked in this session.";
  }
  void addResults() {
    QFETCH(QString, typed);
    QFETCH(int, kind);
    QFETCH(QString, value);
    QFETCH(QString, message);
    Fixture f;
    f.nextAdd = AddResult{Kind(kind), value};
    f.model.setDraft(typed);
    // Focus starts on the button, so finding it in the field afterwards shows that the submit
    // moved it there, whether the engine accepted or refused.
    f.model.setFocusedTarget(Model::kAdd);
    f.model.submitCurrentWebsite();
    QCOMPARE(f.added, QStringList{typed.trimmed()});
    QCOMPARE(f.model.message(), message);
    QCOMPARE(f.model.focusedTarget(), Model::kField);
    QVERIFY(f.model.isPresented());
    // Accepted: the field empties and stays open for the next one; refused: the text stays.
    QCOMPARE(f.model.draft(), Kind(kind) == Kind::added ? QString() : typed);
    // Typing one more character clears the message.
    f.model.setDraft(f.model.draft() + "x");
    QCOMPARE(f.model.message(), QString());
  }

  void noRunningSessionCloses() {
    Fixture f;
    f.nextAdd = AddResult{Kind::noRunningSession, {}};
    f.model.setDraft("x.com");
    // With no domain passed, the draft is what gets committed. The result is false because nothing
    // was added.
    QVERIFY(!f.model.commitDomain(std::nullopt));
    QVERIFY(!f.model.isPresented());
    // No message is left behind: the pop-over has closed, and a stale line would otherwise greet
    // the next opening.
    QCOMPARE(f.model.message(), QString());
  }

  void addAndClose_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("staysOpen");
    QTest::newRow("accepted closes") << int(Kind::added) << false;
    QTest::newRow("refused stays open") << int(Kind::invalid) << true;
  }
  void addAndClose() {
    QFETCH(int, kind);
    QFETCH(bool, staysOpen);
    Fixture f;
    f.nextAdd = AddResult{Kind(kind), "x.com"};
    f.model.setDraft("x.com");
    f.model.addAndClose();
    QCOMPARE(f.added, QStringList{"x.com"});
    QCOMPARE(f.model.isPresented(), staysOpen);
  }

  void blankEntryNeverReachesTheEngine() {
    Fixture f;
    f.model.setDraft("   ");
    // The draft is trimmed before it is judged, so blanks count as nothing to add. That is no
    // error either, hence the empty message.
    QVERIFY(!f.model.commitDomain(std::nullopt));
    f.model.submitCurrentWebsite();
    QVERIFY(f.added.isEmpty());
    QCOMPARE(f.model.message(), QString());
  }

  void highlightedSuggestionWinsOverTheText() {
    Fixture f;
    f.model.setDraft("a");
    f.model.focusSuggestion(1);
    f.model.submitCurrentWebsite();
    // The engine gets a2.test, the suggestion at index 1, and not the typed "a".
    QCOMPARE(f.added, QStringList{"a2.test"});
    // The pick is dropped once it has been added; if it stayed, another submit would offer the
    // same site again.
    QCOMPARE(f.model.highlightedSuggestion(), std::nullopt);
    QVERIFY(f.model.showsSuggestions());
  }

  void removals_data() {
    QTest::addColumn<bool>("removes");
    QTest::addColumn<QString>("message");
    QTest::newRow("removed clears the line") << true << "";
    QTest::newRow("refused") << false << "Could not remove news.test from this session.";
  }
  void removals() {
    QFETCH(bool, removes);
    QFETCH(QString, message);
    Fixture f({"news.test"});
    // An earlier refusal puts a message on the line first. Without it the "removed clears the
    // line" row would pass even if a removal never touched the message.
    f.nextAdd = AddResult{Kind::invalid, "Earlier refusal."};
    f.model.setDraft("x");
    f.model.submitCurrentWebsite();
    f.removes = removes;
    f.model.removeDomain("news.test");
    QCOMPARE(f.removed, QStringList{"news.test"});
    QCOMPARE(f.model.message(), message);
    // The row stays until the engine lists the session anew.
    QCOMPARE(f.model.blockedDomains(), QStringList{"news.test"});
  }

  // A remove pressed from the keys: once the engine lists the session without
  // it, the keys are on the row that took its place, else the one above, else
  // on the entry (or its row), never on nothing.
  void theKeysStayInThePopoverAfterARemove_data() {
    QTest::addColumn<QStringList>("blocked");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<bool>("entering");
    QTest::addColumn<QString>("focus");
    // Removing index 0 leaves b.test at index 0, so the keys go there. For the last row, index 2
    // no longer exists in a list of two, and focus falls back to index 1, again b.test.
    QTest::newRow("first of three") << QStringList{"a.test", "b.test", "c.test"} << "a.test" << true
                                    << "removeBlocked:b.test";
    QTest::newRow("middle") << QStringList{"a.test", "b.test", "c.test"} << "b.test" << true << "removeBlocked:c.test";
    QTest::newRow("last") << QStringList{"a.test", "b.test", "c.test"} << "c.test" << true << "removeBlocked:b.test";
    QTest::newRow("only one, entering") << QStringList{"a.test"} << "a.test" << true << "field";
    QTest::newRow("only one, add row") << QStringList{"a.test"} << "a.test" << false << "addWebsite";
  }
  void theKeysStayInThePopoverAfterARemove() {
    QFETCH(QStringList, blocked);
    QFETCH(QString, removed);
    QFETCH(bool, entering);
    QFETCH(QString, focus);
    Fixture f(blocked);
    if (!entering) {
      f.key(C::cancel);
      f.key(C::cancel);
      // Leaving the entry queues a focus move to the add row. It is run now, before the test puts
      // focus on the remove button.
      f.clock.runPending();
    }
    f.model.setFocusedTarget(Model::removeBlockedTarget(removed));
    QVERIFY(f.model.activateFocusedControl());
    QCOMPARE(f.removed, QStringList{removed});
    QStringList left = blocked;
    left.removeAll(removed);
    // Focus moves at this call and not at the key press: until the engine lists the session anew,
    // the removed row is still there and may yet be refused.
    f.model.setBlockedDomains(left);
    QCOMPARE(f.model.focusedTarget(), focus);
    // Escape there still answers.
    QVERIFY(f.key(C::cancel));
  }

  void emptyListText() {
    Fixture f;
    QCOMPARE(f.model.emptyText(), QStringLiteral("No websites are blocked in this session yet."));
  }

  // ---------------------------------------------------------------- suggestions

  void sixSuggestionsWithBlockedOnesDisabled() {
    Fixture f({"a3.test"});
    // At least one suggestion lies beyond the six shown, so the next check really tests the cut.
    QCOMPARE(f.model.suggestions().size() > 6, true);
    QCOMPARE(f.visibleDomains(), (QStringList{"a1.test", "a2.test", "a3.test", "a4.test", "a5.test", "a6.test"}));
    // Index 2, a3.test, is left out, but the others keep their positions in the visible list. The
    // indices are not renumbered, so they can be passed straight to focusSuggestion().
    QCOMPARE(f.model.selectableSuggestionIndices(), (QList<int>{0, 1, 3, 4, 5}));
    const QVariantList rows = f.model.visibleSuggestionRows();
    QCOMPARE(rows.size(), 6);
    for (int i = 0; i < rows.size(); ++i)
      QCOMPARE(rows[i].toMap().value("isAlreadyAdded").toBool(), i == 2);

    // A blocked entry that does not normalise blocks nothing here.
    f.model.setBlockedDomains({"a3.test", "not a domain"});
    QCOMPARE(f.model.selectableSuggestionIndices(), (QList<int>{0, 1, 3, 4, 5}));
    // Matched on the normalised form.
    f.model.setBlockedDomains({"WWW.A1.test"});
    QCOMPARE(f.model.selectableSuggestionIndices(), (QList<int>{1, 2, 3, 4, 5}));
  }

  void suggestionsFollowTheText() {
    Fixture f;
    f.model.setDraft("a7");
    // a7.test is the seventh site and isn't among the six shown for an empty field. Finding it
    // means that the text filters all the suggestions before the list is cut.
    QCOMPARE(f.visibleDomains(), QStringList{"a7.test"});
    f.key(C::cancel);
    QVERIFY(f.visibleDomains().isEmpty());
    f.model.setDraft("a");
    // Typing brings back a list that Escape had hidden. All seven visited sites match "a", and six
    // of them fit.
    QCOMPARE(f.visibleDomains().size(), 6);
  }

  // ---------------------------------------------------------------- keys

  // Up and Down walk the selectable suggestions; a1..a6 are visible, a3 is blocked.
  void arrows_data() {
    QTest::addColumn<QString>("focus");  // "field" or a domain
    QTest::addColumn<int>("highlight");  // -1 for none
    QTest::addColumn<bool>("down");
    QTest::addColumn<QString>("expectedFocus");
    QTest::addColumn<int>("expectedHighlight");
    // With a3.test blocked, the selectable indices are 0, 1, 3, 4 and 5. From the field without a
    // highlight, Down enters at the first of them and Up at the last.
    QTest::newRow("field, down: first") << "field" << -1 << true << "a1.test" << 0;
    QTest::newRow("field, up: last") << "field" << -1 << false << "a6.test" << 5;
    QTest::newRow("down skips the blocked one") << "a2.test" << 1 << true << "a4.test" << 3;
    QTest::newRow("up skips the blocked one") << "a4.test" << 3 << false << "a2.test" << 1;
    // The lower end doesn't wrap: Down stays on index 5. The upper end leads out of the list, so
    // Up on index 0 returns to the field and drops the highlight.
    QTest::newRow("down on the last stays") << "a6.test" << 5 << true << "a6.test" << 5;
    QTest::newRow("up on the first: the field") << "a1.test" << 0 << false << "field" << -1;
    // In the field, a highlight is where the walk goes on from. Down from index 1 finds index 2
    // blocked and lands on 3.
    QTest::newRow("field with a highlight, down") << "field" << 1 << true << "a4.test" << 3;
    QTest::newRow("field with a highlight, up") << "field" << 3 << false << "a2.test" << 1;
    QTest::newRow("field with the last highlighted, down") << "field" << 5 << true << "a6.test" << 5;
    // Index 2 isn't selectable, so it can't serve as a starting point, and the keys behave as if
    // nothing were highlighted: Down takes index 0, Up takes index 5.
    QTest::newRow("field, blocked one highlighted: down") << "field" << 2 << true << "a1.test" << 0;
    QTest::newRow("field, blocked one highlighted: up") << "field" << 2 << false << "a6.test" << 5;
  }
  void arrows() {
    QFETCH(QString, focus);
    QFETCH(int, highlight);
    QFETCH(bool, down);
    QFETCH(QString, expectedFocus);
    QFETCH(int, expectedHighlight);
    Fixture f({"a3.test"});
    // The highlight is set before the focus, since focusing a suggestion may move the focus as
    // well; the next line then puts it where the row wants it.
    if (highlight >= 0) f.model.focusSuggestion(highlight);
    f.model.setFocusedTarget(focus == "field" ? Model::kField : Model::suggestionTarget(focus));
    QVERIFY(f.key(down ? C::moveDown : C::moveUp));
    QCOMPARE(f.model.focusedTarget(),
             expectedFocus == "field" ? Model::kField : Model::suggestionTarget(expectedFocus));
    QCOMPARE(f.model.highlightedSuggestionIndex(), expectedHighlight);
    // Leaving the field for a suggestion: something can be committed now.
    if (expectedHighlight >= 0) QCOMPARE(f.model.finishTitle(), QStringLiteral("Add & close"));
  }

  void arrowsGoOnWhenThereIsNothingToWalk_data() {
    QTest::addColumn<QString>("situation");
    QTest::newRow("list hidden") << "hidden";
    QTest::newRow("outside the entry") << "addRow";
    QTest::newRow("every suggestion blocked") << "allBlocked";
    QTest::newRow("focus on a button") << "button";
    QTest::newRow("history sheet open") << "sheet";
  }
  void arrowsGoOnWhenThereIsNothingToWalk() {
    QFETCH(QString, situation);
    Fixture f;
    if (situation == "hidden") f.key(C::cancel);
    if (situation == "addRow") {
      f.key(C::cancel);
      f.key(C::cancel);
    }
    if (situation == "allBlocked") {
      // The text narrows the list to a7.test alone, which is then blocked. The list is still
      // showing, but nothing in it can be walked to.
      f.model.setDraft("a7");
      f.model.setBlockedDomains({"a7.test"});
    }
    if (situation == "button") f.model.setFocusedTarget(Model::kFinish);
    if (situation == "sheet") f.model.setShowsBrowserHistorySheet(true);
    // False, not a silent true: an arrow the pop-over has no use for has to remain available to
    // others.
    QVERIFY(!f.key(C::moveDown));
    QVERIFY(!f.key(C::moveUp));
  }

  void tabStops_data() {
    QTest::addColumn<bool>("entering");
    QTest::addColumn<QString>("draft");
    QTest::addColumn<bool>("listShown");
    QTest::addColumn<QStringList>("stops");
    const QStringList removes{"removeBlocked:a3.test", "removeBlocked:z.test"};
    // Two suggestions are missing from the ring on purpose: a3.test is blocked, and a7.test isn't
    // among the six shown. There is no "add" stop because the field is empty.
    QTest::newRow("entry, nothing to commit")
        << true << "" << true
        << (QStringList{"field", "finish", "historySource", "suggestion:a1.test", "suggestion:a2.test",
                        "suggestion:a4.test", "suggestion:a5.test", "suggestion:a6.test"} + removes);
    // Text in the field puts "add" between the field and "finish".
    QTest::newRow("entry with text") << true << "a7" << true
                                     << (QStringList{"field", "add", "finish", "historySource", "suggestion:a7.test"} +
                                         removes);
    QTest::newRow("entry, list hidden") << true << "" << false
                                        << (QStringList{"field", "finish", "historySource"} + removes);
    // Outside the entry the field, its buttons and the suggestions all go, and the single add row
    // takes their place.
    QTest::newRow("add row") << false << "" << true << (QStringList{"addWebsite", "historySource"} + removes);
  }
  void tabStops() {
    QFETCH(bool, entering);
    QFETCH(QString, draft);
    QFETCH(bool, listShown);
    QFETCH(QStringList, stops);
    Fixture f({"a3.test", "z.test"});
    f.model.setDraft(draft);
    // The first Escape hides the list, the second leaves the entry, so the add-row case needs
    // both.
    if (!listShown || !entering) f.key(C::cancel);
    if (!entering) f.key(C::cancel);
    f.clock.runPending();
    QCOMPARE(f.model.focusStops(), stops);

    // Forward from nothing to the last stop, one Tab each; one more comes round to the first.
    f.model.setFocusedTarget(QString());
    for (const QString& stop : stops) {
      // A suggestion reached by Tab becomes highlighted, which is enough to bring "add" into the
      // ring for as long as the highlight lasts. The walk must go on to the expected stop even
      // though the ring has changed under it.
      QVERIFY(f.key(C::focusNext));
      QCOMPARE(f.model.focusedTarget(), stop);
    }
    QVERIFY(f.key(C::focusNext));
    QCOMPARE(f.model.focusedTarget(), stops.first());
    // Tab left the suggestions behind, and their pick with them: the ring is as it was.
    QCOMPARE(f.model.focusStops(), stops);
    QCOMPARE(f.model.finishTitle(), draft.isEmpty() ? QStringLiteral("Done") : QStringLiteral("Add & close"));
    f.model.setFocusedTarget(stops.last());
    // And back to the first, over the same stops; Shift-Tab there comes round to the last.
    for (qsizetype i = stops.size() - 2; i >= 0; --i) {
      // Going back with an empty field, the step after "finish" has to be the field. If the
      // highlight outlived the suggestions, "add" would still be a stop between the two and this
      // check would fail.
      QVERIFY(f.key(C::focusPrevious));
      QCOMPARE(f.model.focusedTarget(), stops[i]);
    }
    QVERIFY(f.key(C::focusPrevious));
    QCOMPARE(f.model.focusedTarget(), stops.last());
    QCOMPARE(f.model.focusStops(), stops);
    // Shift-Tab with nothing focused lands on the last stop.
    f.model.setFocusedTarget(QString());
    QVERIFY(f.key(C::focusPrevious));
    QCOMPARE(f.model.focusedTarget(), stops.last());
  }

  void tabToASuggestionHighlightsIt() {
    Fixture f;
    f.model.focusPopoverTarget(Model::suggestionTarget("a2.test"));
    // a2.test is the second visible suggestion, index 1; the target names a domain and the model
    // looks up its position.
    QCOMPARE(f.model.highlightedSuggestionIndex(), 1);
    // Other stops leave the highlight where it was.
    f.model.focusPopoverTarget(Model::kHistorySource);
    QCOMPARE(f.model.highlightedSuggestionIndex(), 1);
    QCOMPARE(f.model.focusedTarget(), Model::kHistorySource);
    // A suggestion that is not shown takes nothing.
    f.model.focusPopoverTarget(Model::suggestionTarget("gone.test"));
    // Focus is cleared, not kept on the earlier control, when the named suggestion can't be found.
    QCOMPARE(f.model.focusedTarget(), QString());
  }

  void escapeLadderFromASuggestion() {
    Fixture f;
    // The spy is attached after the fixture has opened the pop-over, so that opening isn't
    // counted.
    QSignalSpy presented(&f.model, &Model::isPresentedChanged);
    QVERIFY(f.key(C::moveDown));
    QVERIFY(f.key(C::cancel));  // back to the field, the list hidden
    QCOMPARE(f.model.focusedTarget(), Model::kField);
    QCOMPARE(f.model.highlightedSuggestion(), std::nullopt);
    QVERIFY(!f.model.showsSuggestions());
    QVERIFY(f.model.isEntering());
    QVERIFY(f.key(C::cancel));  // out of the entry
    QVERIFY(!f.model.isEntering());
    // The field is gone and the add row gets focus only in the next turn, so for a moment nothing
    // is focused.
    QCOMPARE(f.model.focusedTarget(), QString());
    f.clock.runPending();
    QCOMPARE(f.model.focusedTarget(), Model::kAddWebsite);
    // The first two presses went one level back each and the pop-over never closed, not even
    // briefly. Only the third press closes it.
    QCOMPARE(presented.count(), 0);
    QVERIFY(f.key(C::cancel));  // closed
    QVERIFY(!f.model.isPresented());
  }

  void escapeLadderFromTheField() {
    Fixture f;
    f.model.setDraft("a");
    QVERIFY(f.key(C::cancel));
    QVERIFY(!f.model.showsSuggestions());
    QVERIFY(f.model.isEntering());
    // Hiding the list keeps what was typed; it is leaving the entry that throws the text away.
    QCOMPARE(f.model.draft(), QStringLiteral("a"));
    QVERIFY(f.key(C::cancel));
    QVERIFY(!f.model.isEntering());
    QCOMPARE(f.model.draft(), QString());
    // Back into the entry: the list shows again and the field takes focus a turn later.
    f.model.startEntering();
    QVERIFY(f.model.showsSuggestions());
    f.clock.runPending();
    QCOMPARE(f.model.focusedTarget(), Model::kField);
  }

  void spaceAndReturnCommitTheFocusedSuggestion_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("space, added") << int(C::toggleSelection) << true;
    QTest::newRow("space, refused") << int(C::toggleSelection) << false;
    QTest::newRow("return, added") << int(C::submitFocusedItem) << true;
    QTest::newRow("return, refused") << int(C::submitFocusedItem) << false;
  }
  void spaceAndReturnCommitTheFocusedSuggestion() {
    QFETCH(int, command);
    QFETCH(bool, accepted);
    Fixture f;
    if (!accepted) f.nextAdd = AddResult{Kind::blockingUnavailable, "Not now."};
    f.key(C::moveDown);
    // The first Down goes from the field to a1.test and the second to a2.test, index 1, as nothing
    // is blocked in this fixture.
    f.key(C::moveDown);
    QVERIFY(f.model.handleHistoryKeyboardCommand(command));
    QCOMPARE(f.added, QStringList{"a2.test"});
    QCOMPARE(f.model.focusedTarget(), Model::kField);
    QCOMPARE(f.model.message(), accepted ? QString() : QStringLiteral("Not now."));
    // After a refusal the highlight stays on index 1, so the same site can be tried again; after
    // an addition it is cleared. Focus returns to the field in both cases.
    QCOMPARE(f.model.highlightedSuggestion(), accepted ? std::nullopt : std::optional(1));
  }

  void spaceAndReturnElsewhereGoOn() {
    Fixture f;
    f.model.setFocusedTarget(Model::kFinish);
    // Space and Return are used up only on a suggestion. On a button they are passed on, and the
    // button is pressed through activateFocusedControl() below; handling them in both places would
    // press it twice.
    QVERIFY(!f.key(C::toggleSelection));
    QVERIFY(!f.key(C::submitFocusedItem));
    QVERIFY(f.added.isEmpty());
    // The focused button presses itself instead.
    QVERIFY(f.model.activateFocusedControl());
    QVERIFY(!f.model.isPresented());
  }

  void ctrlReturn_data() {
    QTest::addColumn<QString>("draft");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("closes");
    QTest::newRow("adds and closes") << "x.com" << int(Kind::added) << true;
    QTest::newRow("refused stays") << "x.com" << int(Kind::invalid) << false;
    // The kind has no effect in this row: with an empty field the engine isn't asked, and the
    // pop-over just closes.
    QTest::newRow("nothing to add: closes") << "" << int(Kind::added) << true;
  }
  void ctrlReturn() {
    QFETCH(QString, draft);
    QFETCH(int, kind);
    QFETCH(bool, closes);
    Fixture f;
    f.nextAdd = AddResult{Kind(kind), "x.com"};
    f.model.setDraft(draft);
    // The key counts as used even when the addition is refused, so it doesn't go on to trigger
    // something else.
    QVERIFY(f.key(C::apply));
    QCOMPARE(f.added.size(), draft.isEmpty() ? 0 : 1);
    QCOMPARE(f.model.isPresented(), !closes);
  }

  void ctrlReturnOutsideTheEntryGoesOn() {
    Fixture f;
    f.key(C::cancel);
    f.key(C::cancel);
    QVERIFY(!f.key(C::apply));
    QVERIFY(f.model.isPresented());
  }

  void inactiveKeyboardIgnoresEveryKey_data() {
    QTest::addColumn<bool>("keyboard");
    QTest::addColumn<bool>("sheet");
    QTest::newRow("keyboard elsewhere") << false << false;
    QTest::newRow("history sheet open") << true << true;
  }
  void inactiveKeyboardIgnoresEveryKey() {
    QFETCH(bool, keyboard);
    QFETCH(bool, sheet);
    Fixture f({}, keyboard);
    f.model.setShowsBrowserHistorySheet(sheet);
    // Text, a highlight and a focused field are all in place, so these keys would have something
    // to act on if they weren't ignored.
    f.model.setDraft("x.com");
    f.model.focusSuggestion(0);
    f.model.setFocusedTarget(Model::kField);
    for (C command : {C::moveUp, C::moveDown, C::toggleSelection, C::focusNext, C::focusPrevious,
                      C::submitFocusedItem, C::apply, C::cancel})
      QVERIFY2(!f.key(command), qPrintable(QString::number(int(command))));
    // These two are entered directly and not through the key handler, so they have to check for
    // the keyboard themselves.
    f.model.submitField();
    f.model.handleEscape();
    QVERIFY(f.added.isEmpty());
    QVERIFY(f.model.isPresented());
    QVERIFY(f.model.isEntering());
    // The pointer still adds.
    f.model.submitCurrentWebsite();
    // submitCurrentWebsite() has no such check, which is what sets it apart from submitField(). A
    // click must work wherever the keyboard is.
    QCOMPARE(f.added.size(), 1);
  }

  void returnInTheFieldAddsWithTheKeyboard() {
    Fixture f;
    f.model.setDraft("x.com");
    f.model.submitField();
    QCOMPARE(f.added, QStringList{"x.com"});
  }

  void keyboardGoingAwayClosesTheHistorySheet() {
    Fixture f;
    f.model.showBrowserHistorySheet();
    QVERIFY(f.model.showsBrowserHistorySheet());
    f.model.setKeyboardNavigationIsActive(false);
    // The sheet can't stay open without the keyboard: while it shows, the pop-over ignores its
    // keys, and a sheet left behind would keep it deaf once the keyboard returned.
    QVERIFY(!f.model.showsBrowserHistorySheet());
  }
};

QTEST_MAIN(TestBlockedWebsitesPopover)
#include "tst_blockedwebsitespopover.moc"
