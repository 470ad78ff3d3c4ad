// The saved-preset list: which presets show, the row texts, the deletion
// with its confirmation and the next selection, a store that refuses the
// deletion, and the scrolls the page asks for.
#include "support/TestSupport.h"
#include "session/ScheduleStore.h"
#include "session/SessionStore.h"
#include "ui/presets/PresetsTabModel.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Days fall in February 2026, so d must be 1 to 28. A larger number is a later date, and two calls
// with the same number give equal dates, which the tie between presets in the fallback test relies
// on.
QDateTime day(int d) { return QDateTime(QDate(2026, 2, d), QTime(9, 0), Qt::UTC); }

// Each call draws a new random id, so two presets with the same name remain distinct. The single
// blocked domain is there so that a preset blocks something unless a test clears it.
FocusSessionPreset preset(const QString& name, QDateTime created, std::optional<QDateTime> used = std::nullopt) {
  FocusSessionPreset p;
  p.id = QUuid::createUuid();
  p.name = name;
  p.blockedDomains = {"news.example"};
  p.createdAt = created;
  p.lastUsedAt = used;
  return p;
}

// The model takes and reports ids as capitals without braces. The tests compare these strings
// exactly, so both steps matter.
QString text(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// Members are built in the order written and destroyed in reverse: the platform comes before the
// stores that use its parts, the schedules before the store, and the model last. Keep that order
// when adding a member. The save function holds this fixture's address, so a fixture must not be
// copied or moved.
struct Fixture {
  TestSupport::FakePlatform platform;
  // Read again at each save, so a test can store its presets normally and then set this to make
  // the later writes fail. It stands before the store because the store's save function reads it.
  bool writesFail = false;
  ScheduleStore schedules{*platform.defaults, platform.center, *platform.clock};
  SessionStore store{*platform.defaults, platform.center, *platform.clock, schedules, SessionStore::kDefaultStorageKey,
                     [this](const SessionStore::Presets& presets, UserDefaults& defaults, const QString& key, bool allows) {
                       // Leaving before the real save keeps the defaults as they were, just as a
                       // refused write would.
                       if (writesFail) return false;
                       return SessionStore::Persistence::save(presets, defaults, key, allows);
                     }};
  PresetsTabModel model{store, *platform.clock, platform.center};

  FocusSessionPreset add(const FocusSessionPreset& p) {
    // QCOMPARE leaves through a bare return, which a function with a result can't contain, so a
    // failed setup ends the whole program instead. The argument is handed back so that a test can
    // create, store and keep a preset in one expression.
    if (store.createSessionResult(p) != SessionStore::MutationResult::success) qFatal("preset not stored");
    return p;
  }
  QStringList names() const {
    QStringList out;
    for (const QVariant& row : model.presetRows()) out << row.toMap().value("name").toString();
    return out;
  }
};
}  // namespace

// QtTest runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot it is named after, which then runs once per row. Tests that need a store build their
// own, so no preset or selection carries over to the next one.
class PresetsTabTest : public QObject {
  Q_OBJECT

 private slots:
  void rowTexts_data() {
    QTest::addColumn<QStringList>("apps");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("rules");
    QTest::newRow("none") << QStringList{} << QStringList{} << "No apps yet";
    QTest::newRow("three") << QStringList{"a", "b", "c"} << QStringList{"Mail", "Chat", "Music"} << "Mail, Chat, Music";
    // Three names are written out and the rest counted: 5 - 3 gives "+2". With exactly three, as
    // in the row above, no count follows.
    QTest::newRow("five") << QStringList{"a", "b", "c", "d", "e"} << QStringList{"A", "B", "C", "D", "E"} << "A, B, C +2";
    // Ids and names are paired by position and the name list may be shorter. The first id has the
    // name Mail; the second has none, so its id "b" is shown.
    QTest::newRow("missing name reads the id") << QStringList{"org.example.Mail", "b"} << QStringList{"Mail"}
                                               << "Mail, b";
  }
  void rowTexts() {
    QFETCH(QStringList, apps);
    QFETCH(QStringList, names);
    QFETCH(QString, rules);
    FocusSessionPreset p = preset("Deep", day(1));
    p.blockedAppBundleIDs = apps;
    p.blockedAppNames = names;
    QCOMPARE(PresetGridCardText::appRulesSummary(p), rules);
  }

