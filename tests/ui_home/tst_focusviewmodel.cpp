// The Home tab's state over a real preset store in memory, a manual clock and a
// root view fed by the notification center: what the launcher shows, the draft
// mirror, the name debounce, the rule changes and outside start requests.
#include "platform/UserDefaults.h"
#include "session/ScheduleStore.h"
#include "session/RecoverableDefaultsPersistence.h"
#include "session/SessionStore.h"
#include "web/WebsiteIconStore.h"
#include "support/TestSupport.h"
#include "ui/home/KelvoFocusViewModel.h"
#include "ui/main/KelvoAppNavigationModel.h"
#include "ui/main/KelvoRootViewModel.h"
#include "ui/session/ActiveSessionViewModel.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using Target = KelvoFocusKeyboardTarget;
using State = FocusSessionManager::State;
using Result = SessionStore::MutationResult;

namespace {

// Preset dates in these tests are offsets from this fixed UTC instant, so which preset counts as
// the most recent does not change with the day or the time zone of the run.
const QDateTime kBase(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// Builds a preset with a fresh random id, so two presets of the same name are still distinct. By
// default it blocks one website and no apps. Its creation date is the same for every call, ten
// days before kBase, so a test that depends on which preset is newest must set createdAt itself,
// as the ones with "Older" or "Middle" do.
FocusSessionPreset preset(const QString& name, QStringList domains = {"news.example"}, QStringList apps = {}) {
  FocusSessionPreset p;
  p.id = QUuid::createUuid();
  p.name = name;
  p.blockedDomains = std::move(domains);
  p.blockedAppBundleIDs = apps;
  // The identifiers double as display names. The two lists therefore have the same length, and an
  // app "a" reads back as {"a", "a"} in a draft.
  p.blockedAppNames = apps;
  p.icon = "target";
  p.createdAt = kBase.addDays(-10);
  return p;
}

// Encodes presets the way the store keeps them. A test can write the bytes to the defaults and so
// seed a list without passing through createSessionResult and its checks, for example one with a
// blank name.
QByteArray envelope(const QList<FocusSessionPreset>& list) {
  return RecoverableDefaults::encodeEnvelope(JsonCoding<QList<FocusSessionPreset>>::encode(list));
}

// A store and schedule over in-memory defaults, the home model built on
// demand (a test may seed presets first), and a log of starts and errors.
struct Fixture {
  // Declared first so that it is destroyed last. The stores and the models below are built on its
  // defaults, notification center and clock, and must not outlive them.
  TestSupport::FakePlatform platform;
  std::unique_ptr<ScheduleStore> schedules;
  std::unique_ptr<SessionStore> store;
  std::unique_ptr<WebsiteIconStore> icons;
  std::unique_ptr<KelvoFocusViewModel> home;
  std::unique_ptr<KelvoAppNavigationModel> navigation;
  std::unique_ptr<KelvoRootViewModel> root;
  // Presets that may not be started by hand, with the reason. The home model asks through a
  // callback, so a test can add or clear an entry at any moment without building the model again.
  QHash<QUuid, QString> blockReasons;
  QSet<QUuid> scheduled;  // presets with an enabled schedule rule
  // Handed to the store when makeStore builds it. The constructor has already built one store by
  // the time a test can set this, so the test must call makeStore again for it to take effect.
  SessionStore::SaveFunction save;
  // Start errors in the order they were presented. Tests compare the whole list, so a message
  // shown twice fails just like one not shown.
  QStringList errors;
  // Each start as the engine would receive it: the preset with the rules it had at that moment,
  // and the length in seconds, where 0 means no limit.
  QList<QPair<FocusSessionPreset, qint64>> starts;
  std::function<void()> whileStarting;  // what the engine does within a start

  Fixture() { makeStore(); }

  UserDefaults& defaults() { return *platform.defaults; }
  ManualClock& clock() { return *platform.clock; }

  // Replaces the stores but keeps the defaults, so a test can first write bytes there and then
  // have a store built over them. The order of the resets matters: the home model holds a raw
  // pointer to the store, and the store was built on a reference to the schedule store, so each
  // goes before the thing it refers to. A reference to an earlier home model is dead after this
  // call.
  void makeStore() {
    home.reset();
    store.reset();
    schedules = std::make_unique<ScheduleStore>(defaults(), platform.center, clock(), ScheduleStore::kDefaultStorageKey);
    store = std::make_unique<SessionStore>(defaults(), platform.center, clock(), *schedules,
                                           SessionStore::kDefaultStorageKey, save);
    icons = std::make_unique<WebsiteIconStore>(defaults());
  }

  // Saves a preset and returns the copy read back from the store, so that later comparisons use
  // what was kept and not what was passed in.
  FocusSessionPreset add(FocusSessionPreset p) {
    // QCOMPARE leaves the enclosing function with a bare return when it fails, which does not
    // compile in a function that returns a value. The void lambda, called on the spot, gives it a
    // function it can leave.
    [&] { QCOMPARE(store->createSessionResult(p), Result::success); }();
    return *store->getSession(p.id);
  }

  // Builds the home model without showing it, so a test can look at what happens before appear().
  // A second call replaces the model, and references to the earlier one are then dead. The root
  // and navigation models exist only after a call with withRoot, otherwise both pointers stay
  // null.
  KelvoFocusViewModel& make(bool withRoot = false) {
    KelvoFocusViewModel::Services s;
    s.store = store.get();
    s.clock = &clock();
    s.defaults = &defaults();
    s.iconStore = icons.get();
    s.manualStartBlockReason = [this](const QUuid& id, const QDateTime&) -> std::optional<QString> {
      // The presence of an entry decides, not its text: a reason that is empty or only white space
      // still blocks the start. launchNote relies on this.
      if (blockReasons.contains(id)) return blockReasons.value(id);
      return std::nullopt;
    };
    s.presentStartError = [this](const QString& message) { errors << message; };
    s.hasEnabledScheduleRule = [this](const QUuid& id) { return scheduled.contains(id); };
    s.startSession = [this](const FocusSessionPreset& p, qint64 seconds) {
      // Logged before the hook runs, so the start is already in the list when the hook changes the
      // session state.
      starts.append({p, seconds});
      if (whileStarting) whileStarting();
    };
    home = std::make_unique<KelvoFocusViewModel>(std::move(s));
    // The root model hears requests from the same center that requestStart posts to, and looks
    // presets up in the current store when asked. Linking it to the home model completes the path
    // from a notification to the duration question, and linking the navigation model lets Home
    // switch tabs.
    if (withRoot) {
      navigation = std::make_unique<KelvoAppNavigationModel>();
      KelvoRootViewModel::Services rs;
      rs.notificationCenter = &platform.center;
      rs.preset = [this](const QUuid& id) { return store->getSession(id); };
      root = std::make_unique<KelvoRootViewModel>(rs);
      root->setNavigationModel(navigation.get());
      home->setRootViewModel(root.get());
    }
    return *home;
  }

  // Builds the model and shows it. Calling it again on the same fixture stands for coming back to
  // Home with a new model, where only what reached the store can be restored.
  KelvoFocusViewModel& shown(bool withRoot = false) {
    make(withRoot).appear();
    return *home;
  }

  // Posts the request as another part of the app would. It arrives at the root model, so the
  // fixture needs make(true) or shown(true) first.
  void requestStart(const QUuid& id) { platform.center.post(Notifications::appStartPresetRequested, id); }
};

// Compares focus orders as key strings, which can be written out in a test and read in a failure
// message.
QStringList keys(const QList<Target>& order) {
  QStringList out;
  for (const auto& t : order) out << t.key();
  return out;
}

// Keys of a preset's two controls in the library. They carry the preset's random id, so an
// expected order has to be built at run time from the presets themselves.
QString use(const FocusSessionPreset& p) { return Target::preset(Target::presetUse, p.id).key(); }
QString del(const FocusSessionPreset& p) { return Target::preset(Target::presetDelete, p.id).key(); }

QStringList ids(const QList<FocusPresetBlockedApp>& apps) {
  QStringList out;
  for (const auto& a : apps) out << a.bundleID;
  return out;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills a table first,
// and the slot without the ending then runs once for each row. Every test builds its own Fixture,
// so no defaults, drafts or clock time pass from one to the next.
class FocusViewModelTest : public QObject {
  Q_OBJECT

 private slots:
  // The running session's notice about a browser that refused: "Open Settings"
  // opens Kelvo's Settings on Access, where that browser's row says what to do.
  void aRefusedBrowsersOpenSettingsShowsAccess() {
    Fixture f;
    // The root is needed here because the request to open Settings travels through it to the
    // navigation model, which would not exist otherwise.
    f.shown(true);
    f.home->activeSession()->openAutomationSettings();
    QCOMPARE(f.navigation->tab(), KelvoAppNavigationModel::settings);
    QCOMPARE(f.navigation->settingsRoute(), KelvoSettingsRoute::access);
  }

  // ------------------------------------------------------------ what shows

  void emptyStoreShowsTheEmptyState() {
    Fixture f;
    auto& home = f.shown();
    QCOMPARE(home.launcherSituation(), KelvoFocusViewModel::Situation::empty);
    QVERIFY(home.centersTopContent());
    QVERIFY(!home.editingPresetID());
    QVERIFY(!home.presetDraft());
    // A running session outranks the empty store, so the situation changes although there is still
    // no preset.
    home.setSessionState(State::active);
    QCOMPARE(home.launcherSituation(), KelvoFocusViewModel::Situation::running);
    QVERIFY(!home.centersTopContent());
  }

  // The two lists run in parallel, one entry per preset, and expected is an index into them. A
  // preset counts by its last use or its creation, whichever says more: in the first row, preset 1
  // was created five days ago but used one hour ago, which beats preset 0, created yesterday.
  void defaultPresetIsTheMostRecent_data() {
    QTest::addColumn<QList<int>>("createdDaysAgo");
    QTest::addColumn<QList<int>>("usedHoursAgo");  // -1: never used
    QTest::addColumn<int>("expected");
    QTest::newRow("used an hour ago beats created yesterday") << QList<int>{1, 5} << QList<int>{-1, 1} << 1;
    QTest::newRow("created today beats used last week") << QList<int>{0, 30} << QList<int>{-1, 7 * 24} << 0;
    QTest::newRow("newest creation when none was used") << QList<int>{3, 1, 2} << QList<int>{-1, -1, -1} << 1;
  }
  void defaultPresetIsTheMostRecent() {
    QFETCH(QList<int>, createdDaysAgo);
    QFETCH(QList<int>, usedHoursAgo);
    QFETCH(int, expected);
    Fixture f;
    QList<QUuid> made;
    for (int i = 0; i < createdDaysAgo.size(); ++i) {
      auto p = preset(QStringLiteral("P%1").arg(i));
      // One minute earlier than whole days, so "created 0 days ago" lies just before kBase and not
      // on it. In the second row, 60 seconds ago beats a use 7 * 24 = 168 hours ago.
      p.createdAt = kBase.addDays(-createdDaysAgo[i]).addSecs(-60);
      if (usedHoursAgo[i] >= 0) p.lastUsedAt = kBase.addSecs(-3600 * usedHoursAgo[i]);
      made << f.add(p).id;
    }
    auto& home = f.shown();
    QCOMPARE(home.launcherSituation(), KelvoFocusViewModel::Situation::launcher);
    QCOMPARE(home.editingPresetID(), std::optional(made[expected]));
    QCOMPARE(home.selectedPresetID(), std::optional(made[expected]));
    QVERIFY(home.isReadOnly());
    // Loading the default wrote its draft and made it the active one.
    QCOMPARE(f.store->activeHomePresetDraftID(), std::optional(made[expected]));
  }

  void appearingResumesTheActiveDraft() {
    Fixture f;
    const auto work = f.add(preset("Work", {"a.example", "b.example"}));
    const auto play = f.add(preset("Play"));
    {
      // Left with an unsaved edit of "Work".
      auto& home = f.shown();
      // Both presets have the same creation date, so the test picks "Work" itself and does not
      // depend on which one opens by default.
      home.selectPreset(work);
      home.removeWebsite("a.example");
      home.disappear();
    }
    auto& home = f.shown();
    QCOMPARE(home.editingPresetID(), std::optional(work.id));
    QCOMPARE(home.draftBlockedDomains(), QStringList{"b.example"});
    // A draft that differs from the saved rules comes back in edit mode, so the user sees that
    // there is something to save or cancel.
    QVERIFY(home.isEditingPreset());

    // The same draft matching the saved rules reopens read-only.
    home.addWebsitesPressed({"a.example"});
    home.disappear();
    // A new variable, because shown() destroys the model that home refers to.
    auto& again = f.shown();
    QCOMPARE(again.editingPresetID(), std::optional(work.id));
    QVERIFY(!again.isEditingPreset());
    Q_UNUSED(play);
  }

  // An active draft of a new preset goes before the most recent saved one: "Work" exists, yet Home
  // opens in the editor with no preset selected.
  void appearingResumesAnUnfinishedNewPreset() {
    Fixture f;
    f.add(preset("Work"));
    {
      auto& home = f.shown();
      home.openPresetEditorForNew();
      home.setDraftPresetName("Reading");
      home.addWebsitesPressed({"video.example"});
      home.disappear();
    }
    auto& home = f.shown();
    QVERIFY(home.isCreatingPreset());
    QVERIFY(!home.editingPresetID());
    QVERIFY(!home.selectedPresetID());
    QCOMPARE(home.draftPresetName(), QString("Reading"));
    QCOMPARE(home.draftBlockedDomains(), QStringList{"video.example"});
    QVERIFY(!home.presetDraft());
  }

  void draftOfADeletedPresetIsNotRestored() {
    Fixture f;
    const auto work = f.add(preset("Work"));
    const auto older = f.add([] {
      auto p = preset("Older");
      p.createdAt = kBase.addDays(-20);
      return p;
    }());
    f.shown().selectPreset(work);
    f.home->disappear();
    // The preset goes while Home is hidden, after its draft was made the active one. On return,
    // that draft has no preset to belong to, and the choice falls back to the most recent preset
    // left.
    f.store->deleteSession(work.id);
    auto& home = f.shown();
    QCOMPARE(home.editingPresetID(), std::optional(older.id));
  }

  // Focus moves after a selection are queued on the clock and not made at once, so the controls of
  // the newly shown preset can be there first. The test checks the target before and after
  // runPending to pin down that order.
  void selectingPresets() {
    Fixture f;
    const auto a = f.add(preset("A"));
    auto b = preset("B");
    b.createdAt = kBase.addDays(-30);
    b = f.add(b);
    auto& home = f.shown();
    QCOMPARE(home.editingPresetID(), std::optional(a.id));
    home.setKeyboardFocusTarget(Target::plain(Target::startFocus));

    // The one already shown: nothing, not even a focus move.
    home.selectPreset(a);
    // Runs whatever the selection might have queued. The target staying the same then shows that
    // nothing was queued, not merely that it had not run yet.
    f.clock().runPending();
    QCOMPARE(home.keyboardFocusTarget(), std::optional(Target::plain(Target::startFocus)));

    home.selectPreset(b);
    QCOMPARE(home.selectedPresetID(), std::optional(b.id));
    QCOMPARE(home.editingPresetID(), std::optional(b.id));
    QCOMPARE(home.keyboardFocusTarget(), std::optional(Target::plain(Target::startFocus)));  // not yet
    f.clock().runPending();
    QCOMPARE(home.keyboardFocusTarget(), std::optional(Target::plain(Target::editPreset)));

    // Selecting while creating leaves the new preset; its draft stays in the store.
    home.openPresetEditorForNew();
    home.setDraftPresetName("New");
    home.addWebsitesPressed({"x.example"});
    home.selectPreset(a);
    QVERIFY(!home.isCreatingPreset());
    QVERIFY(f.store->newHomePresetDraft().has_value());
    QVERIFY(!f.store->isNewHomePresetDraftActive());
  }

  // The test only talks to the store; Home follows through the store's change signals. With
  // creation 10, 20 and 40 days back, removing the newest must bring up "Middle", not "Oldest",
  // and removing the last one must show the empty state.
  void deletingPresetsWhileShown() {
    Fixture f;
    const auto newest = f.add(preset("Newest"));
    auto middle = preset("Middle");
    middle.createdAt = kBase.addDays(-20);
    middle = f.add(middle);
    auto oldest = preset("Oldest");
    oldest.createdAt = kBase.addDays(-40);
    oldest = f.add(oldest);
    auto& home = f.shown();
    QCOMPARE(home.editingPresetID(), std::optional(newest.id));

    f.store->deleteSession(oldest.id);  // another preset: the launcher stays
    QCOMPARE(home.editingPresetID(), std::optional(newest.id));

    f.store->deleteSession(newest.id);
    QCOMPARE(home.editingPresetID(), std::optional(middle.id));
    // The draft goes with its preset, so no draft stays behind under an id that no longer exists.
    QVERIFY(!f.store->homePresetDrafts().contains(newest.id));

    f.store->deleteSession(middle.id);
    QCOMPARE(home.launcherSituation(), KelvoFocusViewModel::Situation::empty);
  }

  // ------------------------------------------------------------ outside starts

  void outsideStartBlockedBySchedule() {
    Fixture f;
    const auto work = f.add(preset("Work"));
    f.blockReasons.insert(work.id, "Schedule is active for Work. Manual focus is unavailable until this time slot ends.");
    auto& home = f.shown(true);
    f.requestStart(work.id);
    QCOMPARE(f.errors, QStringList{f.blockReasons.value(work.id)});
    QVERIFY(!home.showDurationModal());
    QVERIFY(!f.root->startPresetRequest());  // consumed
    QVERIFY(f.starts.isEmpty());
  }

  void outsideStartAsksForADuration() {
    Fixture f;
    const auto shownPreset = f.add(preset("Shown"));
    auto other = preset("Reading", {"books.example"});
    // Older than "Shown", so the launcher shows another preset than the one requested. That way
    // the test can tell the two apart in the question and in the start.
    other.createdAt = kBase.addDays(-30);
    other = f.add(other);
    auto& home = f.shown(true);
    QCOMPARE(home.editingPresetID(), std::optional(shownPreset.id));

    f.requestStart(other.id);
    QVERIFY(home.showDurationModal());
    QCOMPARE(home.durationModalSubtitle(), QString("Reading"));
    QVERIFY(!f.root->startPresetRequest());

    // The preset is read again at Begin: an edit made meanwhile is what starts.
    auto edited = other;
    edited.blockedDomains = {"books.example", "more.example"};
    QCOMPARE(f.store->updateSessionResult(edited), Result::success);
    // A negative length counts as 0, which is "No limit", and does not reach the engine as -60.
    home.beginDuration(-60);
    QVERIFY(!home.showDurationModal());
    QCOMPARE(f.starts.size(), 1);
    QCOMPARE(f.starts[0].first.id, other.id);
    QCOMPARE(f.starts[0].first.blockedDomains, (QStringList{"books.example", "more.example"}));
    QCOMPARE(f.starts[0].second, qint64(0));

    // Cancelling starts nothing.
    f.requestStart(other.id);
    home.cancelDuration();
    QVERIFY(!home.showDurationModal());
    QVERIFY(!home.externallyRequestedPresetID());
    // Still the one start from before: cancelling forgets the requested preset, and a later Begin
    // cannot pick it up.
    QCOMPARE(f.starts.size(), 1);
  }

  // The question keeps the id and not the preset, so a deletion while it is open shows only at
  // Begin. The question then closes with a message, and Home does not start the preset on the
  // launcher in its place.
  void outsideStartOfAPresetDeletedMeanwhile() {
    Fixture f;
    f.add(preset("Shown"));
    auto gone = f.add(preset("Gone"));
    auto& home = f.shown(true);
    f.requestStart(gone.id);
    QVERIFY(home.showDurationModal());
    f.store->deleteSession(gone.id);
    home.beginDuration(1500);
    QVERIFY(!home.showDurationModal());
    QVERIFY(f.starts.isEmpty());
    QCOMPARE(f.errors, QStringList{KelvoFocusViewModel::kExternalPresetGoneMessage});
  }

  void outsideStartWhileHomeIsNotShown() {
    Fixture f;
    const auto work = f.add(preset("Work"));
    // Built but not shown. The root model has to hold the request until Home appears and takes it;
    // if it were dropped here, a start requested while another tab is open would be lost.
    auto& home = f.make(true);
    f.requestStart(work.id);
    QVERIFY(!home.showDurationModal());
    QVERIFY(f.root->startPresetRequest().has_value());
    home.appear();
    QVERIFY(home.showDurationModal());
    QVERIFY(!f.root->startPresetRequest());
  }

  // Without an outside request, Begin takes the draft on the screen, unsaved edits included. An
  // outside start differs: it reads the saved preset from the store.
  void launcherBeginStartsTheDraft() {
    Fixture f;
    const auto work = f.add(preset("Work", {"a.example"}));
    auto& home = f.shown();
    home.beginEditingPreset();
    home.addWebsitesPressed({"b.example"});
    home.beginDuration(1500);
    QCOMPARE(f.starts.size(), 1);
    QCOMPARE(f.starts[0].first.id, work.id);
    QCOMPARE(f.starts[0].first.blockedDomains, (QStringList{"a.example", "b.example"}));
  }

  // ------------------------------------------------------------ session state

  void sessionStateChanges() {
    Fixture f;
    f.add(preset("Work"));
    auto& home = f.shown();
    home.openAddWebsite();
    home.setNewWebsiteDraft("half typed");
    home.setSessionState(State::active);
    QVERIFY(!home.showAddWebsite());
    QVERIFY(home.newWebsiteDraft().isEmpty());

    // Back to idle with the keyboard: Start Focus, on the next turn.
    home.setKeyboardNavigationIsActive(true);
    home.setSessionState(State::idle);
    QVERIFY(!home.keyboardFocusTarget());
    f.clock().runPending();
    QCOMPARE(home.keyboardFocusTarget(), std::optional(Target::plain(Target::startFocus)));

    // A preset that cannot start gets its primary control instead.
    home.setKeyboardFocusTarget(std::nullopt);
    home.setSessionState(State::paused);
    f.blockReasons.insert(*home.editingPresetID(), "blocked");
    home.setSessionState(State::idle);
    f.clock().runPending();
    QCOMPARE(home.keyboardFocusTarget(), std::optional(Target::plain(Target::editPreset)));
  }

  void startFocusLosesFocusWhenItCannotStart() {
    Fixture f;
    f.add(preset("Work", {"a.example"}));
    auto& home = f.shown();
    home.setKeyboardFocusTarget(Target::plain(Target::startFocus));
    home.beginEditingPreset();
    // The draft now blocks nothing, so Start Focus leaves the order. The focus moves at once to
    // the duration menu beside it, with no turn of the clock in between, so it does not rest on a
    // control that cannot be used.
    home.removeWebsite("a.example");
    QVERIFY(!home.commandCanStart());
    QCOMPARE(home.keyboardFocusTarget(), std::optional(Target::plain(Target::durationMenu)));
  }

  // ------------------------------------------------------------ drafts

  void dirtiness_data() {
    QTest::addColumn<QStringList>("savedApps");
    QTest::addColumn<QStringList>("savedDomains");
    QTest::addColumn<QStringList>("draftApps");
    QTest::addColumn<QStringList>("draftDomains");
    QTest::addColumn<bool>("dirty");
    QTest::newRow("same") << QStringList{"a", "b"} << QStringList{"x.io", "y.io"} << QStringList{"a", "b"}
                          << QStringList{"x.io", "y.io"} << false;
    QTest::newRow("domains reordered") << QStringList{} << QStringList{"x.io", "y.io"} << QStringList{}
                                       << QStringList{"y.io", "x.io"} << false;
    QTest::newRow("apps reordered") << QStringList{"a", "b"} << QStringList{} << QStringList{"b", "a"} << QStringList{}
                                    << true;
    QTest::newRow("domain duplicated") << QStringList{} << QStringList{"x.io"} << QStringList{}
                                       << QStringList{"x.io", "x.io"} << true;
    QTest::newRow("app removed") << QStringList{"a", "b"} << QStringList{} << QStringList{"a"} << QStringList{} << true;
  }
  void dirtiness() {
    QFETCH(QStringList, savedApps);
    QFETCH(QStringList, savedDomains);
    QFETCH(QStringList, draftApps);
    QFETCH(QStringList, draftDomains);
    QFETCH(bool, dirty);
    FocusSessionPreset saved = preset("P", savedDomains, savedApps);
    FocusPresetForm draft;
    // The identifier is used as the name because preset() saves it so. A row then differs only in
    // what its lists say, not in the names.
    for (const auto& id : draftApps) draft.blockedApps.append({id, id});
    draft.blockedDomains = draftDomains;
    QCOMPARE(KelvoFocusViewModel::rulesDiffer(draft, saved), dirty);
  }

  // The saved name list may be shorter than the identifier list. Here the second app has no saved
  // name and falls back to "org.b.desktop"; if the comparison did not do the same, merely loading
  // the preset would mark it as changed.
  void savedNamesShorterThanIdentifiersAreNotAnEdit() {
    FocusSessionPreset saved = preset("P", {}, {});
    saved.blockedAppBundleIDs = {"org.a.desktop", "org.b.desktop"};
    saved.blockedAppNames = {"A"};
    // The draft a load builds from it: the missing name reads as the identifier.
    FocusPresetForm draft;
    draft.blockedApps = {{"org.a.desktop", "A"}, {"org.b.desktop", "org.b.desktop"}};
    QVERIFY(!KelvoFocusViewModel::rulesDiffer(draft, saved));
  }

  void systemAppOffAndOnAgainIsClean() {
    Fixture f;
    f.add(preset("Work", {"a.example"}, {"org.chat.desktop"}));
    auto& home = f.shown();
    home.beginEditingPreset();
    // The first argument adds apps to the draft, while the second replaces the whole set of system
    // apps that are turned off. That is why a later call with two empty arguments undoes this one.
    home.applyAppPickerChanges({}, {"org.gnome.Nautilus.desktop"});
    QVERIFY(home.presetDraftIsDirty());
    QCOMPARE(home.presetFormFooter().toMap().value("status").toString(), QString("Unsaved changes"));
    home.applyAppPickerChanges({}, {});
    QVERIFY(!home.presetDraftIsDirty());
    QCOMPARE(home.presetFormFooter().toMap().value("status").toString(), QString());
  }

  void everyRuleChangeIsMirroredIntoTheStore() {
    Fixture f;
    const auto work = f.add(preset("Work", {"a.example"}, {"org.chat.desktop"}));
    auto& home = f.shown();
    home.beginEditingPreset();
    home.applyAppPickerChanges({{"org.game.desktop", "Game"}}, {"org.gnome.Nautilus.desktop", "org.a.desktop"});
    const auto draft = f.store->homePresetDrafts().value(work.id);
    QCOMPARE(draft.blockedAppBundleIDs, (QStringList{"org.chat.desktop", "org.game.desktop"}));
    QCOMPARE(draft.blockedAppNames, (QStringList{"org.chat.desktop", "Game"}));
    // Passed in the other order above. The set is written out sorted, so the stored draft does not
    // depend on the order of choosing.
    QCOMPARE(draft.excludedSystemAppBundleIDs, (QStringList{"org.a.desktop", "org.gnome.Nautilus.desktop"}));
    QCOMPARE(draft.blockedDomains, QStringList{"a.example"});
    QCOMPARE(f.store->activeHomePresetDraftID(), std::optional(work.id));
    QVERIFY(!f.store->isNewHomePresetDraftActive());
    // The saved preset itself is untouched until it is saved.
    QCOMPARE(f.store->getSession(work.id)->blockedAppBundleIDs, QStringList{"org.chat.desktop"});
  }

  void presetDraftAndSelection() {
    Fixture f;
    f.defaults().set("websiteBlockingEnabled", false);
    const auto work = f.add(preset("Work", {"a.example"}));
    auto& home = f.shown();
    QVERIFY(!home.hasDraftAppSelection());  // websites only, with website blocking off
    QVERIFY(!home.commandCanStart());
    // The same model gives the other answer straight away: the setting is read when asked for and
    // not kept from the time the model was built.
    f.defaults().set("websiteBlockingEnabled", true);
    QVERIFY(home.hasDraftAppSelection());
    QCOMPARE(home.presetDraft()->id, work.id);
    home.openPresetEditorForNew();
    QVERIFY(!home.presetDraft());
    QVERIFY(!home.commandCanStart());
  }

  // Each keystroke starts the wait again. The keys come at 0, 0.2 and 0.4 seconds; at 0.749
  // nothing is written, at 0.751 there is one write with the full text. A wait counted from the
  // first key would have ended before the third one.
  void typedNameIsWrittenOnceAfterAPause() {
    Fixture f;
    auto& home = f.shown();
    home.openPresetEditorForNew();
    // Attached after the editor is open, so that a write made by opening it is not counted.
    QSignalSpy writes(f.store.get(), &SessionStore::newHomePresetDraftChanged);
    home.setDraftPresetName("R");
    f.clock().advance(0.2);
    home.setDraftPresetName("Re");
    f.clock().advance(0.2);
    home.setDraftPresetName("Rea");
    f.clock().advance(0.349);
    QCOMPARE(writes.count(), 0);
    QVERIFY(home.hasPendingNameDraftWrite());
    f.clock().advance(0.002);
    QCOMPARE(writes.count(), 1);
    QCOMPARE(f.store->newHomePresetDraft()->name, QString("Rea"));
    QVERIFY(!home.hasPendingNameDraftWrite());
  }

  // A rule change writes the whole form, the name typed so far included. The waiting name write
  // has nothing left to do and must be cancelled, or it would write a second time; the count is
  // still 1 a second later.
  void ruleChangeWritesAtOnceAndCancelsThePendingName() {
    Fixture f;
    auto& home = f.shown();
    home.openPresetEditorForNew();
    QSignalSpy writes(f.store.get(), &SessionStore::newHomePresetDraftChanged);
    home.setDraftPresetName("Deep");
    home.applyAppPickerChanges({{"org.chat.desktop", "Chat"}}, {});
    QCOMPARE(writes.count(), 1);
    QCOMPARE(f.store->newHomePresetDraft()->name, QString("Deep"));
    QCOMPARE(f.store->newHomePresetDraft()->blockedAppBundleIDs, QStringList{"org.chat.desktop"});
    QVERIFY(!home.hasPendingNameDraftWrite());
    f.clock().advance(1);
    QCOMPARE(writes.count(), 1);
  }

  void leavingFlushesThePendingName() {
    Fixture f;
    auto& home = f.shown();
    home.openPresetEditorForNew();
    home.setDraftPresetName("Writing");
    f.clock().advance(0.1);
    home.disappear();
    QCOMPARE(f.store->newHomePresetDraft()->name, QString("Writing"));
    QVERIFY(!home.hasPendingNameDraftWrite());
    // Destroys the model before time moves on, so a write still on the clock would run against an
    // object that is gone.
    f.home.reset();
    f.clock().advance(1);  // the cancelled write never runs
    auto& again = f.shown();
    QVERIFY(again.isCreatingPreset());
    QCOMPARE(again.draftPresetName(), QString("Writing"));
  }

  // ------------------------------------------------------------ rule changes

  void removingAnApp_data() {
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("focusBefore");  // a focus key, or empty
    QTest::addColumn<QString>("focusAfter");
    QTest::newRow("middle, focused") << "b" << "removeBlockedApp:b" << "removeBlockedApp:c";
    QTest::newRow("last, focused") << "c" << "removeBlockedApp:c" << "addBlockedApp";
    QTest::newRow("by pointer, focus elsewhere") << "b" << "startFocus" << "startFocus";
    QTest::newRow("not in the list, focused") << "z" << "removeBlockedApp:z" << "addBlockedApp";
  }
  void removingAnApp() {
    QFETCH(QString, removed);
    QFETCH(QString, focusBefore);
    QFETCH(QString, focusAfter);
    Fixture f;
    f.add(preset("Work", {}, {"a", "b", "c"}));
    auto& home = f.shown();
    home.beginEditingPreset();
    home.focusByKey(focusBefore);
    home.removeVisibleApp(removed);
    QStringList expected{"a", "b", "c"};
    // Does nothing for "z", which is not in the list: that row expects all three apps to stay and
    // only the focus to move.
    expected.removeAll(removed);
    QCOMPARE(ids(home.draftBlockedApps()), expected);
    QCOMPARE(home.keyboardFocusKey(), focusAfter);
  }

  void removingAWebsite_data() {
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("focusBefore");
    QTest::addColumn<QString>("focusAfter");
    QTest::newRow("first, focused") << "a.io" << "removeWebsite:a.io" << "removeWebsite:b.io";
    QTest::newRow("last, focused") << "c.io" << "removeWebsite:c.io" << "addWebsite";
    // The focus is on another website's remove control, which is still there afterwards, so it
    // stays where it is.
    QTest::newRow("focus elsewhere") << "a.io" << "removeWebsite:c.io" << "removeWebsite:c.io";
  }
  void removingAWebsite() {
    QFETCH(QString, removed);
    QFETCH(QString, focusBefore);
    QFETCH(QString, focusAfter);
    Fixture f;
    const auto work = f.add(preset("Work", {"a.io", "b.io", "c.io"}));
    auto& home = f.shown();
    home.beginEditingPreset();
    home.focusByKey(focusBefore);
    home.removeWebsite(removed);
    QVERIFY(!home.draftBlockedDomains().contains(removed));
    QCOMPARE(home.draftBlockedDomains().size(), 2);
    QCOMPARE(home.keyboardFocusKey(), focusAfter);
    // The store's draft is compared with the screen after the removal, as the two must not drift
    // apart.
    QCOMPARE(f.store->homePresetDrafts().value(work.id).blockedDomains, home.draftBlockedDomains());
  }

  // Chosen apps are appended in the order given, and the first mention wins. From C, A, B, C with
  // A already blocked, the result is A, C, B: A keeps its old name instead of "Again", and "C
  // twice" is dropped. Unlike websites, apps are not sorted, as their order is part of the saved
  // rules.
  void appChooserResult() {
    Fixture f;
    f.add(preset("Work", {}, {"org.a.desktop"}));
    auto& home = f.shown();
    home.beginEditingPreset();
    home.openAddApps();
    home.applyAppPickerChanges({{"org.c.desktop", "C"}, {"org.a.desktop", "Again"}, {"org.b.desktop", "B"},
                                {"org.c.desktop", "C twice"}},
                               {"org.files.desktop"});
    QVERIFY(!home.showAddApps());
    QCOMPARE(home.draftBlockedApps(), (QList<FocusPresetBlockedApp>{
                                          {"org.a.desktop", "org.a.desktop"}, {"org.c.desktop", "C"}, {"org.b.desktop", "B"}}));
    QCOMPARE(home.draftExcludedSystemAppBundleIDs(), QSet<QString>{"org.files.desktop"});
    // Clearing every turned-off system app in the chooser empties the set; apps stay.
    home.applyAppPickerChanges({}, {});
    QVERIFY(home.draftExcludedSystemAppBundleIDs().isEmpty());
    QCOMPARE(home.draftBlockedApps().size(), 3);
  }

  void websiteDialogResult_data() {
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("closes");
    QTest::newRow("new ones, sorted with the old") << QStringList{"https://www.Zeta.example/x", "alpha.example"}
                                                   << QStringList{"alpha.example", "m.example", "zeta.example"} << true;
    QTest::newRow("already blocked kept once") << QStringList{"M.example"} << QStringList{"m.example"} << true;
    QTest::newRow("one that does not normalise adds none") << QStringList{"alpha.example", "not a domain"}
                                                           << QStringList{"m.example"} << false;
    QTest::newRow("nothing") << QStringList{} << QStringList{"m.example"} << false;
  }
  void websiteDialogResult() {
    QFETCH(QStringList, input);
    QFETCH(QStringList, expected);
    QFETCH(bool, closes);
    Fixture f;
    f.add(preset("Work", {"m.example"}));
    auto& home = f.shown();
    home.beginEditingPreset();
    home.openAddWebsite();
    home.setNewWebsiteDraft("typed");
    home.addWebsitesPressed(input);
    QCOMPARE(home.draftBlockedDomains(), expected);
    QCOMPARE(home.showAddWebsite(), !closes);
    QCOMPARE(home.newWebsiteDraft().isEmpty(), closes);
  }

  void addedWebsitesGetTheirOwnFaviconAddress() {
    Fixture f;
    f.add(preset("Work", {"m.example"}));
    const QUrl stored("https://known.example/static/icon.png");
    f.icons->setIconURL(stored, "known.example");
    auto& home = f.shown();
    home.beginEditingPreset();
    // One website with an icon address already on record and one without. The known address must
    // survive; the new one gets /favicon.ico on the normalised host, not on the typed address with
    // its path and query.
    home.addWebsitesPressed({"known.example", "https://www.Fresh.example/page?q=1"});
    QCOMPARE(f.icons->iconURL("known.example"), std::optional(stored));
    QCOMPARE(f.icons->iconURL("fresh.example"), std::optional(QUrl("https://fresh.example/favicon.ico")));
  }

  // ------------------------------------------------------------ saving

  void savingANewPreset() {
    Fixture f;
    auto& home = f.shown();
    home.openPresetEditorForNew();
    home.setDraftPresetName("  Reading ");
    // Counts changes to the list of saved presets: 0 after the refused save, exactly 1 after the
    // good one.
    QSignalSpy created(f.store.get(), &SessionStore::sessionsChanged);
    // Nothing to block yet: the issue shows as a hint and the store is not asked.
    home.savePresetDraft();
    QVERIFY(home.presetSaveAttempted());
    QCOMPARE(home.presetFormFooter().toMap().value("hint").toString(), QString("Add at least one app or website"));
    QCOMPARE(created.count(), 0);

    // Clears the issue the first attempt reported, so the second save goes through. The name is
    // trimmed on the way, from "  Reading " to "Reading".
    home.addWebsitesPressed({"books.example"});
    home.savePresetDraft();
    QCOMPARE(created.count(), 1);
    const auto saved = f.store->sessions().first();
    QCOMPARE(saved.name, QString("Reading"));
    QCOMPARE(saved.blockedDomains, QStringList{"books.example"});
    QCOMPARE(saved.createdAt, f.clock().now());
    QVERIFY(!home.isCreatingPreset());
    QVERIFY(home.isReadOnly());
    QCOMPARE(home.editingPresetID(), std::optional(saved.id));
    QCOMPARE(home.selectedPresetID(), std::optional(saved.id));
    // The draft has to go once the preset exists, otherwise the next "new preset" would open with
    // the same content again.
    QVERIFY(!f.store->newHomePresetDraft());
    QVERIFY(!f.store->isNewHomePresetDraftActive());
    QVERIFY(!home.presetSaveAttempted());
    f.clock().runPending();
    QCOMPARE(home.keyboardFocusTarget(), std::optional(Target::plain(Target::startFocus)));
  }

  void savingChanges() {
    Fixture f;
    const auto work = f.add(preset("Work", {"a.example"}));
    // With an enabled schedule rule the launch bar offers the schedule in place of Start Focus, so
    // the focus after saving goes there. Without a rule it goes to Start Focus, as in
    // savingANewPreset.
    f.scheduled.insert(work.id);
    auto& home = f.shown();
    home.beginEditingPreset();
    QVERIFY(!home.canSavePresetDraft());  // nothing changed
    home.addWebsitesPressed({"b.example"});
    QVERIFY(home.canSavePresetDraft());
    home.savePresetDraft();
    QCOMPARE(f.store->getSession(work.id)->blockedDomains, (QStringList{"a.example", "b.example"}));
    QVERIFY(!home.isEditingPreset());
    QVERIFY(!home.presetDraftIsDirty());
    QVERIFY(f.store->homePresetDrafts().contains(work.id));  // rewritten from the saved rules, not removed
    f.clock().runPending();
    QCOMPARE(home.keyboardFocusTarget(), std::optional(Target::plain(Target::viewSchedule)));
  }

  // Cancelling discards the draft in the store as well as on the screen. Selecting another preset
  // only sets it aside, which openingANewPresetBringsBackTheUnsavedOne covers.
  void cancellingANewPreset() {
    Fixture f;
    auto& home = f.shown();
    home.openPresetEditorForNew();
    home.setDraftPresetName("Half");
    home.addWebsitesPressed({"x.example"});
    home.cancelNewPresetCreation();
    QVERIFY(!home.isCreatingPreset());
    QVERIFY(!f.store->newHomePresetDraft());
    QVERIFY(!f.store->isNewHomePresetDraftActive());
    QCOMPARE(home.launcherSituation(), KelvoFocusViewModel::Situation::empty);
    f.clock().runPending();
    QCOMPARE(home.keyboardFocusTarget(), std::optional(Target::plain(Target::createEmptyPreset)));
    // Opened again after a cancel: empty, with the default icon.
    home.openPresetEditorForNew();
    QVERIFY(home.draftPresetName().isEmpty());
    QCOMPARE(home.draftPresetIconID(), QString("target"));
    QVERIFY(home.draftBlockedDomains().isEmpty());
    f.clock().runPending();
    QCOMPARE(home.keyboardFocusTarget(), std::optional(Target::plain(Target::presetName)));

    // With a saved preset, cancelling shows it and focuses its primary control.
    const auto work = f.add(preset("Work"));
    home.cancelNewPresetCreation();
    QCOMPARE(home.editingPresetID(), std::optional(work.id));
    f.clock().runPending();
    QCOMPARE(home.keyboardFocusTarget(), std::optional(Target::plain(Target::editPreset)));
  }

  void openingANewPresetBringsBackTheUnsavedOne() {
    Fixture f;
    const auto work = f.add(preset("Work"));
    auto& home = f.shown();
    home.openPresetEditorForNew();
    home.setDraftPresetName("Later");
    home.applyAppPickerChanges({{"org.chat.desktop", "Chat"}}, {});
    home.selectPreset(work);
    home.openPresetEditorForNew();
    QCOMPARE(home.draftPresetName(), QString("Later"));
    QCOMPARE(ids(home.draftBlockedApps()), QStringList{"org.chat.desktop"});
    QVERIFY(f.store->isNewHomePresetDraftActive());
    // At most one draft is active: opening the new one takes that place from "Work", so a later
    // appear() knows which of them to resume.
    QVERIFY(!f.store->activeHomePresetDraftID());
  }

  void cancellingChanges() {
    Fixture f;
    const auto work = f.add(preset("Work", {"a.example"}));
    auto& home = f.shown();
    // Does two things in one step: it puts the read-only preset into edit mode and opens the app
    // chooser. Cancelling later must therefore leave edit mode too.
    home.chooseAppsForReadOnlyPreset();
    QVERIFY(home.isEditingPreset());
    QVERIFY(home.showAddApps());
    home.applyAppPickerChanges({{"org.chat.desktop", "Chat"}}, {});
    QVERIFY(home.presetDraftIsDirty());
    home.cancelPresetChanges();
    QVERIFY(!home.isEditingPreset());
    QVERIFY(!home.presetDraftIsDirty());
    QVERIFY(home.draftBlockedApps().isEmpty());
    // The draft was dropped and built again from the saved rules.
    QCOMPARE(f.store->homePresetDrafts().value(work.id).blockedAppBundleIDs, QStringList());
    f.clock().runPending();
    QCOMPARE(home.keyboardFocusTarget(), std::optional(Target::plain(Target::editPreset)));
  }

  void refusedWrites() {
    Fixture f;
    // Captured by reference, so the test can let writes fail and succeed again while the same
    // store is in use.
    bool writes = true;
    f.save = [&writes](const QList<FocusSessionPreset>& list, UserDefaults& d, const QString& key, bool allows) {
      return writes && SessionStore::Persistence::save(list, d, key, allows);
    };
    // Builds the store again, now with the save function above.
    f.makeStore();
    // Nine of the ten presets the store takes. The editor may still open, and the preset made
    // elsewhere further down fills the last place before this one is saved.
    for (int i = 0; i < 9; ++i) f.add(preset(QStringLiteral("P%1").arg(i)));
    auto& home = f.shown();
    home.openPresetEditorForNew();
    home.setDraftPresetName("Tenth");
    home.addWebsitesPressed({"x.example"});

    writes = false;
    // The storage refuses here, not the limit, so Home offers the storage reset and not the limit
    // alert. The test turns the writes back on later to get the other refusal from the same draft.
    home.savePresetDraft();
    QVERIFY(home.showStorageResetConfirmation());
    QVERIFY(home.isCreatingPreset());  // the draft stays for another try
    home.setShowStorageResetConfirmation(false);

    writes = true;
    f.add(preset("Made elsewhere"));
    home.savePresetDraft();
    QVERIFY(home.showPresetLimitAlert());
    QVERIFY(home.isCreatingPreset());
    QCOMPARE(home.draftPresetName(), QString("Tenth"));
  }

  // The state is checked again at Begin, because a session can start while the question is open.
  // The question closes with a message and nothing reaches the engine.
  void beginLosingARaceIsReported() {
    Fixture f;
    const auto work = f.add(preset("Work"));
    auto& home = f.shown(true);
    f.requestStart(work.id);
    QVERIFY(home.showDurationModal());
    home.setSessionState(State::active);  // a scheduled session started meanwhile
    home.beginDuration(1500);
    QVERIFY(f.starts.isEmpty());
    QCOMPARE(f.errors, QStringList{KelvoFocusViewModel::kSessionAlreadyRunningMessage});
    QVERIFY(!home.showDurationModal());
  }

  // ------------------------------------------------------------ keyboard order

  void keyboardOrderOfEachSituation() {
    {
      Fixture f;
      auto& home = f.shown();
      QCOMPARE(keys(home.rootKeyboardFocusOrder()), QStringList{"createEmptyPreset"});
      QVERIFY(home.moveRootKeyboardFocus(true));
      QVERIFY(home.moveRootKeyboardFocus(true));  // a one-control order wraps to itself
      QCOMPARE(home.keyboardFocusKey(), QString("createEmptyPreset"));
    }
    Fixture f;
    auto work = f.add(preset("Work", {"a.example"}, {"org.chat.desktop"}));
    auto other = preset("Other");
    other.createdAt = kBase.addDays(-40);
    other = f.add(other);
    f.blockReasons.insert(work.id, "blocked");
    auto& home = f.shown();
    // The shown preset has no Use control, only Delete. "Work" comes first as the newer of the
    // two.
    const QStringList library{"savedPresetCreate", del(work), use(other), del(other)};
    // Read-only, blocks an app, cannot start.
    QCOMPARE(keys(home.rootKeyboardFocusOrder()), QStringList({"editPreset", "durationMenu"}) + library);
    // Can start.
    f.blockReasons.clear();
    QCOMPARE(keys(home.rootKeyboardFocusOrder()), QStringList({"editPreset", "durationMenu", "startFocus"}) + library);
    // Under an enabled schedule.
    f.scheduled.insert(work.id);
    QCOMPARE(keys(home.rootKeyboardFocusOrder()), QStringList({"editPreset", "viewSchedule"}) + library);
    f.scheduled.clear();
    // Editing: every rule, both add controls, cancel and save.
    home.beginEditingPreset();
    home.applyAppPickerChanges({{"org.game.desktop", "Game"}}, {});
    // The rules come from the draft, so the unsaved game is listed as well. The duration menu and
    // Start Focus are not reachable while editing.
    QCOMPARE(keys(home.rootKeyboardFocusOrder()),
             QStringList({"removeBlockedApp:org.chat.desktop", "removeBlockedApp:org.game.desktop", "addBlockedApp",
                          "removeWebsite:a.example", "addWebsite", "cancelPresetChanges", "savePreset"}) +
                 library);
    // The other preset, without apps, read-only: "Choose apps" joins after Edit.
    home.selectPreset(other);
    QCOMPARE(keys(home.rootKeyboardFocusOrder()),
             QStringList({"editPreset", "addBlockedApp", "durationMenu", "startFocus", "savedPresetCreate", use(work),
                          del(work), del(other)}));
    // Creating.
    home.openPresetEditorForNew();
    // No saved preset is shown while a new one is being made, so both of them have a Use control
    // here.
    QCOMPARE(keys(home.rootKeyboardFocusOrder()),
             QStringList({"presetName", "addBlockedApp", "addWebsite", "cancelNewPreset", "savePreset",
                          "savedPresetCreate", use(work), del(work), use(other), del(other)}));
  }

  // The stored bytes cannot be read, so the reset control comes first. Save is left out of the
  // editor's order, unlike with a readable store, where it is listed even before anything is
  // filled in.
  void keyboardOrderWithUnreadableStorage() {
    Fixture f;
    f.defaults().set(SessionStore::kDefaultStorageKey, QByteArray("{"));
    f.makeStore();
    auto& home = f.shown();
    QCOMPARE(keys(home.rootKeyboardFocusOrder()), (QStringList{"resetPresetStorage", "createEmptyPreset"}));
    home.openPresetEditorForNew();
    QCOMPARE(keys(home.rootKeyboardFocusOrder()),
             (QStringList{"resetPresetStorage", "presetName", "addBlockedApp", "addWebsite", "cancelNewPreset"}));
  }

  // "last" stands for the last control: the shown preset's delete control in the library.
  void movingTheFocus_data() {
    // The full order here is editPreset, durationMenu, startFocus, savedPresetCreate and the
    // delete control. An unknown or empty starting point counts as being outside it: forward
    // enters at the first control, backward at the last.
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QString>("to");
    QTest::newRow("tab from nothing") << "" << true << "editPreset";
    QTest::newRow("shift-tab from nothing") << "" << false << "last";
    QTest::newRow("tab from a control not in the order") << "sidebarHome" << true << "editPreset";
    QTest::newRow("shift-tab from a control not in the order") << "sidebarHome" << false << "last";
    QTest::newRow("tab wraps") << "last" << true << "editPreset";
    QTest::newRow("shift-tab wraps") << "editPreset" << false << "last";
    QTest::newRow("tab steps") << "editPreset" << true << "durationMenu";
    QTest::newRow("shift-tab steps") << "last" << false << "savedPresetCreate";
  }
  void movingTheFocus() {
    QFETCH(QString, from);
    QFETCH(bool, forward);
    QFETCH(QString, to);
    Fixture f;
    const auto work = f.add(preset("Work", {}, {"org.chat.desktop"}));
    auto& home = f.shown();
    const QString last = del(work);
    // The delete key contains an id made in this run, so the table cannot spell it out and the
    // word is replaced here.
    home.focusByKey(from == "last" ? last : from);
    // 3 moves forward and 4 backward. The result says that Home used the command; for the others
    // in onlyTabKeysAreUsed it is false and the focus stays unset.
    QVERIFY(home.handleKeyboardCommand(forward ? 3 : 4));
    QCOMPARE(home.keyboardFocusKey(), to == "last" ? last : to);
  }

  void onlyTabKeysAreUsed() {
    Fixture f;
    f.add(preset("Work"));
    auto& home = f.shown();
    for (int command : {0, 1, 2, 5, 6, 7}) QVERIFY(!home.handleKeyboardCommand(command));
    QVERIFY(!home.keyboardFocusTarget());
  }

  // At most one part of the screen has the keys at a time. Home's own ring needs three things: the
  // window has given it the keyboard, the session is idle, and no dialog, pop-over or alert is
  // open. The test breaks one of them at a time and restores it before the next.
  void whoHasTheKeyboard() {
    Fixture f;
    f.add(preset("Work"));
    auto& home = f.shown();
    QVERIFY(!home.keyboardLayerIsActive());  // the window has not given it
    home.setKeyboardNavigationIsActive(true);
    QVERIFY(home.keyboardLayerIsActive());
    home.openAddApps();
    QVERIFY(!home.keyboardLayerIsActive());
    QVERIFY(home.appChooserKeyboardIsActive());
    QVERIFY(!home.websiteDialogKeyboardIsActive());
    home.setShowAddApps(false);
    home.setShowPresetLimitAlert(true);
    // An alert takes the keys from all three, not just from the ring underneath.
    QVERIFY(!home.keyboardLayerIsActive() && !home.appChooserKeyboardIsActive() && !home.websiteDialogKeyboardIsActive());
    home.setShowPresetLimitAlert(false);
    home.setShowDurationPicker(true);
    QVERIFY(!home.keyboardLayerIsActive());
    home.setShowDurationPicker(false);
    home.setPresetDeletionConfirmationPresented(true);
    QVERIFY(!home.keyboardLayerIsActive());
    home.setPresetDeletionConfirmationPresented(false);
    home.setSessionState(State::active);
    QVERIFY(!home.keyboardLayerIsActive());
  }

  // A card over the screen (Settings, an alert) closes the duration pop-over,
  // as a press outside it does: when the card goes, the keys come back to the
  // screen's own ring, not to a pop-over left open underneath.
  void aCardOverTheScreenClosesTheDurationPopover() {
    Fixture f;
    f.add(preset("Work"));
    auto& home = f.shown();
    home.setKeyboardNavigationIsActive(true);
    home.setShowDurationPicker(true);
    home.setKeyboardNavigationIsActive(false);
    QVERIFY(!home.showDurationPicker());
    home.setKeyboardNavigationIsActive(true);
    QVERIFY(home.keyboardLayerIsActive());
    // After the pop-over is gone, Home must accept the keyboard and pick a target of its own, so
    // the focus is not left without a place.
    QVERIFY(home.takeKeyboard());
    QVERIFY(home.keyboardFocusTarget());
  }

  // ------------------------------------------------------------ launch bar

  void headerAndLaunchBar() {
    Fixture f;
    auto& home = f.shown();
    using H = KelvoFocusViewModel::HeaderAction;
    using L = KelvoFocusViewModel::LaunchBarForm;
    QCOMPARE(home.commandTitle(), QString("No focus preset"));
    QCOMPARE(home.commandSubtitle(), std::optional<QString>("Create a preset to start a session"));
    QCOMPARE(home.presetBadgeSymbol(), QString("plus"));
    QCOMPARE(home.headerAction(), H::createPreset);
    QCOMPARE(home.launchBarForm(), L::none);

    home.openPresetEditorForNew();
    QCOMPARE(home.commandTitle(), QString("New focus preset"));
    QCOMPARE(home.commandSubtitle(), std::nullopt);
    QCOMPARE(home.headerAction(), H::none);
    QCOMPARE(home.launchBarForm(), L::none);
    home.cancelNewPresetCreation();

    auto work = preset("Work", {}, {"org.chat.desktop"});
    work.excludedSystemAppBundleIDs = {"org.files.desktop", "org.terminal.desktop"};
    work.icon = "book";
    // No call to the home model: it takes up the new preset by itself because nothing else was
    // shown. The subtitle leaves out what counts zero, so there is no "0 sites" in it.
    work = f.add(work);
    QCOMPARE(home.commandTitle(), QString("Work"));
    QCOMPARE(home.commandSubtitle(), std::optional<QString>("1 app \u00B7 2 system apps off"));
    QCOMPARE(home.presetBadgeSymbol(), PresetIconCatalog::symbolName("book"));
    QCOMPARE(home.headerAction(), H::edit);
    QCOMPARE(home.launchBarForm(), L::controls);
    f.scheduled.insert(work.id);
    QCOMPARE(home.launchBarForm(), L::scheduled);
    f.scheduled.clear();
    home.beginEditingPreset();
    home.addWebsitesPressed({"news.example"});  // the subtitle follows the draft
    QCOMPARE(home.commandSubtitle(), std::optional<QString>("1 app \u00B7 1 site \u00B7 2 system apps off"));
    QCOMPARE(home.headerAction(), H::none);
    QCOMPARE(home.launchBarForm(), L::none);
    QVERIFY(home.commandCanStart());  // edit mode still counts as startable
  }

  // The note is the block reason without the white space around it. A reason of only white space
  // gives an empty note but still blocks, so the note alone cannot tell whether a start is
  // possible.
  void launchNote_data() {
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("note");
    QTest::newRow("none") << QString() << QString();
    QTest::newRow("slot running") << " Schedule is active for Work. Manual focus is unavailable until this time slot ends.\n"
                                  << "Schedule is active for Work. Manual focus is unavailable until this time slot ends.";
    QTest::newRow("only white space") << " \n " << "";
  }
  void launchNote() {
    QFETCH(QString, reason);
    QFETCH(QString, note);
    Fixture f;
    const auto work = f.add(preset("Work"));
    // A null string means no reason at all, so no entry is made. isEmpty() would be the wrong
    // test, as an empty reason is a block of its own.
    if (!reason.isNull()) f.blockReasons.insert(work.id, reason);
    auto& home = f.shown();
    QCOMPARE(home.launchNote(), note);
    QCOMPARE(home.commandCanStart(), reason.isNull());
  }

  void startFromTheLaunchBar() {
    Fixture f;
    const auto work = f.add(preset("Work", {"a.example"}));
    auto& home = f.shown();
    home.setDurationSeconds(2700);
    QCOMPARE(home.durationLabel(), QString("45 min"));
    home.beginEditingPreset();
    home.addWebsitesPressed({"b.example"});  // unsaved: started as it is
    home.beginCommandSession();
    QCOMPARE(f.starts.size(), 1);
    QCOMPARE(f.starts[0].second, qint64(2700));
    QCOMPARE(f.starts[0].first.blockedDomains, (QStringList{"a.example", "b.example"}));
    // Starting does not save: the session blocks both websites, while the saved preset still has
    // one and the edit remains open. The length is the chosen one, 45 * 60 = 2700 seconds.
    QCOMPARE(f.store->getSession(work.id)->blockedDomains, QStringList{"a.example"});
    QCOMPARE(home.selectedPresetID(), std::optional(work.id));
  }

  // A start this screen asked for moves the keys to the session, which says
  // it: the window is told while it runs, so that it does not say it again
  // (a start from elsewhere it does say). The engine changes state within
  // the start, as the live one does.
  void homesOwnStartIsLeftToTheKeys_data() {
    QTest::addColumn<QString>("start");
    QTest::newRow("Home's Start Focus") << "launch bar";
    QTest::newRow("How long?'s Start Focus") << "How long?";
  }
  void homesOwnStartIsLeftToTheKeys() {
    QFETCH(QString, start);
    Fixture f;
    const auto work = f.add(preset("Work", {"a.example"}));
    auto& home = f.shown(true);
    // Lets moves queued by appearing finish first, so they do not mix with what the start itself
    // sets off.
    f.clock().runPending();
    bool markedHere = false;
    f.whileStarting = [&] {
      // The mark has to be read from inside the start, since it is already gone again by the time
      // the call returns. Both ways of starting must set it and take it back.
      markedHere = f.root->isStartingHere();
      home.setSessionState(State::active);
    };
    if (start == "launch bar") {
      home.beginCommandSession();
    } else {
      // Opens the question directly, without a notification, as this test is about what happens at
      // Begin.
      home.presentExternalPresetStart(work);
      QVERIFY(home.showDurationModal());
      home.beginDuration(1500);
    }
    QCOMPARE(f.starts.size(), 1);
    QVERIFY(home.isSessionRunning());
    QVERIFY(markedHere);
    QVERIFY(!f.root->isStartingHere());
  }

  // The length is kept in the store in seconds, with negative values raised to 0. The label
  // changes form at longer times: 1500 is "25 min", while 5400 is 90 minutes and reads "1 h 30 m".
  void durationValue_data() {
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("label");
    QTest::newRow("no limit") << 0 << 0 << "No limit";
    QTest::newRow("negative") << -300 << 0 << "No limit";
    QTest::newRow("25 minutes") << 1500 << 1500 << "25 min";
    QTest::newRow("launch default") << 5400 << 5400 << "1 h 30 m";
  }
  void durationValue() {
    QFETCH(int, set);
    QFETCH(int, stored);
    QFETCH(QString, label);
    Fixture f;
    auto& home = f.shown();
    home.setDurationSeconds(set);
    QCOMPARE(f.store->selectedLaunchDurationSeconds(), qint64(stored));
    QCOMPARE(home.durationLabel(), label);
  }

  // ------------------------------------------------------------ preset limit

  void presetLimitCountsLikeTheStore_data() {
    QTest::addColumn<int>("named");
    QTest::addColumn<bool>("withBlank");
    QTest::addColumn<bool>("opens");
    QTest::newRow("nine") << 9 << false << true;
    QTest::newRow("ten") << 10 << false << false;
    QTest::newRow("nine and a blank-named one") << 9 << true << true;
  }
  void presetLimitCountsLikeTheStore() {
    QFETCH(int, named);
    QFETCH(bool, withBlank);
    QFETCH(bool, opens);
    Fixture f;
    QList<FocusSessionPreset> stored;
    for (int i = 0; i < named; ++i) stored << preset(QStringLiteral("P%1").arg(i));
    // Put in the middle, so that presets follow it as well as precede it.
    if (withBlank) stored.insert(3, preset("  \n"));
    f.defaults().set(SessionStore::kDefaultStorageKey, envelope(stored));
    f.makeStore();
    auto& home = f.shown();
    home.openPresetEditorForNew();
    QCOMPARE(home.isCreatingPreset(), opens);
    QCOMPARE(home.showPresetLimitAlert(), !opens);
    // What Home lets the user begin, the store takes.
    QCOMPARE(f.store->createSessionResult(preset("One more")) == Result::success, opens);
  }

  // ------------------------------------------------------------ storage recovery

  void brokenStoreShowsTheBannerAndResetsSafely() {
    Fixture f;
    // JSON cut off in the middle, as an interrupted write could leave it.
    const QByteArray damaged = "{\"version\":1,\"payload\":[{\"id\":";
    f.defaults().set(SessionStore::kDefaultStorageKey, damaged);
    f.makeStore();
    auto& home = f.shown();
    QVERIFY(home.showsRecoveryBanner());
    QCOMPARE(home.launcherSituation(), KelvoFocusViewModel::Situation::empty);

    home.requestStorageReset();
    QVERIFY(home.showStorageResetConfirmation());
    home.setShowStorageResetConfirmation(false);  // "Cancel"
    QVERIFY(home.showsRecoveryBanner());
    // The bytes are compared and not just the banner: neither opening Home on a damaged store nor
    // cancelling the reset may write over what might still be recovered.
    QCOMPARE(f.defaults().data(SessionStore::kDefaultStorageKey), std::optional(damaged));

    home.requestStorageReset();
    home.confirmStorageReset();
    QVERIFY(!home.showStorageResetConfirmation());
    QVERIFY(!home.showsRecoveryBanner());
    QVERIFY(!home.hasPresetSaveError());
    QVERIFY(f.store->sessions().isEmpty());
    // The reset moves the damaged bytes, unchanged, to a list under a separate key before the
    // store starts empty. One entry shows that they were set aside once and not again on each
    // load.
    QCOMPARE(f.defaults().array(RecoverableDefaults::quarantineKey(SessionStore::kDefaultStorageKey))
                 .value_or(QVariantList()),
             QVariantList{damaged});
  }
};

// Supplies main() with the application object the tests need. As the test class is declared in
// this source file, the code moc generates for it has to be included below, after the class.
QTEST_MAIN(FocusViewModelTest)
#include "tst_focusviewmodel.moc"