  void onlyNamedPresetsShowWithTheirCounts() {
    Fixture f;
    FocusSessionPreset systemOnly = preset("Calm", day(1));
    // Takes out the domain that preset() puts in, leaving the system app as the only thing this
    // preset holds.
    systemOnly.blockedDomains.clear();
    systemOnly.excludedSystemAppBundleIDs = {"org.gnome.Maps"};
    f.add(systemOnly);
    f.add(preset("Writing", day(2)));
    QCOMPARE(f.names(), (QStringList{"Calm", "Writing"}));
    const QVariantMap calm = f.model.presetRows().first().toMap();
    // System apps don't count towards the summary. They have a text of their own, so a preset with
    // nothing else reads as empty here and is still listed.
    QCOMPARE(calm.value("summary").toString(), QStringLiteral("Nothing selected"));
    QCOMPARE(calm.value("systemAppsSummary").toString(), QStringLiteral("1 system app turned off"));
    QVERIFY(f.model.hasPresets());
  }

  // A view keeps its place only if it hears of single insertions, changes and removals. The spies
  // are attached after A and B are stored, so their counts start with C.
  void rowsComeAndGoOneByOne() {
    Fixture f;
    const FocusSessionPreset a = f.add(preset("A", day(1)));
    const FocusSessionPreset b = f.add(preset("B", day(2)));
    PresetRowsModel& rows = *f.model.rows();
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    // Reads through data() and the row role, the way a view does, rather than through
    // presetRows().
    const auto names = [&rows] {
      QStringList out;
      for (int i = 0; i < rows.rowCount(); ++i)
        out << rows.data(rows.index(i), PresetRowsModel::rowRole).toMap().value("name").toString();
      return out;
    };
    QCOMPARE(names(), (QStringList{"A", "B"}));

    f.add(preset("C", day(3)));
    QCOMPARE(inserted.size(), 1);
    // Argument 1 of rowsInserted is the first new row. A and B hold rows 0 and 1, so C must arrive
    // at 2.
    QCOMPARE(inserted.first().at(1).toInt(), 2);
    f.model.setSelectedPresetID(b.id);
    QCOMPARE(changed.size(), 1);  // only B's row changed
    QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), 1);
    // Deletes in the store directly, past the model's confirmation, so the model has to notice the
    // change by itself.
    f.store.deleteSession(a.id);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.first().at(1).toInt(), 0);
    QCOMPARE(names(), (QStringList{"B", "C"}));
    // A reset would also lead to the right names, so only this count shows that the rows were
    // changed singly.
    QCOMPARE(reset.size(), 0);
  }

  // The preset being deleted has the latest date, day 20, and must still be passed over. Used
  // reaches day 3 at most, while New and Twin both stand at day 10, so the order of the list
  // decides and New, listed first, wins.
  void fallbackPrefersTheLatestKeyDateThenStoreOrder() {
    const FocusSessionPreset deleted = preset("Gone", day(20));
    const FocusSessionPreset usedLongAgo = preset("Used", day(1), day(3));
    const FocusSessionPreset createdYesterday = preset("New", day(10));
    const FocusSessionPreset sameDayLater = preset("Twin", day(10));
    const auto fallback = PresetsTabModel::fallbackAfterDeleting({deleted, usedLongAgo, createdYesterday, sameDayLater},
                                                                 deleted.id);
    QCOMPARE(fallback->name, QStringLiteral("New"));
    // With no other preset left the result is an empty optional, so a caller must check it before
    // reading.
    QVERIFY(!PresetsTabModel::fallbackAfterDeleting({deleted}, deleted.id));
  }

  void deletingTheSelectedPresetSelectsTheFallback() {
    Fixture f;
    const FocusSessionPreset a = f.add(preset("A", day(1), day(8)));
    const FocusSessionPreset b = f.add(preset("B", day(2)));
    f.model.setSelectedPresetID(b.id);
    // Attached after B is selected, so the one signal counted below can only come from the
    // deletion.
    QSignalSpy selected(&f.model, &PresetsTabModel::presetSelected);
    QSignalSpy confirmation(&f.model, &PresetsTabModel::deleteConfirmationChanged);

    f.model.requestDelete(text(b.id));
    QVERIFY(f.model.isDeleteConfirmationShown());
    QCOMPARE(f.model.deleteConfirmTitle(), QStringLiteral("Delete \u201CB\u201D?"));
    f.model.confirmDeletePreset();

    QVERIFY(!f.store.getSession(b.id));
    QVERIFY(!f.model.isDeleteConfirmationShown());
    // One signal for showing the confirmation and one for hiding it; the last carries false.
    QCOMPARE(confirmation.size(), 2);
    QCOMPARE(confirmation.last().at(0).toBool(), false);
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().at(0).toString(), text(a.id));
    QCOMPARE(f.model.selectedPresetID(), std::optional(a.id));
  }

  // Where the keyboard goes depends on what is left: createEmptyPreset once the list is empty,
  // savedPresetCreate while other presets remain. The selection changes only if the deleted preset
  // was the selected one.
  void focusAfterDeleting_data() {
    QTest::addColumn<bool>("deleteSelected");
    QTest::addColumn<bool>("othersRemain");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("selectionKept");
    QTest::newRow("last selected preset") << true << false << "createEmptyPreset" << false;
    QTest::newRow("a preset not selected") << false << true << "savedPresetCreate" << true;
    QTest::newRow("the last preset, not selected") << false << false << "createEmptyPreset" << true;
  }
  void focusAfterDeleting() {
    QFETCH(bool, deleteSelected);
    QFETCH(bool, othersRemain);
    QFETCH(QString, focus);
    QFETCH(bool, selectionKept);
    Fixture f;
    const FocusSessionPreset target = f.add(preset("Target", day(1)));
    // Not selected: the other preset is, or, without one, none.
    if (deleteSelected) f.model.setSelectedPresetID(target.id);
    else if (othersRemain) f.model.setSelectedPresetID(f.add(preset("Other", day(2))).id);
    const auto before = f.model.selectedPresetID();
    QSignalSpy focusRequests(&f.model, &PresetsTabModel::focusTargetRequested);
    f.model.requestDelete(text(target.id));
    f.model.confirmDeletePreset();
    QCOMPARE(focusRequests.size(), 0);  // on the next turn, once the row has gone
    // The request waits on the fake clock, so nothing arrives until the test runs what is pending.
    f.platform.clock->runPending();
    QCOMPARE(focusRequests.size(), 1);
    QCOMPARE(focusRequests.first().at(0).toString(), focus);
    QCOMPARE(f.model.selectedPresetID() == before, selectionKept);
  }

  void refusedDeletionKeepsSelectionAndSaysSo() {
    Fixture f;
    const FocusSessionPreset a = f.add(preset("A", day(1)));
    f.add(preset("B", day(2)));
    f.model.setSelectedPresetID(a.id);
    // Set only after both presets are stored, since add() would end the program on a refused
    // write.
    f.writesFail = true;
    QSignalSpy selected(&f.model, &PresetsTabModel::presetSelected);
    QSignalSpy focusRequests(&f.model, &PresetsTabModel::focusTargetRequested);
    f.model.requestDelete(text(a.id));
    f.model.confirmDeletePreset();
    // Lets a delayed focus request come through. Without this the count of zero below would hold
    // even if one were waiting.
    f.platform.clock->runPending();
    QVERIFY(f.store.getSession(a.id));
    QCOMPARE(f.model.selectedPresetID(), std::optional(a.id));
    QCOMPARE(selected.size(), 0);
    QCOMPARE(focusRequests.size(), 0);
    // The failure has to be told and the confirmation closed, although the preset stays. Only the
    // presence of the message is checked, not its wording.
    QVERIFY(!f.model.deletionFailureMessage().isEmpty());
    QVERIFY(!f.model.isDeleteConfirmationShown());
  }

  void unreadableStoreOffersNoDeletion() {
    TestSupport::FakePlatform platform;
    // The bad bytes must be in place before the store is built, which is why this test can't use
    // Fixture. The backup key gets bad bytes too, so neither place holds a readable list.
    platform.defaults->set(SessionStore::kDefaultStorageKey, QByteArray("not an envelope"));
    platform.defaults->set(RecoverableDefaults::backupKey(SessionStore::kDefaultStorageKey), QByteArray("nor this"));
    ScheduleStore schedules{*platform.defaults, platform.center, *platform.clock};
    SessionStore store{*platform.defaults, platform.center, *platform.clock, schedules};
    QVERIFY(store.hasUnrecoverablePersistenceError());
    PresetsTabModel model{store, *platform.clock, platform.center};
    QVERIFY(!model.canDeletePresets());
    model.requestDelete(text(QUuid::createUuid()));
    QVERIFY(!model.isDeleteConfirmationShown());
  }

  void cancellingAndTheMissingPresetsTitle() {
    Fixture f;
    QSignalSpy confirmation(&f.model, &PresetsTabModel::deleteConfirmationChanged);
    // No preset has this id, so there is no name to put into the title and the general wording is
    // used.
    f.model.requestDelete(text(QUuid::createUuid()));
    QCOMPARE(f.model.deleteConfirmTitle(), QStringLiteral("Delete preset?"));
    f.model.cancelDelete();
    f.model.alertClosed();  // the closing alert may say so again
    QVERIFY(!f.model.isDeleteConfirmationShown());
    // The request, the cancel and the repeated closing give three signals in all, so a listener
    // must accept being told "closed" twice.
    QCOMPARE(confirmation.size(), 3);
    f.model.confirmDeletePreset();  // nothing pending: nothing happens
    QCOMPARE(confirmation.size(), 3);
  }

  void scrollTriggers() {
    Fixture f;
    const FocusSessionPreset a = f.add(preset("A", day(1)));
    QSignalSpy scrolls(&f.model, &PresetsTabModel::scrollRequested);
    // Each scroll's length: a spring of response 0.24 s (0.3 s for the tour)
    // settles in 1.2 times that.
    QStringList wrongLengths;
    // Runs the waiting scrolls, returns their targets in order and empties the spy, so each
    // comparison sees only what happened since the last call. "@centre" marks a scroll whose
    // second argument is true.
    const auto drain = [&] {
      f.platform.clock->runPending();
      QStringList out;
      for (const QList<QVariant>& s : scrolls) {
        out << s.at(0).toString() + (s.at(1).toBool() ? "@centre" : "");
        // In milliseconds: 0.3 s times 1.2 is 360 for the tour, 0.24 s times 1.2 is 288 for the
        // others.
        const int expected = s.at(0).toString().startsWith(QLatin1String("tour-")) ? 360 : 288;
        // Wrong lengths are gathered and checked once at the end, because QCOMPARE can't leave a
        // lambda that returns a list.
        if (s.at(2).toInt() != expected) wrongLengths << s.at(0).toString() + ": " + s.at(2).toString();
      }
      scrolls.clear();
      return out;
    };

    f.model.setHomeSection("presets");
    f.model.setHomeSectionRequestID("1");
    // A new request id must scroll even though the section is the same as before, and two requests
    // in one turn are not merged.
    f.model.setHomeSectionRequestID("2");
    QCOMPARE(drain(), (QStringList{"preset-library", "preset-library"}));
    // An empty id asks for nothing.
    f.model.setHomeSectionRequestID("");
    QCOMPARE(drain(), QStringList{});

    // Only a change between idle and not idle scrolls to the top: three calls, but two changes.
    f.model.setSessionIsIdle(false);  // started
    f.model.setSessionIsIdle(false);  // paused: still not idle
    f.model.setSessionIsIdle(true);   // ended
    QCOMPARE(drain(), (QStringList{"home-top", "home-top"}));

    // Focus on a row's delete button centres that row, found by the id after the colon. The create
    // button leads to the library, and startFocus causes no scroll.
    f.model.setKeyboardFocusTarget("presetDelete:" + text(a.id));
    f.model.setKeyboardFocusTarget("savedPresetCreate");
    f.model.setKeyboardFocusTarget("startFocus");
    QCOMPARE(drain(), (QStringList{text(a.id) + "@centre", "preset-library"}));

    f.platform.center.post(Notifications::kelvoTourScrollRequested, QStringLiteral("tour-savedPresets"));
    // The payload must be a string naming the target; a number is ignored.
    f.platform.center.post(Notifications::kelvoTourScrollRequested, 42);
    QCOMPARE(scrolls.size(), 1);  // at once, not on the next turn
    QCOMPARE(drain(), QStringList{"tour-savedPresets@centre"});
    QVERIFY2(wrongLengths.isEmpty(), qPrintable(wrongLengths.join(QStringLiteral(", "))));
  }

  void topContentHeight_data() {
    QTest::addColumn<bool>("centres");
    QTest::addColumn<bool>("idle");
    QTest::addColumn<qreal>("height");
    QTest::newRow("idle, pinned") << false << true << 0.0;
    // The full height less 48 is asked for: 600 - 48 = 552. This applies while a session runs or
    // when the content is centred; idle and pinned content asks for 0.
    QTest::newRow("session running") << false << false << 552.0;
    QTest::newRow("empty state centred") << true << true << 552.0;
  }
  void topContentHeight() {
    QFETCH(bool, centres);
    QFETCH(bool, idle);
    QFETCH(qreal, height);
    Fixture f;
    f.model.setCentersTopContent(centres);
    f.model.setSessionIsIdle(idle);
    QCOMPARE(f.model.minimumTopContentHeight(600), height);
    // 20 - 48 would be negative, so the result stops at 0 whichever row is running.
    QCOMPARE(f.model.minimumTopContentHeight(20), qreal(0));
  }
};

QTEST_MAIN(PresetsTabTest)
#include "tst_presetstab.moc"
