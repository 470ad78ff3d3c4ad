// The keyboard and screen-reader walk over every screen of the real windows,
// in its main states, with reduce motion off and on (KeyboardWalk.h says what
// it checks). A failure lists every fault found, with its screen.
#include <QAccessible>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QTest>

#include "app/onboarding/OnboardingFlowWindow.h"
#include "app/onboarding/OnboardingSystemLive.h"
#include "app/shell/MainWindowController.h"
#include "account/KelvoAccountStorage.h"
#include "account/KelvoSupabaseService.h"
#include "platform/Accessibility.h"
#include "platform/Keychain.h"
#include "platform/fake/FakeAccessibility.h"
#include "platform/fake/FakeBrowserInstallations.h"
#include "platform/fake/FakeBrowserScriptHost.h"
#include "platform/fake/FakeFolderChooser.h"
#include "platform/fake/InMemoryKeychain.h"
#include "session/RecoverableDefaultsPersistence.h"
#include "session/ScheduleStore.h"
#include "session/SessionFeedbackRouter.h"
#include "session/SessionStore.h"
#include "support/AnimationClock.h"
#include "support/FocusHistoryYear.h"
#include "support/ReduceMotion.h"
#include "support/SessionFixture.h"
#include "support/WindowWait.h"
#include "KeyboardWalkKnownFaults.h"
#include "ui/home/KelvoFocusViewModel.h"
#include "ui/session/ActiveSessionViewModel.h"
#include "ui/session/BlockedWebsitesPopoverModel.h"
#include "ui/session/SessionAppsPopoverModel.h"
#include "ui/tour/FirstRunTourController.h"
#include "ui/tour/TourMenuBarPanel.h"
#include "ui/whatsnew/KelvoWhatsNewWindowController.h"
#include "web/PermissionsManager.h"
#include "app/statusitem/StatusMenu.h"
#include "enforcement/BlockFeedbackHUD.h"
#include "menubar/MenuFixture.h"
#include "platform/linux/WidgetAlerts.h"
#include "KeyboardWalk.h"
#include "SpokenWalk.h"
#include "SpokenWalkKnownFaults.h"
#include "ShellFixture.h"
#include "WalkStates.h"
#include "WidgetWalk.h"
#include "enforcement/FocusEnforcer.h"
#include "hotkeys/HotkeyManager.h"
#include "ui/main/KelvoRootViewModel.h"
#include "ui/settings/SettingsViewModel.h"
#include "web/WebsiteBlocker.h"
#include "suggestions/BrowserHistorySuggestionStore.h"

namespace {
const QUuid kPresetID = QUuid::fromString(QStringLiteral("{6f1d2c3e-0000-4000-8000-000000000087}"));

// Calls a method of the first object of that class under the window's items.
QObjectList objectsOf(QQuickWindow* window) {
  return window->findChildren<QObject*>() + window->contentItem()->findChildren<QObject*>();
}
bool call(QQuickWindow* window, const char* className, const char* method, QGenericArgument arg = {}) {
  const auto objects = objectsOf(window);
  for (QObject* o : objects)
    if (o->inherits(className)) return QMetaObject::invokeMethod(o, method, arg);
  return false;
}
bool setOn(QQuickWindow* window, const char* className, const char* property, const QVariant& value) {
  const auto objects = objectsOf(window);
  for (QObject* o : objects)
    if (o->inherits(className)) return o->setProperty(property, value);
  return false;
}
// How many shown items of a QML type the tree holds.
int shownOfType(QQuickItem* item, const char* type) {
  int n = item->isVisible() && QByteArray(item->metaObject()->className()).startsWith(type) ? 1 : 0;
  for (QQuickItem* child : item->childItems()) n += shownOfType(child, type);
  return n;
}
// How many shown items of that name the tree holds.
int shownNamed(QQuickItem* item, QLatin1String name) {
  int n = item->isVisible() && item->objectName() == name ? 1 : 0;
  for (QQuickItem* child : item->childItems()) n += shownNamed(child, name);
  return n;
}
// The first item of that name in the window's item tree.
QQuickItem* findItem(QQuickItem* item, QLatin1String name) {
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = findItem(child, name)) return found;
  return nullptr;
}
// Clicks the middle of the shown item of that name, as a user would.
bool clickItem(QQuickWindow* window, const char* name) {
  QQuickItem* item = findItem(window->contentItem(), QLatin1String(name));
  if (!item || !KeyboardWalk::isShown(item)) return false;
  KeyboardWalk::click(window, KeyboardWalk::sceneRect(item).center().toPoint());
  return true;
}
// The tray's tour panel: its own frameless window, shown by the tour.
QQuickWindow* tourPanelWindow() {
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (auto* quick = qobject_cast<QQuickWindow*>(w); quick && quick->isVisible() &&
                                                        quick->contentItem()->findChild<QQuickItem*>(QStringLiteral("tourPanelCard")))
      return quick;
  return nullptr;
}
template <typename T>
T* findModel(QQuickWindow* window) {
  T* found = nullptr;
  (void)QTest::qWaitFor([&] { return (found = window->contentItem()->findChild<T*>()) != nullptr; }, 2000);
  return found;
}
}  // namespace

class TestKeyboardWalk;
// Puts a fresh screen in its state; gives its window.
using Show = std::function<QQuickWindow*(TestKeyboardWalk&)>;

class TestKeyboardWalk : public QObject {
  Q_OBJECT

 public:
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  InMemoryUserDefaults tourDefaults_;
  NotificationCenter tourCenter_;
  // The tray's tour panel, as the program makes it; the tray icon sits at the
  // top right of the screen, so the tour's menu-bar step shows.
  std::unique_ptr<TourMenuBarPanel> tourPanel_;
  std::unique_ptr<FirstRunTourController> tour_;
  std::unique_ptr<Fixture> engine_;
  // The settings store, which a row may have keep no copy of unreadable data
  // (as a full disk would): a reset, which keeps one first, is refused.
  struct Defaults : InMemoryUserDefaults {
    bool refuseQuarantine = false;
    bool refused(const QString& key) const { return refuseQuarantine && key.endsWith(RecoverableDefaults::kQuarantineSuffix); }
    QVariant object(const QString& key) const override { return refused(key) ? QVariant() : InMemoryUserDefaults::object(key); }
    void set(const QString& key, const QVariant& value) override {
      if (!refused(key)) InMemoryUserDefaults::set(key, value);
    }
  };
  std::shared_ptr<Defaults> defaults_ = std::make_shared<Defaults>();
  // The browsers a row installs (none unless it does) and their consent answers.
  std::shared_ptr<FakeBrowserInstallations> browsers_ = std::make_shared<FakeBrowserInstallations>();
  std::shared_ptr<FakeBrowserScriptHost> scriptHost_ = std::make_shared<FakeBrowserScriptHost>();
  // The folder chooser is a dialog of the desktop's own, which the walk never
  // opens: a chooser that opens is closed (cancelled) as the screen settles.
  std::shared_ptr<FakeFolderChooser> folders_ = std::make_shared<FakeFolderChooser>();
  // The stored presets cannot be read, for the whole run: the store reads them once.
  static bool unreadablePresets() { return qEnvironmentVariableIntValue("KELVO_WALK_UNREADABLE_PRESETS") == 1; }
  // One engine makes the views of every main and onboarding window the run
  // opens: each opening still makes its window and every item in it afresh,
  // but compiles no view twice.
  std::unique_ptr<QQmlEngine> qml_;  // outlives the windows it made
  std::unique_ptr<ShellFixture> shell_;
  std::unique_ptr<MainWindowController> main_;
  std::unique_ptr<OnboardingFlowWindow> onboarding_;
  std::unique_ptr<KelvoWhatsNewWindowController> whatsNew_;
  // The main window may end the sign-in screen itself once the card is dismissed.
  QPointer<OnboardingFlowScreen> signIn_;

  void closeAll() {
    if (!tour_->phase().isInactive()) tour_->skip();
    if (main_ && signIn_) main_->navigationModel().dismissAuthentication();
    const bool wasOpen = main_ || onboarding_ || signIn_;
    delete signIn_.data();
    main_.reset();
    shell_.reset();
    onboarding_.reset();
    whatsNew_.reset();
    // What the closed views handed to their scripts ends with them, as it did
    // with an engine of their own.
    if (wasOpen && qml_) {
      qml_->collectGarbage();
      deleteWhatWasLeft();
    }
  }

  // The world a screen starts from: one preset (or none), no schedule, no session.
  void resetWorld(bool withPreset) {
    if (engine_->manager->currentState() != FocusSessionManager::State::idle) engine_->manager->stopSession();
    clock_->runPending();
    SessionStore& store = SessionStore::shared();
    // Home keeps its drafts and the chosen length in the store: a screen starts without the last one's.
    static const qint64 firstDuration = store.selectedLaunchDurationSeconds();
    store.setNewHomePresetDraftActive(false);
    store.setNewHomePresetDraft(std::nullopt);
    store.clearHomePresetDraft();
    store.setSelectedLaunchDurationSeconds(firstDuration);
    ScheduleStore::shared().deleteRules(kPresetID);
    for (const FocusSessionPreset& p : SessionStore::Presets(store.sessions()))  // a copy: each delete replaces the list
      if (p.id != kPresetID || !withPreset) {
        ScheduleStore::shared().deleteRules(p.id);
        store.deleteSession(p.id);
      }
    if (withPreset && store.sessions().isEmpty()) {
      FocusSessionPreset p;
      p.id = kPresetID;
      p.name = QStringLiteral("Deep Work");
      p.blockedDomains = {QStringLiteral("news.example")};
      p.blockedAppBundleIDs = {QStringLiteral("org.gnome.Chess.desktop")};
      p.blockedAppNames = {QStringLiteral("Chess")};
      p.icon = QStringLiteral("target");
      p.createdAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
      (void)store.createSessionResult(p);
    }
  }

  // The settings as the last screen opened: a press's reset puts them back.
  QHash<QString, QVariant> openedDefaults_;

  QQuickWindow* openMain(bool withPreset = true) {
    closeAll();
    resetWorld(withPreset);
    openedDefaults_.clear();
    for (const QString& key : UserDefaults::standard().keys()) openedDefaults_.insert(key, UserDefaults::standard().object(key));
    shell_ = std::make_unique<ShellFixture>();
    main_ = std::make_unique<MainWindowController>(MainWindowController::Dependencies{
        engine_->manager.get(), nullptr, shell_->defaults, shell_->center, shell_->tour,
        [] { return QList<QRect>{QRect(0, 0, 1440, 875)}; }, QStringLiteral("Kelvo"), qml_.get()});
    main_->window()->resize(1100, 760);
    main_->showWindow();
    if (!WindowWait::exposed(main_->window())) return nullptr;
    clock_->runPending();
    return main_->window();
  }
  KelvoFocusViewModel* homeModel() { return main_ ? findModel<KelvoFocusViewModel>(main_->window()) : nullptr; }
  ActiveSessionViewModel* runningSession() {
    if (engine_->manager->currentState() == FocusSessionManager::State::idle) {
      if (!engine_->startQuick(1500)) return nullptr;
      (void)engine_->manager->addBlockedWebsiteDuringSession(QStringLiteral("news.example"));
    }
    KelvoFocusViewModel* model = homeModel();
    if (!model || !QTest::qWaitFor([model] { return model->isSessionRunning(); })) return nullptr;
    return model->activeSession();
  }
  // An account whose every request stays under way: what is typed and sent
  // leaves the step busy, never on to a server.
  static KelvoOnboardingAccount busyAccount() {
    KelvoOnboardingAccount a;
    a.requestEmailOTP = a.resendSignUpConfirmation = a.requestPasswordResetOTP = [](const QString&) {
      return AccountFuture<Done>();
    };
    a.verifyEmailOTP = a.verifyPasswordResetOTP = [](const QString&, const QString&, KelvoOnboardingAccount::Attempt,
                                                     KelvoOnboardingAccount::Authority) {
      return AccountFuture<Done>();
    };
    a.signIn = [](const QString&, const QString&, KelvoOnboardingAccount::Attempt, KelvoOnboardingAccount::Authority) {
      return AccountFuture<Done>();
    };
    a.signUp = [](const QString&, const QString&, KelvoOnboardingAccount::Attempt, KelvoOnboardingAccount::Authority) {
      return AccountFuture<KelvoSignUpResult>();
    };
    a.updatePassword = [](const QString&) { return AccountFuture<Done>(); };
    a.isAnonymousSignInDisabled = [] { return false; };
    return a;
  }

  QQuickWindow* openOnboarding(KelvoOnboardingFlowStep step, bool loginItemFails = false) {
    closeAll();
    KelvoOnboardingSystem system = OnboardingSystemLive::make();
    if (loginItemFails) system.setOpenAtLogin = [](bool) { return QStringLiteral("The login item was refused."); };
    onboarding_ = std::make_unique<OnboardingFlowWindow>(QStringLiteral("Kelvo"), busyAccount(), *clock_,
                                                         std::move(system), qml_.get());
    onboarding_->showCentered();
    if (!WindowWait::exposed(onboarding_->window())) return nullptr;
    if (step != KelvoOnboardingFlowStep::welcome) onboarding_->flowScreen().flow().goTo(step);
    if (loginItemFails) onboarding_->flowScreen().flow().completePreferences();
    return qobject_cast<QQuickWindow*>(onboarding_->window());
  }

  QString world() const {
    QStringList out;
    out << QStringLiteral("session %1").arg(int(engine_->manager->currentState()));
    for (const FocusSessionPreset& p : SessionStore::shared().sessions())
      out << QStringLiteral("preset %1 %2 %3 %4").arg(p.name, p.blockedDomains.join(','), p.blockedAppBundleIDs.join(','), p.icon);
    out << QStringLiteral("tour %1").arg(tour_->phase().isInactive() ? -1 : tour_->phase().stepIndex);
    if (shell_) out << shell_->log;
    return out.join(QLatin1Char('\n'));
  }

  void settle() {
    settleOnce();
    // A dialog's card that a press sent away hands the keys on once its exit
    // has run, on the program's clock (its dismissal delay, under 0.2 s): a
    // screen reader speaks where they land then. Only that long passes, so
    // no other timer of the screen's moves with it. (Without it the walk went
    // on over a card faded out, and pressed none of its controls.)
    if (keysInLeavingCard()) {
      clock_->advance(0.2);
      settleOnce();
    }
    if (spoken_) spoken_->settled();
  }
  void settleOnce() {
    // Queued work first (a press's effect may be posted), then timers and animations.
    QCoreApplication::processEvents();
    folders_->answer(std::nullopt);
    deleteWhatWasLeft();
    clock_->runPending();
    // The browsers' permissions are probed on a thread of their own: the screen
    // that shows them (the permissions step, Settings › Access) waits for the answer.
    (void)QTest::qWaitFor([] { return !PermissionsManager::shared().isBrowserPermissionSnapshotRefreshing(); }, 20000);
    // So are the connection sheet's scan for profiles and a profile's connect;
    // their answers come through the clock.
    (void)QTest::qWaitFor([this] {
      clock_->runPending();
      return !isScanningForProfiles() && BrowserHistorySuggestionStore::shared().connectingProfileIDs().isEmpty();
    }, 20000);
    QCoreApplication::processEvents();
    clock_->runPending();
    AnimationClock clock;
    clock.advance(1200);
    QCoreApplication::processEvents();
    clock_->runPending();
    // A window lays out what changed only when it draws a frame, and the
    // animation clock draws none: without one, hit tests and clicks would meet
    // the places items had before the change. A layout may start animations
    // of its own, so time runs on after each frame.
    for (int round = 0; round < 2; ++round) {
      drawFrames();
      clock.advance(320);
      QCoreApplication::processEvents();
      clock_->runPending();
    }
    deleteWhatWasLeft();
    drawFrames();
  }
  // The keys are in a dialog whose card has gone from the screen (sent away,
  // the card faded out) and waits to be unmade.
  static bool keysInLeavingCard() {
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
      auto* quick = qobject_cast<QQuickWindow*>(w);
      if (!quick || !quick->isVisible() || !quick->activeFocusItem()) continue;
      if (SpokenWalk::drawnOpacity(quick->activeFocusItem()) > 0.01) continue;
      for (QQuickItem* up = quick->activeFocusItem(); up; up = up->parentItem())
        for (QObject* child : up->children())
          if (child->inherits("KelvoModalOverlayModel") && child->property("leaving").toBool()) return true;
    }
    return false;
  }
  // The sign-in card as the program presents it: closed or done, it leaves
  // for Settings' Account page.
  void presentSignIn(OnboardingFlowScreen* screen) {
    const auto done = [this] {
      if (!main_) return;
      main_->navigationModel().dismissAuthentication();
      main_->navigationModel().showSettings(KelvoSettingsRoute::account);
    };
    screen->onFinished = done;
    screen->onCancelled = done;
    main_->navigationModel().presentAuthentication(screen);
  }
  static bool isScanningForProfiles() {
    for (QWindow* w : QGuiApplication::topLevelWindows())
      if (auto* quick = qobject_cast<QQuickWindow*>(w); quick && quick->isVisible())
        for (QObject* o : objectsOf(quick))
          if (o->inherits("BrowserHistoryConnectionSheetModel") && o->property("isDiscovering").toBool()) return true;
    return false;
  }
  // What a closed Loader or pop-up let go of is deleted by the event loop,
  // which a test function does not return to: left, a destroyed alert stays
  // in the overlay and takes clicks and the keys without its bindings.
  static void deleteWhatWasLeft() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  static void drawFrames() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      if (!window->isExposed() || !window->inherits("QQuickWindow")) continue;
      QEvent frame(QEvent::UpdateRequest);
      QCoreApplication::sendEvent(window, &frame);
    }
  }

  void walk(const QString& screen, const Show& show) {
    // What a press stored that the next opening keeps: the session, the
    // presets (the next opening starts with the one preset again) and the
    // settings (back to how they were when the screen opened).
    const auto reset = [this] {
      closeAll();
      if (engine_->manager->currentState() != FocusSessionManager::State::idle) engine_->manager->stopSession();
      clock_->runPending();
      for (const FocusSessionPreset& p : SessionStore::Presets(SessionStore::shared().sessions()))  // a copy, as above
        SessionStore::shared().deleteSession(p.id);
      UserDefaults& defaults = UserDefaults::standard();
      for (const QString& key : defaults.keys())
        if (!openedDefaults_.contains(key)) defaults.remove(key);
      for (auto it = openedDefaults_.cbegin(); it != openedDefaults_.cend(); ++it)
        if (defaults.object(it.key()) != it.value()) defaults.set(it.key(), it.value());
    };
    KeyboardWalk::Walker walker(
        screen, [this, show] { return show(*this); }, [this] { return world(); }, [this] { settle(); }, reset);
    // A card's fade out, the longest of them with room to spare.
    walker.letTimePass = [this] { clock_->advance(0.5); };
    spoken_->screen = screen;
    walker.run();
    spoken_->settled();
    spoken_->screen.clear();
    faults_ << walker.faults;
    // What a screen reader misses prints as such, then fails the row like any
    // other fault (its known faults are listed in SpokenWalkKnownFaults.h).
    for (const QString& line : std::as_const(spoken_->faults)) qWarning().noquote() << "SPOKEN FAULT" << line;
    faults_ << spoken_->faults;
    spoken_->faults.clear();
  }

 private:
  QStringList faults_;
  // What a screen reader says after each key the walk presses (SpokenWalk.h).
  std::unique_ptr<SpokenWalk::Check> spoken_;
  QSet<QString> rowsRun_;  // the rows this run walked, without ", reduce motion"
  QSet<int> knownFound_;   // the listed faults it found

  // Each group runs once with motion and once with reduce motion, as tests of their own (the time limit).
  bool reduce_ = false;
  void addRows(const QList<QPair<QString, Show>>& screens) {
    QTest::addColumn<Show>("show");
    QTest::addColumn<bool>("reduceMotion");
    // KELVO_WALK_PART="2/3": the second of three shares of the rows (a group split for the time limit).
    const QStringList part = qEnvironmentVariable("KELVO_WALK_PART").split(QLatin1Char('/'));
    const int share = part.size() == 2 ? part.at(0).toInt() : 1, shares = part.size() == 2 ? part.at(1).toInt() : 1;
    int index = 0;
    for (const auto& [name, show] : screens)
      if (index++ % std::max(shares, 1) == share - 1)
        QTest::newRow(qPrintable(name + (reduce_ ? QStringLiteral(", reduce motion") : QString()))) << show << reduce_;
  }
  void runRow() {
    QFETCH(Show, show);
    QFETCH(bool, reduceMotion);
    ReduceMotion::Held held(reduceMotion);
    // A control met on an earlier row of the same motion setting was pressed there.
    static bool lastReduceMotion = false;
    if (reduceMotion != lastReduceMotion) KeyboardWalk::Walker::tried().clear();
    lastReduceMotion = reduceMotion;
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    walk(tag, show);
    closeAll();
    // A listed fault still found prints, and does not fail the row.
    const QString row = QString(tag).remove(QStringLiteral(", reduce motion"));
    rowsRun_.insert(row);
    const QList<KeyboardWalk::KnownFault>& known = KeyboardWalk::allKnownFaults();
    for (auto line = faults_.begin(); line != faults_.end();) {
      const QString text = QString(*line).remove(QStringLiteral(", reduce motion"));
      int hit = -1;
      for (int i = 0; i < known.size() && hit < 0; ++i) {
        const KeyboardWalk::KnownFault& k = known.at(i);
        const bool onRow = std::any_of(k.states.cbegin(), k.states.cend(), [&](const QString& state) {
          return state == row && (text.startsWith(state + QStringLiteral(": ")) || text.startsWith(state + QStringLiteral(" > ")));
        });
        if (onRow && text.contains(k.control) && text.contains(k.text)) hit = i;
      }
      if (hit < 0) { ++line; continue; }
      knownFound_.insert(hit);
      qWarning().noquote() << "KNOWN FAULT" << *line;
      line = faults_.erase(line);
    }
    for (const QString& line : std::as_const(faults_)) qWarning().noquote() << "FAULT" << line;
    QVERIFY2(faults_.isEmpty(), qPrintable(QStringLiteral("%1 keyboard and screen-reader faults (the FAULT lines)").arg(faults_.size())));
  }

  using T = TestKeyboardWalk;
  static Show onMain(std::function<bool(T&, QQuickWindow*)> into, bool withPreset = true) {
    return [into, withPreset](T& t) -> QQuickWindow* {
      QQuickWindow* window = t.openMain(withPreset);
      if (!window || !t.homeModel()) return nullptr;
      if (!into(t, window)) return nullptr;
      return window;
    };
  }

 private slots:
  void initTestCase() {
    KeyboardWalk::Walker::tried().clear();
    QAccessible::setActive(true);
    Clock::setShared(clock_);
    UserDefaults::setStandard(defaults_);
    if (unreadablePresets())
      UserDefaults::standard().set(SessionStore::kDefaultStorageKey, QByteArray("{\"version\":1,\"payload\":[{"));
    Keychain::setShared(std::make_shared<InMemoryKeychain>());
    Accessibility::setShared(std::make_shared<FakeAccessibility>());
    // The machine's own browsers would bring a live consent check, answered in
    // its own time, into the Access page (and a running one into a session):
    // only those a row installs are there, with the consent it sets.
    BrowserInstallations::setShared(browsers_);
    BrowserScriptHost::setShared(scriptHost_);
    FolderChooser::setShared(folders_);
    FirstRunTourController::Collaborators c;
    c.steps = TourStep::firstRun();
    c.defaults = &tourDefaults_;
    tourPanel_ = TourMenuBarPanel::live();
    c.menuBarIconFrame = [] { return std::optional<QRectF>(QRectF(1380, 0, 22, 22)); };
    c.menuBarPresenter = tourPanel_.get();
    c.clock = clock_.get();
    c.track = [](const AnalyticsEvent&) {};
    c.center = &tourCenter_;
    c.isMainWindow = [this](QWindow* w) { return main_ && w == main_->window(); };
    tour_ = std::make_unique<FirstRunTourController>(std::move(c));
    FirstRunTourController::setShared(tour_.get());
    engine_ = std::make_unique<Fixture>();
    qml_ = std::make_unique<QQmlEngine>();
    spoken_ = std::make_unique<SpokenWalk::Check>();
  }
  void cleanupTestCase() {
    closeAll();
    qml_.reset();
    // A listed fault no longer found on the rows that ran was mended: its line goes.
    QStringList mended;
    const QList<KeyboardWalk::KnownFault>& known = KeyboardWalk::allKnownFaults();
    for (int i = 0; i < known.size(); ++i) {
      const KeyboardWalk::KnownFault& k = known.at(i);
      const bool ran = std::any_of(k.states.cbegin(), k.states.cend(), [&](const QString& s) { return rowsRun_.contains(s); });
      if (ran && !knownFound_.contains(i) && !k.intermittent) mended << k.states.join(QStringLiteral(" | ")) + QStringLiteral(": ") + k.control + QStringLiteral(": ") + k.kind;
    }
    for (const QString& line : std::as_const(mended)) qWarning().noquote() << "KNOWN FAULT NO LONGER FOUND" << line;
    QVERIFY2(mended.isEmpty(), qPrintable(QStringLiteral("%1 listed known faults are no longer found: take them off the list").arg(mended.size())));
    FirstRunTourController::setShared(nullptr);
    tour_.reset();
    tourPanel_.reset();
    engine_.reset();
    spoken_.reset();
    Accessibility::setShared(nullptr);
    FolderChooser::setShared(nullptr);
  }
  void init() {
    defaults_->refuseQuarantine = false;
    faults_.clear();
    browsers_->locations.clear();
    browsers_->automatable.clear();
  }

  void walkHome_data() {
    const auto withHome = [](std::function<void(KelvoFocusViewModel*)> f) {
      return onMain([f](T& t, QQuickWindow*) {
        f(t.homeModel());
        return true;
      });
    };
    const auto scheduled = [](T& t) {
      FocusScheduleRule rule;
      rule.id = QUuid::createUuid();
      rule.presetID = kPresetID;
      rule.weekdays = FocusScheduleRule::defaultWeekdays();
      rule.startMinuteOfDay = 9 * 60;
      rule.endMinuteOfDay = 17 * 60;
      rule.createdAt = t.clock_->now();
      return ScheduleStore::shared().upsertRuleResult(rule).kind == ScheduleStore::MutationResult::Kind::success;
    };
    addRows({
        {QStringLiteral("Home, no presets"), onMain([](T&, QQuickWindow*) { return true; }, false)},
        {QStringLiteral("Home, presets"), withHome([](KelvoFocusViewModel*) {})},
        {QStringLiteral("Home, preset editor"), withHome([](KelvoFocusViewModel* m) { m->openPresetEditorForNew(); })},
        {QStringLiteral("Home, saved preset in edit mode"), withHome([](KelvoFocusViewModel* m) {
           m->selectPresetByID(kPresetID.toString(QUuid::WithoutBraces));
           m->beginEditingPreset();
         })},
        {QStringLiteral("Home, duration pop-over"), withHome([](KelvoFocusViewModel* m) { m->setShowDurationPicker(true); })},
        {QStringLiteral("Home, duration dialog"), withHome([](KelvoFocusViewModel* m) {
           m->presentExternalPresetStart(SessionStore::shared().sessions().first());
         })},
        {QStringLiteral("Home, app chooser"), withHome([](KelvoFocusViewModel* m) {
           m->openPresetEditorForNew();
           m->openAddApps();
         })},
        {QStringLiteral("Home, app chooser, System Apps"), onMain([](T& t, QQuickWindow* w) {
           t.homeModel()->openPresetEditorForNew();
           t.homeModel()->openAddApps();
           t.settle();
           return call(w, "KelvoAddAppsModel", "selectTab", Q_ARG(QString, QStringLiteral("systemApps")));
         })},
        {QStringLiteral("Home, website dialog"), withHome([](KelvoFocusViewModel* m) {
           m->openPresetEditorForNew();
           m->openAddWebsite();
         })},
        {QStringLiteral("Home, website dialog, connection sheet"), onMain([](T& t, QQuickWindow* w) {
           t.homeModel()->openPresetEditorForNew();
           t.homeModel()->openAddWebsite();
           t.settle();
           return setOn(w, "KelvoAddWebsiteModel", "showsBrowserHistorySheet", true);
         })},
        {QStringLiteral("Home, Can't start session"), onMain([](T&, QQuickWindow* w) {
           SessionFeedbackRouter::shared().pendingStartErrorMessage = QStringLiteral("Kelvo could not start blocking.");
           return call(w, "KelvoRootViewModel", "presentPendingStartError");
         })},
        {QStringLiteral("Home, preset limit alert"), withHome([](KelvoFocusViewModel* m) { m->setShowPresetLimitAlert(true); })},
        {QStringLiteral("Home, storage reset confirmation"),
         withHome([](KelvoFocusViewModel* m) { m->setShowStorageResetConfirmation(true); })},
        {QStringLiteral("Home, delete-preset confirmation"), onMain([](T&, QQuickWindow* w) {
           return call(w, "PresetsTabModel", "requestDelete", Q_ARG(QString, kPresetID.toString(QUuid::WithoutBraces)));
         })},
        {QStringLiteral("Home, scheduled launch bar"), onMain([scheduled](T& t, QQuickWindow*) {
           if (!scheduled(t)) return false;
           // As a user gets there: the rule is made on Schedule, and Home shows it when its tab comes back.
           t.main_->navigationModel().showSchedule();
           t.settle();
           t.main_->navigationModel().showFocus();
           return true;
         })},
        {QStringLiteral("Schedule, a scheduled preset"), onMain([scheduled](T& t, QQuickWindow*) {
           if (!scheduled(t)) return false;
           // As a user gets there: the rule is made on Schedule, and Home shows it when its tab comes back.
           t.main_->navigationModel().showSchedule();
           return true;
         })},
    });
  }
  void walkHome() { runRow(); }
  void walkHomeReduceMotion_data() {
    reduce_ = true;
    walkHome_data();
    reduce_ = false;
  }
  void walkHomeReduceMotion() { runRow(); }

  void walkSession_data() {
    const auto running = [](std::function<bool(ActiveSessionViewModel*)> f) {
      return onMain([f](T& t, QQuickWindow*) {
        ActiveSessionViewModel* s = t.runningSession();
        return s && f(s);
      });
    };
    addRows({
        {QStringLiteral("session"), running([](ActiveSessionViewModel*) { return true; })},
        {QStringLiteral("session, apps pop-over"), running([](ActiveSessionViewModel* s) {
           s->appsPopover()->setOpen(true);
           return true;
         })},
        {QStringLiteral("session, apps pop-over picker"), running([](ActiveSessionViewModel* s) {
           s->appsPopover()->setOpen(true);
           s->appsPopover()->startPicking();
           return true;
         })},
        {QStringLiteral("session, websites pop-over"), running([](ActiveSessionViewModel* s) {
           s->websitesPopover()->setPresented(true);
           return true;
         })},
        {QStringLiteral("session, websites pop-over, Add website"), running([](ActiveSessionViewModel* s) {
           s->websitesPopover()->setPresented(true);
           s->websitesPopover()->startEntering();
           return true;
         })},
        {QStringLiteral("session, websites pop-over, Add website, a draft"), running([](ActiveSessionViewModel* s) {
           s->websitesPopover()->setPresented(true);
           s->websitesPopover()->startEntering();
           s->websitesPopover()->setDraft(QStringLiteral("example.org"));
           return true;
         })},
        {QStringLiteral("session, websites pop-over, history sheet"), running([](ActiveSessionViewModel* s) {
           s->websitesPopover()->setPresented(true);
           s->websitesPopover()->showBrowserHistorySheet();
           return true;
         })},
    });
  }
  void walkSession() { runRow(); }
  void walkSessionReduceMotion_data() {
    reduce_ = true;
    walkSession_data();
    reduce_ = false;
  }
  void walkSessionReduceMotion() { runRow(); }

  void walkScreens_data() {
    QList<QPair<QString, Show>> rows{
        {QStringLiteral("Schedule"), onMain([](T& t, QQuickWindow*) {
           t.main_->navigationModel().showSchedule();
           return true;
         })},
        {QStringLiteral("Statistics"), onMain([](T& t, QQuickWindow*) {
           t.main_->navigationModel().showAnalytics();
           return true;
         })},
        {QStringLiteral("Statistics, history"), onMain([](T& t, QQuickWindow*) {
           static bool recorded = false;
           if (!recorded) FocusHistoryYear::record(FocusHistoryManager::shared(), t.clock_->now(), 21);
           recorded = true;
           t.main_->navigationModel().showAnalytics();
           return true;
         })},
        {QStringLiteral("Schedule, a row that needs attention"), onMain([](T& t, QQuickWindow* w) {
           // A scheduled preset that blocks nothing cannot start: its row says so and offers the fix.
           FocusSessionPreset empty;
           empty.id = QUuid::fromString(QStringLiteral("{6f1d2c3e-0000-4000-8000-000000000088}"));
           empty.name = QStringLiteral("Social Detox");
           empty.icon = QStringLiteral("target");
           empty.createdAt = t.clock_->now();
           if (SessionStore::shared().createSessionResult(empty) != SessionStore::MutationResult::success) return false;
           FocusScheduleRule rule;
           rule.id = QUuid::createUuid();
           rule.presetID = empty.id;
           rule.weekdays = {7};
           rule.startMinuteOfDay = 9 * 60;
           rule.endMinuteOfDay = 17 * 60;
           rule.createdAt = t.clock_->now();
           if (ScheduleStore::shared().upsertRuleResult(rule).kind != ScheduleStore::MutationResult::Kind::success)
             return false;
           t.main_->navigationModel().showSchedule();
           t.settle();
           return shownNamed(w->contentItem(), QLatin1String("fixButton")) == 1;
         })},
        {QStringLiteral("Settings, shortcut recorder"), onMain([](T& t, QQuickWindow* w) {
           t.main_->navigationModel().showSettings(KelvoSettingsRoute::shortcuts);
           t.settle();
           // A click on the first shortcut's keys starts a recording.
           if (!clickItem(w, "shortcutLabel_0")) return false;
           t.settle();
           const QObject* sheet = findItem(w->contentItem(), QLatin1String("shortcutRecorderLoader"));
           return sheet && sheet->property("item").value<QObject*>();
         })},
        {QStringLiteral("sign-in card"), onMain([](T& t, QQuickWindow*) {
           t.signIn_ = new OnboardingFlowScreen(
               OnboardingFlowScreen::Options{KelvoOnboardingPresentationMode::authOnly, KelvoOnboardingAccountSetup::accountless,
                                           std::nullopt, QStringLiteral("Kelvo")},
               busyAccount(), *t.clock_, OnboardingSystemLive::make());
           t.presentSignIn(t.signIn_);
           return true;
         })},
    };
    // The tour at a step, gone on to with Next; where the tour waits for a
    // target to appear, its clock moves on by the wait.
    const auto tourAt = [](T& t, int step) {
      t.tour_->start(TourMode::replay, {});
      for (;;) {
        // The screen reports its targets once laid out; a tour still waiting after that waits out its time.
        for (int tries = 0; tries < 8 && !t.tour_->phase().isShowing(); ++tries) {
          t.settle();
          if (tries >= 2 && t.tour_->phase().isResolving()) t.clock_->advance(0.5);
        }
        if (!t.tour_->phase().isShowing() || t.tour_->phase().stepIndex > step) return false;
        if (t.tour_->phase().stepIndex == step) return true;
        // The rules step shows in the editor of a new preset: the user has pressed "New preset"
        // (Next passes it by otherwise).
        // The tour goes on to it by itself once the editor shows.
        if (TourStep::firstRun().at(step).id == TourStep::ID::presetRules &&
            TourStep::firstRun().at(t.tour_->phase().stepIndex + 1).id == TourStep::ID::presetRules &&
            !t.homeModel()->isCreatingPreset()) {
          t.homeModel()->openPresetEditorForNew();
          continue;
        }
        t.tour_->next();
      }
    };
    for (int step = 0; step < int(TourStep::firstRun().size()); ++step)
      rows << qMakePair(QStringLiteral("tour, step %1").arg(step + 1),
                        onMain([step, tourAt](T& t, QQuickWindow*) { return tourAt(t, step); }));
    // The menu-bar step shows its card in the tray's panel, a window that never takes the focus.
    rows << qMakePair(QStringLiteral("tour, tray panel"), Show([tourAt](T& t) -> QQuickWindow* {
                        if (!t.openMain() || !t.homeModel()) return nullptr;
                        int step = 0;
                        while (step < TourStep::firstRun().size() && TourStep::firstRun().at(step).id != TourStep::ID::menuBar)
                          ++step;
                        if (!tourAt(t, step) || t.tour_->phase().target != TourTargetID::menuBarIcon) return nullptr;
                        t.settle();
                        return tourPanelWindow();
                      }));
    for (const auto& [name, route] : {std::pair{"general", KelvoSettingsRoute::general},
                                      std::pair{"shortcuts", KelvoSettingsRoute::shortcuts},
                                      std::pair{"sound", KelvoSettingsRoute::sound},
                                      std::pair{"access", KelvoSettingsRoute::access},
                                      std::pair{"account", KelvoSettingsRoute::account},
                                      std::pair{"support", KelvoSettingsRoute::support}})
      rows << qMakePair(QStringLiteral("Settings, ") + QLatin1String(name), onMain([route = route](T& t, QQuickWindow*) {
                          t.main_->navigationModel().showSettings(route);
                          return true;
                        }));
    rows << qMakePair(QStringLiteral("Settings, access, browsers"), onMain([](T& t, QQuickWindow* w) {
                        // One browser whose extension answers, one not set up yet.
                        t.browsers_->install(QStringLiteral("org.chromium.Chromium"));
                        t.browsers_->install(QStringLiteral("com.google.Chrome"));
                        t.scriptHost_->setConsentStatus(QStringLiteral("org.chromium.Chromium"), 0);
                        t.scriptHost_->setConsentStatus(QStringLiteral("com.google.Chrome"), -1744);
                        t.main_->navigationModel().showSettings(KelvoSettingsRoute::access);
                        t.settle();
                        return shownOfType(w->contentItem(), "BrowserPermissionRow") == 2;
                      }));
    // Signed in for the rest of the run (the account service keeps its
    // session): these rows come last.
    const auto signedIn = [](T& t) {
      KelvoSupabaseService& account = KelvoSupabaseService::shared();
      if (account.isAuthenticated()) return true;
      KelvoSystemSessionKeychain keychain(Keychain::shared());
      KelvoSupabaseSessionStore store(keychain, UserDefaults::standard());
      const KelvoSupabaseUser user{QStringLiteral("user-1"), QStringLiteral("ann@example.com"), std::nullopt};
      if (store.save({QStringLiteral("access"), QStringLiteral("refresh"), t.clock_->now().toUTC().addDays(30), user, std::nullopt}))
        return false;
      account.restoreSession([](bool) {});
      return QTest::qWaitFor([&account] { return account.isAuthenticated(); }, 5000);
    };
    for (const auto& [name, route] : {std::pair{"account", KelvoSettingsRoute::account},
                                      std::pair{"support", KelvoSettingsRoute::support}})
      rows << qMakePair(QStringLiteral("Settings, %1, signed in").arg(QLatin1String(name)),
                        onMain([route = route, signedIn](T& t, QQuickWindow*) {
                          if (!signedIn(t)) return false;
                          t.main_->navigationModel().showSettings(route);
                          return true;
                        }));
    addRows(rows);
  }
  void walkScreens() { runRow(); }
  void walkScreensReduceMotion_data() {
    reduce_ = true;
    walkScreens_data();
    reduce_ = false;
  }
  void walkScreensReduceMotion() { runRow(); }

  // Run with KELVO_WALK_UNREADABLE_PRESETS set (its own test): Home over presets it cannot read.
  void walkRecovery_data() {
    // Pressed as a screen reader does: the shown control of that name.
    const auto press = [](QQuickWindow* w, const char* name) {
      QQuickItem* item = findItem(w->contentItem(), QLatin1String(name));
      QAccessibleInterface* node = item && KeyboardWalk::isShown(item) ? QAccessible::queryAccessibleInterface(item) : nullptr;
      if (!node || !node->actionInterface()) return false;
      node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
      return true;
    };
    addRows({// First, while the presets are still unreadable: the reset the store refuses.
             {QStringLiteral("Home, unreadable presets, Couldn't save preset"), onMain([press](T& t, QQuickWindow* w) {
                t.defaults_->refuseQuarantine = true;
                KelvoFocusViewModel* m = t.homeModel();
                if (!m->showsRecoveryBanner() || !press(w, "resetPresetStorage")) {
                  qWarning("reset refused: no banner to press");
                  return false;
                }
                t.settle();
                if (!m->showStorageResetConfirmation() || !press(w, "alertButton0")) {  // "Reset Presets"
                  qWarning("reset refused: no confirmation to press");
                  return false;
                }
                t.settle();
                QQuickItem* message = findItem(w->contentItem(), QLatin1String("alertMessage"));
                return m->showsRecoveryBanner() && m->presetSaveErrorMessage() == KelvoFocusViewModel::kStorageResetFailedMessage &&
                       message && KeyboardWalk::isShown(message);
              })},
             {QStringLiteral("Home, unreadable presets"), onMain([](T& t, QQuickWindow*) {
                return t.homeModel()->showsRecoveryBanner();
              })}});
  }
  void walkRecovery() {
    if (!unreadablePresets()) QSKIP("needs KELVO_WALK_UNREADABLE_PRESETS");
    runRow();
  }
  void walkRecoveryReduceMotion_data() {
    reduce_ = true;
    walkRecovery_data();
    reduce_ = false;
  }
  void walkRecoveryReduceMotion() { walkRecovery(); }

  void walkOnboarding_data() {
    QList<QPair<QString, Show>> rows;
    for (const auto& [name, step] :
         {std::pair{"welcome", KelvoOnboardingFlowStep::welcome}, std::pair{"email", KelvoOnboardingFlowStep::email},
          std::pair{"login password", KelvoOnboardingFlowStep::loginPassword},
          std::pair{"password", KelvoOnboardingFlowStep::password}, std::pair{"otp", KelvoOnboardingFlowStep::otp},
          std::pair{"sign-in code", KelvoOnboardingFlowStep::signInCode},
          std::pair{"reset code", KelvoOnboardingFlowStep::resetOTP},
          std::pair{"reset password", KelvoOnboardingFlowStep::resetPassword},
          std::pair{"permissions", KelvoOnboardingFlowStep::permissions},
          std::pair{"preferences", KelvoOnboardingFlowStep::preferences},
          std::pair{"intro", KelvoOnboardingFlowStep::intro}})
      rows << qMakePair(QStringLiteral("onboarding, ") + QLatin1String(name),
                        Show([step = step](T& t) { return t.openOnboarding(step); }));
    rows << qMakePair(QStringLiteral("onboarding, preferences, error box"), Show([](T& t) {
                        return t.openOnboarding(KelvoOnboardingFlowStep::preferences, true);
                      }));
    rows << qMakePair(QStringLiteral("What's New"), Show([](T& t) -> QQuickWindow* {
                        t.closeAll();
                        t.whatsNew_ = std::make_unique<KelvoWhatsNewWindowController>(KelvoWhatsNew::currentEdition(),
                                                                                       [] {}, *t.clock_);
                        t.whatsNew_->present(nullptr);
                        if (!WindowWait::exposed(t.whatsNew_->window())) return nullptr;
                        return t.whatsNew_->window();
                      }));
    addRows(rows);
  }
  void walkOnboarding() { runRow(); }
  void walkOnboardingReduceMotion_data() {
    reduce_ = true;
    walkOnboarding_data();
    reduce_ = false;
  }
  void walkOnboardingReduceMotion() { runRow(); }

  // The walk itself, over small screens that each hold one fault it must
  // report (and one that holds none): what it says on the real screens is
  // worth as much as what it catches here.
  void walkChecks_data() {
    QTest::addColumn<QString>("qml");
    QTest::addColumn<QString>("expected");  // parts (split by |) of one fault it reports; none for a sound screen
    // A button with a ring, pressed by a click, Space, Return and a screen reader.
    const QString button = QStringLiteral(R"(
      T.Button {
        id: b%1; objectName: "b%1"; text: "%2"; Accessible.name: text; x: 10 + %1 * 90; y: 10; width: 80; height: 30
        function accessiblePressAction() { clicked() }
        focusPolicy: Qt.StrongFocus
        onClicked: root.log += "%2;"
        Keys.onReturnPressed: clicked()
        contentItem: Text { text: b%1.text }
        background: Rectangle { border.width: b%1.activeFocus ? 2 : 0; border.color: "blue" }
      })");
    const auto screen = [](const QString& body) {
      return QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Templates as T\nimport Kelvo.Kit\n"
                            "Window { id: root; width: 500; height: 300; visible: true; property string log: \"\"\n%1\n}")
          .arg(body);
    };
    QTest::newRow("sound") << screen(button.arg(0).arg(QLatin1String("Go")) + button.arg(1).arg(QLatin1String("Stop")))
                           << QString();
    // A text with a mouse area: a click and a screen reader press it, no key reaches it.
    QTest::newRow("a link no key reaches")
        << screen(button.arg(0).arg(QLatin1String("Go")) + QStringLiteral(R"(
      Text {
        x: 10; y: 60; text: "Email us instead"
        Accessible.role: Accessible.Link; Accessible.name: text
        Accessible.onPressAction: root.log += "mail;"
        MouseArea { anchors.fill: parent; onClicked: root.log += "mail;" }
      })"))
        << QStringLiteral("\"Email us instead\" (QQuickText) can be pressed, but no Tab, Shift+Tab, F6 or arrow key");
    // Page dots that never take the keys, each selected in turn by the arrows (a pager's Left and Right).
    QTest::newRow("page dots the arrows select")
        << screen(button.arg(0).arg(QLatin1String("Go")) + QStringLiteral(R"(
      property int page: 0
      Shortcut { sequence: "Right"; onActivated: { if (root.page < 2) root.page += 1; root.log += "page;" } }
      Shortcut { sequence: "Left"; onActivated: { if (root.page > 0) root.page -= 1; root.log += "page;" } }
      Row { x: 10; y: 60; spacing: 6
        Repeater { model: 3
          Rectangle { id: dot; required property int index; width: 12; height: 12
            color: index === root.page ? "blue" : "grey"
            Accessible.role: Accessible.Button; Accessible.name: "Slide " + (index + 1)
            Accessible.selected: index === root.page
            function accessiblePressAction() { root.page = dot.index }
            MouseArea { anchors.fill: parent; onClicked: root.page = dot.index } } } })"))
        << QString();
    // A box that takes every key, as a shortcut recorder's does: its Cancel
    // counts as reached only where Escape closes the card as the Cancel does.
    QTest::newRow("a Cancel Escape does not stand for")
        << screen(QStringLiteral(R"(
      Rectangle { id: card; x: 10; y: 10; width: 300; height: 120; border.width: capture.activeFocus ? 2 : 0
        Item { id: capture; anchors.fill: parent; focus: true
          Accessible.role: Accessible.EditableText; Accessible.name: "Record a shortcut"
          Keys.onPressed: (event) => { event.accepted = true; root.log += "key;" }
          Keys.onShortcutOverride: (event) => { event.accepted = true } }
        Text { x: 10; y: 80; text: "Cancel"; Accessible.role: Accessible.Button; Accessible.name: text
          function accessiblePressAction() { card.visible = false }
          MouseArea { anchors.fill: parent; onClicked: card.visible = false } } })"))
        << QStringLiteral("\"Cancel\" (QQuickText) can be pressed, but no Tab, Shift+Tab, F6 or arrow key");
    // A page faded out behind the one shown still holds the keys: Space there
    // presses what nobody sees.
    QTest::newRow("keys on a page that is not shown")
        << screen(button.arg(0).arg(QLatin1String("Go")) +
                  QStringLiteral("Item { objectName: \"contentPage\"; width: 500; height: 300; opacity: 0\n") +
                  button.arg(1).arg(QLatin1String("End")) +
                  QStringLiteral("}\nComponent.onCompleted: b1.forceActiveFocus()"))
        << QStringLiteral("the keys rest on|\"End\"|which is not shown");
    // A card over the window, and the keys left on a control behind it:
    // Space there presses what the card hides. The tour's card is the one
    // exception: the control it lights up, inside its cut-out, stays in reach.
    const QString card = QStringLiteral(R"(
      Item { id: over; objectName: "%1"; anchors.fill: parent; KelvoModal.active: true
        property QtObject model: QtObject { property rect hole: Qt.rect(0, 0, 100, 50) }
        Shortcut { sequence: "Escape"; onActivated: { over.visible = false; b0.forceActiveFocus() } }
        Rectangle { x: 10; y: 100; width: 300; height: 100
          T.Button { id: done; text: "Done"; Accessible.name: text; x: 10; y: 10; width: 80; height: 30
            function accessiblePressAction() { clicked() }
            focusPolicy: Qt.StrongFocus
            onClicked: root.log += "Done;"
            Keys.onReturnPressed: clicked()
            contentItem: Text { text: done.text }
            background: Rectangle { border.width: done.activeFocus ? 2 : 0; border.color: "blue" } } } }
      Component.onCompleted: b0.forceActiveFocus())");
    QTest::newRow("keys behind a card")
        << screen(button.arg(0).arg(QLatin1String("Go")) + card.arg(QLatin1String("card")))
        << QStringLiteral("the keys rest on|\"Go\"|behind");
    QTest::newRow("keys on the control the tour lights up")
        << screen(button.arg(0).arg(QLatin1String("Go")) + card.arg(QLatin1String("tourOverlay"))) << QString();
    QTest::newRow("Return does nothing on a button")
        << screen(QStringLiteral(R"(
      T.Button {
        id: b; text: "Send"; Accessible.name: text; x: 10; y: 10; width: 80; height: 30
        onClicked: root.log += "sent;"
        contentItem: Text { text: b.text }
        background: Rectangle { border.width: b.activeFocus ? 2 : 0; border.color: "blue" }
      })"))
        << QStringLiteral("Return on \"Send\"");
    // A screen with a default button (onboarding's steps) gives it Return
    // whatever has the keys: nothing is right while it is disabled, not while
    // it acts; and what Return does is that button's, not the focused control's.
    const QString withDefault = QStringLiteral(R"(
      T.Button {
        id: d; text: "Continue"; Accessible.name: text; x: 10; y: 60; width: 80; height: 30
        property bool isDefaultAction: true
        enabled: %1
        Accessible.ignored: !enabled  // this small screen cannot report it disabled: kept from a screen reader
        function accessiblePressAction() { clicked() }
        onClicked: root.log += "continued;"
        %2
        contentItem: Text { text: d.text }
        background: Rectangle { border.width: d.activeFocus ? 2 : 0; border.color: "blue" }
      }
      T.Button {
        id: l; text: "%3"; Accessible.name: text; x: 10; y: 10; width: 160; height: 30
        function accessiblePressAction() { clicked() }
        onClicked: root.log += "other;"
        %4
        contentItem: Text { text: l.text }
        background: Rectangle { border.width: l.activeFocus ? 2 : 0; border.color: "blue" }
      })");
    const QString shortcut = QStringLiteral("Shortcut { sequences: [\"Return\"]; enabled: d.enabled; onActivated: d.clicked() }");
    const QString takesReturn = QStringLiteral(
        "Keys.onReturnPressed: clicked(); Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Return }");
    QTest::newRow("Return goes to a disabled default button")
        << screen(withDefault.arg(QLatin1String("false"), shortcut, QLatin1String("Use password instead"), QString()))
        << QString();
    QTest::newRow("Return goes to the default button")
        << screen(withDefault.arg(QLatin1String("true"), shortcut, QLatin1String("Use password instead"), QString()))
        << QString();
    QTest::newRow("Return does nothing, though the default button acts")
        << screen(withDefault.arg(QLatin1String("true"), QString(), QLatin1String("Use a different email"), QString()))
        << QStringLiteral("Return on \"Use a different email\"|the screen's default button \"Continue\"");
    // A focused button presses itself on Return, as on Space, default button or not.
    QTest::newRow("Return presses the focused control, not the default button")
        << screen(withDefault.arg(QLatin1String("true"), shortcut, QLatin1String("Allow Chrome"), takesReturn))
        << QString();
    QTest::newRow("a control offering Press twice")
        << screen(QStringLiteral(R"(
      T.Button {
        id: b; text: "Send"; Accessible.name: text; x: 10; y: 10; width: 80; height: 30
        Accessible.onPressAction: clicked()
        onClicked: root.log += "sent;"
        Keys.onReturnPressed: clicked()
        contentItem: Text { text: b.text }
        background: Rectangle { border.width: b.activeFocus ? 2 : 0; border.color: "blue" }
      })"))
        << QStringLiteral("offers its Press action twice");
    QTest::newRow("a slider's Decrease does nothing")
        << screen(QStringLiteral(R"(
      Slider { id: s; x: 10; y: 10; width: 200; from: 0; to: 10; value: 5; stepSize: 1
        Accessible.name: "Volume"
        onMoved: root.log = "value " + value
        onValueChanged: root.log = "value " + value
        Accessible.onDecreaseAction: {}
      })"))
        << QStringLiteral("its Decrease action does nothing");
    QTest::newRow("the arrows do not move a slider")
        << screen(QStringLiteral(R"(
      Rectangle { id: s; x: 10; y: 10; width: 200; height: 20; property int value: 5
        activeFocusOnTab: true; border.width: activeFocus ? 2 : 0; border.color: "blue"
        Accessible.role: Accessible.Slider; Accessible.name: "Volume"
        Accessible.onIncreaseAction: { value += 1; root.log = "value " + value }
        Accessible.onDecreaseAction: { value -= 1; root.log = "value " + value }
      })"))
        << QStringLiteral("does not move its value");
    QTest::newRow("Escape does not close a pop-over")
        << screen(button.arg(0).arg(QLatin1String("Go")) + QStringLiteral(R"(
      Popup { visible: true; x: 10; y: 60; width: 200; height: 100; closePolicy: Popup.NoAutoClose
        T.Button { id: c; text: "Inside"; Accessible.name: text; width: 80; height: 30; focusPolicy: Qt.StrongFocus
          onClicked: root.log += "inside;"; Keys.onReturnPressed: clicked()
          contentItem: Text { text: c.text }
          background: Rectangle { border.width: c.activeFocus ? 2 : 0; border.color: "blue" } }
      })"))
        << QStringLiteral("Escape does not close");
    QTest::newRow("Shift+Tab walks another ring")
        << screen(button.arg(0).arg(QLatin1String("One")).replace(
                      QLatin1String("Keys.onReturnPressed: clicked()"),
                      QLatin1String("Keys.onReturnPressed: clicked(); Keys.onTabPressed: b2.forceActiveFocus()")) +
                  button.arg(1).arg(QLatin1String("Two")) + button.arg(2).arg(QLatin1String("Three")))
        << QStringLiteral("Shift+Tab does not walk the Tab ring backwards");
    QTest::newRow("a button no one can name")
        << screen(QStringLiteral(R"(
      Text { x: 50; y: 10; text: "Saved"; Accessible.name: text }
      T.AbstractButton { x: 10; y: 10; width: 30; height: 30; onClicked: root.log += "x;" })"))
        << QStringLiteral("takes clicks but no accessible control");
    // What a press brings (a chip with its Remove) is walked too.
    QTest::newRow("a Remove that a press brings does nothing for a screen reader")
        << screen(button.arg(0).arg(QLatin1String("Add")).replace(QLatin1String("root.log += \"Add;\""),
                                                                  QLatin1String("chip.visible = true")) +
                  QStringLiteral(R"(
      Rectangle { id: chip; visible: false; x: 10; y: 60; width: 30; height: 30
        activeFocusOnTab: true; border.width: activeFocus ? 2 : 0; border.color: "blue"
        Accessible.role: Accessible.Button; Accessible.name: "Remove example.org"
        Accessible.onPressAction: {}
        Keys.onSpacePressed: chip.visible = false
        MouseArea { anchors.fill: parent; onClicked: chip.visible = false }
      })"))
        << QStringLiteral("> Press \"Add\"|\"Remove example.org\"|its Press action does nothing, a click does");
    // A button whose words are gone: its name keeps the label it was composed
    // with, it draws an empty box, and pressing it does nothing.
    QTest::newRow("a name with its part left empty")
        << screen(button.arg(0).arg(QLatin1String("Go")) + QStringLiteral(R"(
      T.Button { id: e; text: ""; Accessible.name: "Chromium: " + text; x: 100; y: 10; width: 28; height: 30
        function accessiblePressAction() { clicked() }
        focusPolicy: Qt.StrongFocus
        onClicked: root.log += "e;"
        Keys.onReturnPressed: clicked()
        contentItem: Text { text: e.text }
        background: Rectangle { border.width: e.activeFocus ? 2 : 0; border.color: "blue" } })"))
        << QStringLiteral("\"Chromium: \"");
    QTest::newRow("a button that shows no label")
        << screen(button.arg(0).arg(QLatin1String("Go")) + QStringLiteral(R"(
      T.Button { id: e; text: ""; Accessible.name: "Copy"; x: 100; y: 10; width: 28; height: 30
        function accessiblePressAction() { clicked() }
        focusPolicy: Qt.StrongFocus
        onClicked: root.log += "e;"
        Keys.onReturnPressed: clicked()
        contentItem: Text { text: e.text }
        background: Rectangle { border.width: e.activeFocus ? 2 : 0; border.color: "blue" } })"))
        << QStringLiteral("\"Copy\"|a button that shows no label");
    QTest::newRow("an empty button that does nothing")
        << screen(button.arg(0).arg(QLatin1String("Go")) + button.arg(1).arg(QString())
                                                               .replace(QLatin1String("root.log += \";\""), QLatin1String("{}"))
                                                               .replace(QLatin1String("Accessible.name: text"),
                                                                        QLatin1String("Accessible.name: \"Later\"")))
        << QStringLiteral("\"Later\"|neither its press nor a click does anything");
    QTest::newRow("one element says a part twice")
        << screen(button.arg(0).arg(QLatin1String("Go")).replace(
               QLatin1String("Accessible.name: text"), QLatin1String("Accessible.name: \"news.example.org, \" + text")) +
                  button.arg(1).arg(QLatin1String("news.example.org")).replace(
               QLatin1String("Accessible.name: text"), QLatin1String("Accessible.name: text + \", \" + text")))
        << QStringLiteral("says \"news.example.org\" twice");
    QTest::newRow("neighbours say the same words")
        << screen(button.arg(0).arg(QLatin1String("Go")) + QStringLiteral(R"(
      Row { x: 10; y: 60; spacing: 4
        Rectangle { width: 16; height: 16; color: "red"; Accessible.role: Accessible.Graphic; Accessible.name: "youtube.com" }
        Text { text: "youtube.com"; Accessible.role: Accessible.StaticText; Accessible.name: text } })"))
        << QStringLiteral("says \"youtube.com\" again after");
    QTest::newRow("a picture beside the words it pictures, passed by")
        << screen(button.arg(0).arg(QLatin1String("Go")) + QStringLiteral(R"(
      Row { x: 10; y: 60; spacing: 4
        Rectangle { width: 16; height: 16; color: "red"; Accessible.role: Accessible.Graphic; Accessible.name: "youtube.com"
          Accessible.ignored: true }
        Text { text: "youtube.com"; Accessible.role: Accessible.StaticText; Accessible.name: text } })"))
        << QString();
    // A button that clears a stored value and hides with it, as a shortcut's
    // disable button does: each opening starts from the value as it was, so
    // Shift+Tab meets the ring Tab met.
    QTest::newRow("a press that outlives the window")
        << screen(button.arg(0).arg(QLatin1String("Go")) + QStringLiteral(R"(
      T.Button {
        id: clear; text: "Clear"; Accessible.name: text; x: 100; y: 10; width: 80; height: 30
        visible: !store.cleared
        function accessiblePressAction() { clicked() }
        focusPolicy: Qt.StrongFocus
        onClicked: store.cleared = true
        Keys.onReturnPressed: clicked()
        contentItem: Text { text: clear.text }
        background: Rectangle { border.width: clear.activeFocus ? 2 : 0; border.color: "blue" }
      }
      T.Button {
        id: again; text: "Reset"; Accessible.name: text; x: 190; y: 10; width: 80; height: 30
        function accessiblePressAction() { clicked() }
        focusPolicy: Qt.StrongFocus
        onClicked: { store.cleared = false; root.log += "Reset;" }
        Keys.onReturnPressed: clicked()
        contentItem: Text { text: again.text }
        background: Rectangle { border.width: again.activeFocus ? 2 : 0; border.color: "blue" }
      })"))
        << QString();
  }
  // What the screen reader's judgement (SpokenWalk.h) finds on small screens:
  // a part of the one spoken fault expected, or none.
  void walkSpokenChecks_data() {
    QTest::addColumn<QString>("qml");
    QTest::addColumn<QString>("expected");
    const auto screen = [](const QString& body) {
      return QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Templates as T\n"
                            "Window { id: root; width: 500; height: 300; visible: true; property string log: \"\"\n%1\n}")
          .arg(body);
    };
    const QString link = QStringLiteral(R"(
      Text { x: 10 + %1 * 120; y: 10; text: "%2"; activeFocusOnTab: true
        Accessible.role: Accessible.Link; Accessible.name: text
        function accessiblePressAction() { root.log += "%2;" }
        Keys.onSpacePressed: root.log += "%2;"
        MouseArea { anchors.fill: parent; onClicked: root.log += "%2;" }
        Rectangle { anchors.fill: parent; color: "transparent"; border.width: parent.activeFocus ? 2 : 0 } })");
    // The keys leave a link: its words stay as they were, nothing new shows.
    QTest::newRow("links the keys walk") << screen(link.arg(0).arg(QLatin1String("Terms")) +
                                                   link.arg(1).arg(QLatin1String("Privacy Policy")))
                                         << QString();
    // A press brings a field and its unit: `field` is its name, `moves` whether the keys go into it.
    const QString minutes = QStringLiteral(R"(
      T.Button { id: edit; text: "Edit"; Accessible.name: text; x: 10; y: 10; width: 80; height: 30
        visible: !field.visible; focusPolicy: Qt.StrongFocus
        function accessiblePressAction() { clicked() }
        onClicked: { field.visible = true; %2.forceActiveFocus() }
        Keys.onReturnPressed: clicked()
        contentItem: Text { text: edit.text }
        background: Rectangle { border.width: edit.activeFocus ? 2 : 0 } }
      TextInput { id: field; visible: false; x: 10; y: 60; width: 60; height: 30; text: "90"
        Accessible.role: Accessible.EditableText; Accessible.name: "%1"
        Keys.onEscapePressed: field.visible = false }
      Text { visible: field.visible; x: 80; y: 60; text: "min" }
      T.Button { id: done; text: "Done"; Accessible.name: text; x: 200; y: 10; width: 80; height: 30
        focusPolicy: Qt.StrongFocus
        function accessiblePressAction() { clicked() }
        onClicked: field.visible = false
        Keys.onReturnPressed: clicked()
        contentItem: Text { text: done.text }
        background: Rectangle { border.width: done.activeFocus ? 2 : 0 } })");
    QTest::newRow("a unit shown short, its field named in full")
        << screen(minutes.arg(QLatin1String("Duration in minutes"), QLatin1String("field"))) << QString();
    QTest::newRow("a unit shown short, said nowhere")
        << screen(minutes.arg(QLatin1String("Duration"), QLatin1String("done"))) << QStringLiteral("\"min\" shows and is not said");
    // A state in the name said again where the description begins.
    QTest::newRow("a state said twice")
        << screen(link.arg(0).arg(QLatin1String("Terms")) +
                  link.arg(1).arg(QLatin1String("Maps")).replace(
                      QLatin1String("Accessible.role: Accessible.Link; Accessible.name: text"),
                      QLatin1String("Accessible.role: Accessible.Button; Accessible.name: \"Maps, allowed\"; "
                                    "Accessible.description: \"Allowed. Kelvo never hides this app.\"")))
        << QStringLiteral("\"Allowed\" is said twice");
    // A field named like the dialog it is in: the dialog's name is said as
    // the keys come into it, the field's as its own.
    QTest::newRow("a field named like its dialog")
        << screen(link.arg(0).arg(QLatin1String("Terms")) + QStringLiteral(R"(
      Item { x: 10; y: 60; width: 300; height: 60
        Accessible.role: Accessible.Dialog; Accessible.name: "Rename"
        TextInput { x: 10; y: 10; width: 200; height: 30; text: "Deep work"; activeFocusOnTab: true
          Accessible.role: Accessible.EditableText; Accessible.name: "Rename" } })"))
        << QString();
  }
  // A check's window from its QML, made anew in the engine; null when it does not open.
  static QQuickWindow* openCheckWindow(QQmlEngine& engine, const QString& qml, std::unique_ptr<QObject>& window) {
    window.reset();
    QQmlComponent component(&engine);
    component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/walkcheck.qml")));
    window.reset(component.create());
    if (!window) qWarning().noquote() << component.errorString();
    auto* quick = qobject_cast<QQuickWindow*>(window.get());
    return quick && WindowWait::exposed(quick) ? quick : nullptr;
  }

  void walkSpokenChecks() {
    QFETCH(QString, qml);
    QFETCH(QString, expected);
    // The program's engine, which knows its modules' types.
    QQmlEngine& engine = *qml_;
    // Each row presses its own controls, whatever an earlier row named alike.
    KeyboardWalk::Walker::tried().clear();
    std::unique_ptr<QObject> window;
    const auto open = [&] { return openCheckWindow(engine, qml, window); };
    KeyboardWalk::Walker walker(
        QString::fromLatin1(QTest::currentDataTag()), open,
        [&] { return window ? window->property("log").toString() : QString(); }, [this] { settle(); }, [] {});
    spoken_->screen = QString::fromLatin1(QTest::currentDataTag());
    walker.run();
    spoken_->settled();
    spoken_->screen.clear();
    window.reset();
    const QStringList faults = spoken_->faults;
    spoken_->faults.clear();
    QVERIFY2(walker.faults.isEmpty() || !walker.faults.first().contains(QLatin1String("did not open")),
             qPrintable(walker.faults.join(QLatin1Char('\n'))));
    for (const QString& line : faults) qInfo().noquote() << "SPOKEN FAULT" << line;
    if (expected.isEmpty()) QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    else
      QVERIFY2(std::any_of(faults.cbegin(), faults.cend(), [&](const QString& f) { return f.contains(expected); }),
               qPrintable(QStringLiteral("no spoken fault says \"%1\"").arg(expected)));
  }

  // What the pointer rests on is no part of what a key does: the walk's clicks
  // leave nothing hovered, and a tooltip that opens under the pointer as a key
  // is pressed (as the tour's close button's does, its delay run out on a
  // loaded machine) is neither said nor a new layer.
  void walkPointerRests() {
    const QString qml = QStringLiteral(R"(
      import QtQuick
      import QtQuick.Controls
      import QtQuick.Templates as T
      Window { id: root; width: 500; height: 300; visible: true; property bool armed: false
        T.Button { id: close; objectName: "close"; text: "Close"; Accessible.name: text; x: 10; y: 10; width: 80; height: 30
          focusPolicy: Qt.StrongFocus; hoverEnabled: true
          ToolTip.visible: hovered && root.armed; ToolTip.delay: 0; ToolTip.text: "Close tour"
          Keys.onTabPressed: (event) => { root.armed = true; event.accepted = false }
          contentItem: Text { text: close.text } }
        T.Button { id: next; objectName: "next"; text: "Next"; Accessible.name: text; x: 100; y: 10; width: 80; height: 30
          focusPolicy: Qt.StrongFocus
          contentItem: Text { text: next.text } } })");
    std::unique_ptr<QObject> owner;
    QQuickWindow* window = openCheckWindow(*qml_, qml, owner);
    QVERIFY(window);
    QQuickItem* close = findItem(window->contentItem(), QLatin1String("close"));
    QVERIFY(close);
    const QPoint on = KeyboardWalk::sceneRect(close).center().toPoint();
    KeyboardWalk::click(window, on);
    settle();
    QVERIFY2(!close->property("hovered").toBool(), "the walk's click left the pointer on the button");

    // The pointer put back on the button, as a click that kept it there would leave it.
    QTest::mouseMove(window, on);
    settle();
    QVERIFY(close->property("hovered").toBool());
    close->forceActiveFocus(Qt::TabFocusReason);
    settle();
    spoken_->screen = QStringLiteral("pointer");
    QTest::keyClick(window, Qt::Key_Tab);
    settle();
    spoken_->screen.clear();
    const QStringList faults = spoken_->faults;
    spoken_->faults.clear();
    QVERIFY(window->activeFocusItem() == findItem(window->contentItem(), QLatin1String("next")));
    const bool tipShown = std::any_of(window->contentItem()->childItems().cbegin(), window->contentItem()->childItems().cend(),
                                      [](QQuickItem* overlay) {
                                        const auto items = overlay->childItems();
                                        return overlay->inherits("QQuickOverlay") &&
                                               std::any_of(items.cbegin(), items.cend(), [](QQuickItem* item) {
                                                 const QObject* popup = item->parent();
                                                 return popup && popup->inherits("QQuickToolTip") && item->isVisible();
                                               });
                                      });
    QVERIFY2(tipShown, "the tooltip did not open under the pointer");
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
  }

  void walkChecks() {
    QFETCH(QString, qml);
    QFETCH(QString, expected);
    QQmlEngine engine;
    // What a press stores outside the window, put back by the walk's reset.
    QQmlPropertyMap store;
    store.insert(QStringLiteral("cleared"), false);
    engine.rootContext()->setContextProperty(QStringLiteral("store"), &store);
    std::unique_ptr<QObject> window;
    const auto open = [&] { return openCheckWindow(engine, qml, window); };
    KeyboardWalk::Walker walker(
        QString::fromLatin1(QTest::currentDataTag()), open,
        [&] { return window ? window->property("log").toString() : QString(); }, [this] { settle(); },
        [&] { store.insert(QStringLiteral("cleared"), false); });
    walker.run();
    window.reset();
    for (const QString& line : std::as_const(walker.faults)) qInfo().noquote() << "FAULT" << line;
    if (expected.isEmpty()) {
      QVERIFY2(walker.faults.isEmpty(), qPrintable(walker.faults.join(QLatin1Char('\n'))));
    } else {
      const QStringList parts = expected.split(QLatin1Char('|'));
      const bool found = std::any_of(walker.faults.cbegin(), walker.faults.cend(), [&](const QString& line) {
        const QString text = line.mid(int(qstrlen(QTest::currentDataTag())));  // not the screen's own name
        return std::all_of(parts.cbegin(), parts.cend(), [&](const QString& part) { return text.contains(part); });
      });
      QVERIFY2(found, qPrintable(QStringLiteral("no fault says \"%1\"").arg(expected)));
    }
  }

  // The widget windows: the tray menu (idle and in a session), the block toast and the message boxes.
  void walkWidgetWindows_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("tray menu, idle") << "idle";
    QTest::newRow("tray menu, in a session") << "session";
    QTest::newRow("block toast") << "toast";
    QTest::newRow("message box, two buttons") << "alert";
    QTest::newRow("message box, one button") << "one-button alert";
  }
  void walkWidgetWindows() {
    QFETCH(QString, window);
    closeAll();
    QStringList faults;
    if (window == "idle" || window == "session") {
      // The live menu over a world of its own, made again for each opening.
      std::unique_ptr<StatusMenu> menu;
      std::unique_ptr<MenuWorld> world;
      NotificationCenter center;
      const bool session = window == "session";
      const auto open = [&]() -> QMenu* {
        menu.reset();
        world = std::make_unique<MenuWorld>();
        world->sounds = {MenuSound{"rain", "Rain"}, MenuSound{"river", "River"}};
        world->running = {MenuApp{"mail.desktop", "Mail"}, MenuApp{"chess.desktop", "Chess"}};
        world->domains = {"news.example"};
        if (session) {
          world->state = MenuServices::State::active;
          world->total = world->remaining = 1500;
          world->blockedApps = {{"chess.desktop", "Chess"}};
        }
        menu = std::make_unique<StatusMenu>(std::make_unique<MenuBuilder>(world->services(), center, *clock_));
        menu->menu().popup(QPoint(0, 0));
        return WindowWait::exposed(&menu->menu()) ? &menu->menu() : nullptr;
      };
      const auto seen = [&] {
        QStringList out = world->calls;
        out << world->domains << world->startErrors << QString::number(world->beeps);
        const QSet<QString> chosen = menu->builder().quickFocusSelectedBundleIDs();
        out << QStringList(chosen.cbegin(), chosen.cend());
        if (world->storedDuration) out << QString::number(*world->storedDuration);
        return out.join(QLatin1Char('\n'));
      };
      WidgetWalk::MenuWalker walker(QString::fromLatin1(QTest::currentDataTag()), open, seen);
      walker.run();
      faults = walker.faults;
      menu.reset();
    } else if (window == "toast") {
      BlockFeedbackHUDController::Environment env = BlockFeedbackHUDController::liveEnvironment();
      env.isSuppressed = [] { return false; };
      env.prefersDark = [] { return false; };  // not the desktop's settings portal
      // One for the process, as the program's: its fades outlive the row.
      static BlockFeedbackHUDController* hud = new BlockFeedbackHUDController(*clock_, env);
      const QString text = QStringLiteral("Chess is blocked during your focus session");
      faults = WidgetWalk::walkToast(text, [&] { hud->show(BlockFeedbackPresentation{text, std::nullopt}); });
    } else {
      AlertRequest request;
      request.style = AlertRequest::Style::warning;
      request.message = QStringLiteral("End your focus session and quit?");
      request.informativeText = QStringLiteral("The session ends now.");
      request.buttons = window == "alert" ? QStringList{"Stay", "Quit and End Session"} : QStringList{"OK"};
      WidgetWalk::AlertWalker walker(QString::fromLatin1(QTest::currentDataTag()), request,
                                     [](const AlertRequest& r) { return WidgetAlerts().runModal(r); });
      walker.run();
      faults = walker.faults;
    }
    for (const QString& line : std::as_const(faults)) qWarning().noquote() << "FAULT" << line;
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 keyboard and screen-reader faults (the FAULT lines)").arg(faults.size())));
  }

  // The states the groups above never open: a step busy or refused, a page
  // after a send, a session with its warnings, alerts with their second
  // button (below the class; WalkStates.h holds their stand-ins).
  void walkStates_data();
  void walkStates() { runRow(); }
  void walkStatesReduceMotion_data() {
    reduce_ = true;
    walkStates_data();
    reduce_ = false;
  }
  void walkStatesReduceMotion() { runRow(); }
};

namespace {
// The first object of that class under the window.
QObject* objectOf(QQuickWindow* window, const char* className) {
  const auto objects = objectsOf(window);
  for (QObject* o : objects)
    if (o->inherits(className)) return o;
  return nullptr;
}
// The first item of that QML type in the tree.
QQuickItem* itemOfType(QQuickItem* item, const char* type) {
  if (QByteArray(item->metaObject()->className()).startsWith(type)) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = itemOfType(child, type)) return found;
  return nullptr;
}
// Types the text into what has the keys, a key at a time.
void typeText(QWindow* window, const QString& text) {
  for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
}
// Presses the shown item of that name through its accessible action, as a screen reader would.
bool pressItem(QQuickWindow* window, const char* name) {
  QQuickItem* item = findItem(window->contentItem(), QLatin1String(name));
  QAccessibleInterface* node = item && KeyboardWalk::isShown(item) ? QAccessible::queryAccessibleInterface(item) : nullptr;
  if (!node || !node->actionInterface()) return false;
  node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  return true;
}
}  // namespace

void TestKeyboardWalk::walkStates_data() {
  using WalkStates::StandInAccount;
  using Answer = StandInAccount::Answer;
  using Step = KelvoOnboardingFlowStep;
  // Chromium's standard folder for the connection sheet, in a home of the process's own.
  static WalkStates::BrowserHome browserHome;
  QVERIFY(browserHome.isValid());
  QList<QPair<QString, Show>> rows;

  // ---- the connection sheet with a profile found, then connected
  const auto sheetWithProfile = [](T& t, QQuickWindow* w, bool connect) {
    BrowserHistorySuggestionStore& store = BrowserHistorySuggestionStore::shared();
    for (const BrowserHistoryProfile& p : QList<BrowserHistoryProfile>(store.connectedProfiles())) store.disconnect(p);
    t.homeModel()->openPresetEditorForNew();
    t.homeModel()->openAddWebsite();
    t.settle();
    if (!setOn(w, "KelvoAddWebsiteModel", "showsBrowserHistorySheet", true)) {
      qWarning("the connection sheet: the website dialog did not take it");
      return false;
    }
    t.settle();
    QPointer<QObject> sheet = objectOf(w, "BrowserHistoryConnectionSheetModel");
    // Chromium comes first: its folder is the one this home has.
    if (!sheet || sheet->property("browserNames").toStringList().value(0) != QLatin1String("Chromium")) {
      qWarning("the connection sheet: %s", sheet ? "Chromium is not its first browser" : "not shown");
      return false;
    }
    // The answers come through the program's clock.
    const auto answered = [&](const char* property, int ms) {
      return QTest::qWaitFor([&] {
        t.clock_->runPending();
        return !sheet || sheet->property(property).toBool();
      }, ms) && sheet;
    };
    QMetaObject::invokeMethod(sheet, "findStandardProfiles");
    if (!answered("hasDiscoveredProfiles", 30000)) {
      qWarning("the connection sheet: no profile found");
      return false;
    }
    t.settle();
    if (!connect) return true;
    sheet->setProperty("selectedProfileIndex", 0);
    QMetaObject::invokeMethod(sheet, "connectSelectedProfile");
    if (!answered("hasConnectedProfiles", 30000)) {
      qWarning("the connection sheet: the profile did not connect");
      return false;
    }
    t.settle();
    return true;
  };
  rows << qMakePair(QStringLiteral("Home, website dialog, connection sheet, a profile found"),
                    onMain([=](T& t, QQuickWindow* w) { return sheetWithProfile(t, w, false); }));
  rows << qMakePair(QStringLiteral("Home, website dialog, connection sheet, a profile connected"),
                    onMain([=](T& t, QQuickWindow* w) { return sheetWithProfile(t, w, true); }));
  // ---- onboarding: the permissions step with browser rows, and the account steps
  rows << qMakePair(QStringLiteral("onboarding, permissions, browsers"), Show([](T& t) -> QQuickWindow* {
                      // One browser whose extension answers, one not set up yet.
                      t.browsers_->install(QStringLiteral("org.chromium.Chromium"));
                      t.browsers_->install(QStringLiteral("com.google.Chrome"));
                      t.scriptHost_->setConsentStatus(QStringLiteral("org.chromium.Chromium"), 0);
                      t.scriptHost_->setConsentStatus(QStringLiteral("com.google.Chrome"), -1744);
                      QQuickWindow* w = t.openOnboarding(KelvoOnboardingFlowStep::permissions);
                      if (!w) return nullptr;
                      // As the program does: the step follows the browsers' permissions.
                      OnboardingSystemLive::follow(t.onboarding_->flowScreen().flow());
                      t.settle();
                      const bool rowsShown =
                          shownNamed(w->contentItem(), QLatin1String("browserRow_org.chromium.Chromium")) == 1 &&
                          shownNamed(w->contentItem(), QLatin1String("browserRow_com.google.Chrome")) == 1;
                      return rowsShown ? w : nullptr;
                    }));
  // The onboarding window over an account backend that answers as the row says,
  // at a step with the e-mail address given.
  const auto onboardingAt = [](T& t, Step step, Answer answer) -> KelvoOnboardingFlowView* {
    t.closeAll();
    auto account = std::make_shared<StandInAccount>();
    account->answer = answer;
    t.onboarding_ = std::make_unique<OnboardingFlowWindow>(QStringLiteral("Kelvo"), StandInAccount::of(account),
                                                           *t.clock_, OnboardingSystemLive::make(), t.qml_.get());
    OnboardingSystemLive::follow(t.onboarding_->flowScreen().flow());
    t.onboarding_->showCentered();
    if (!WindowWait::exposed(t.onboarding_->window())) return nullptr;
    KelvoOnboardingFlowView& flow = t.onboarding_->flowScreen().flow();
    flow.setEmail(QStringLiteral("ann@example.com"));
    flow.goTo(step);
    t.settle();
    return &flow;
  };
  const auto onboardingWindow = [](T& t) { return qobject_cast<QQuickWindow*>(t.onboarding_->window()); };
  rows << qMakePair(QStringLiteral("onboarding, log in, busy"), Show([=](T& t) -> QQuickWindow* {
                      KelvoOnboardingFlowView* flow = onboardingAt(t, Step::loginPassword, Answer::never);
                      if (!flow) return nullptr;
                      // Typed into the password field, which has the keys.
                      typeText(onboardingWindow(t), QStringLiteral("correct horse"));
                      if (flow->loginPassword() != QLatin1String("correct horse")) return nullptr;
                      flow->primaryAuthAction();
                      return flow->isAuthRequestInFlight() ? onboardingWindow(t) : nullptr;
                    }));
  rows << qMakePair(QStringLiteral("onboarding, log in, refused"), Show([=](T& t) -> QQuickWindow* {
                      KelvoOnboardingFlowView* flow = onboardingAt(t, Step::loginPassword, Answer::refuses);
                      if (!flow) return nullptr;
                      // Typed into the password field, which has the keys.
                      typeText(onboardingWindow(t), QStringLiteral("correct horse"));
                      if (flow->loginPassword() != QLatin1String("correct horse")) return nullptr;
                      flow->primaryAuthAction();
                      return flow->property("authMessageIsError").toBool() ? onboardingWindow(t) : nullptr;
                    }));
  rows << qMakePair(QStringLiteral("onboarding, confirmation code, Resend code"), Show([=](T& t) -> QQuickWindow* {
                      KelvoOnboardingFlowView* flow = onboardingAt(t, Step::otp, Answer::accepts);
                      if (!flow) return nullptr;
                      t.clock_->advance(KelvoOTPResendCooldown::kWaitSeconds + 1);
                      t.settle();
                      return flow->property("resendEnabled").toBool() ? onboardingWindow(t) : nullptr;
                    }));

  // ---- the sign-in card past its e-mail step
  // The card over the main window, its code sent to the address typed; then
  // the backend answers as the row says.
  const auto signInCode = [](T& t, Answer then) -> KelvoOnboardingFlowView* {
    auto account = std::make_shared<StandInAccount>();
    t.signIn_ = new OnboardingFlowScreen(
        OnboardingFlowScreen::Options{KelvoOnboardingPresentationMode::authOnly, KelvoOnboardingAccountSetup::accountless,
                                      std::nullopt, QStringLiteral("Kelvo")},
        StandInAccount::of(account), *t.clock_, OnboardingSystemLive::make());
    t.presentSignIn(t.signIn_);
    t.settle();
    KelvoOnboardingFlowView* flow = &t.signIn_->flow();
    flow->setEmail(QStringLiteral("ann@example.com"));
    flow->primaryAuthAction();
    t.settle();
    if (flow->property("step").toInt() != KelvoOnboardingFlowView::SignInCode) return nullptr;
    account->answer = then;
    return flow;
  };
  rows << qMakePair(QStringLiteral("sign-in card, code"), onMain([=](T& t, QQuickWindow*) {
                      return signInCode(t, Answer::accepts) != nullptr;
                    }));
  rows << qMakePair(QStringLiteral("sign-in card, code, busy"), onMain([=](T& t, QQuickWindow*) {
                      KelvoOnboardingFlowView* flow = signInCode(t, Answer::never);
                      if (!flow) return false;
                      // Typed into the code field, which has the keys (six digits send it).
                      typeText(t.main_->window(), QStringLiteral("123456"));
                      if (flow->otpCode() != QLatin1String("123456")) return false;
                      flow->primaryAuthAction();
                      return flow->isAuthRequestInFlight();
                    }));
  rows << qMakePair(QStringLiteral("sign-in card, code, refused"), onMain([=](T& t, QQuickWindow*) {
                      KelvoOnboardingFlowView* flow = signInCode(t, Answer::refuses);
                      if (!flow) return false;
                      // Typed into the code field, which has the keys (six digits send it).
                      typeText(t.main_->window(), QStringLiteral("123456"));
                      if (flow->otpCode() != QLatin1String("123456")) return false;
                      flow->primaryAuthAction();
                      return flow->property("authMessageIsError").toBool();
                    }));
  rows << qMakePair(QStringLiteral("sign-in card, code, Resend code"), onMain([=](T& t, QQuickWindow*) {
                      KelvoOnboardingFlowView* flow = signInCode(t, Answer::accepts);
                      if (!flow) return false;
                      t.clock_->advance(KelvoOTPResendCooldown::kWaitSeconds + 1);
                      t.settle();
                      return flow->property("resendEnabled").toBool();
                    }));

  // ---- What's New past its first slide
  for (const int slide : {1, 2})
    rows << qMakePair(QStringLiteral("What's New, slide %1").arg(slide + 1), Show([slide](T& t) -> QQuickWindow* {
                        t.closeAll();
                        t.whatsNew_ = std::make_unique<KelvoWhatsNewWindowController>(KelvoWhatsNew::currentEdition(),
                                                                                       [] {}, *t.clock_);
                        t.whatsNew_->present(nullptr);
                        if (!WindowWait::exposed(t.whatsNew_->window())) return nullptr;
                        t.whatsNew_->pager().select(slide);
                        return t.whatsNew_->pager().index() == slide ? t.whatsNew_->window() : nullptr;
                      }));

  // ---- Settings
  rows << qMakePair(QStringLiteral("Settings, shortcuts, bindings set"), onMain([](T& t, QQuickWindow* w) {
                      HotkeyManager::shared().resetToDefaults();
                      t.main_->navigationModel().showSettings(KelvoSettingsRoute::shortcuts);
                      t.settle();
                      QQuickItem* disable = findItem(w->contentItem(), QLatin1String("shortcutDisable_0"));
                      return disable && KeyboardWalk::isShown(disable);
                    }));
  // Before any row signs in: the keyring refused to give the saved sign-in back.
  rows << qMakePair(QStringLiteral("Settings, account, unreadable sign-in"), onMain([](T& t, QQuickWindow* w) {
                      KelvoSupabaseService& account = KelvoSupabaseService::shared();
                      auto* keychain = dynamic_cast<InMemoryKeychain*>(&Keychain::shared());
                      if (!keychain || account.isAuthenticated()) return false;
                      if (!account.storedSignInReadFailure()) {
                        keychain->failCopy = KeychainStatus::interactionNotAllowed;
                        bool restored = false;
                        account.restoreSession([&restored](bool) { restored = true; });
                        (void)QTest::qWaitFor([&restored] { return restored; }, 5000);
                        keychain->failCopy.reset();
                      }
                      t.main_->navigationModel().showSettings(KelvoSettingsRoute::account);
                      t.settle();
                      QQuickItem* card = findItem(w->contentItem(), QLatin1String("readFailureCard"));
                      return card && KeyboardWalk::isShown(card);
                    }));
  // Signed in for the rest of the run (the account service keeps its session).
  const auto signedIn = [](T& t) {
    KelvoSupabaseService& account = KelvoSupabaseService::shared();
    if (account.isAuthenticated()) return true;
    KelvoSystemSessionKeychain keychain(Keychain::shared());
    KelvoSupabaseSessionStore store(keychain, UserDefaults::standard());
    const KelvoSupabaseUser user{QStringLiteral("user-1"), QStringLiteral("ann@example.com"), std::nullopt};
    if (store.save({QStringLiteral("access"), QStringLiteral("refresh"), t.clock_->now().toUTC().addDays(30), user, std::nullopt}))
      return false;
    account.restoreSession([](bool) {});
    return QTest::qWaitFor([&account] { return account.isAuthenticated(); }, 5000);
  };
  const auto sendSupport = [](T& t, QObject* support) {
    support->setProperty("message", QStringLiteral("The timer stopped before the end of my session."));
    QMetaObject::invokeMethod(support, "send");
    (void)QTest::qWaitFor([support] { return !support->property("isSending").toBool(); }, 5000);
    t.settle();
  };
  // The program's own account service: this build has no backend to reach, so the send fails.
  rows << qMakePair(QStringLiteral("Settings, support, a send failed"), onMain([=](T& t, QQuickWindow* w) {
                      if (!signedIn(t)) return false;
                      t.main_->navigationModel().showSettings(KelvoSettingsRoute::support);
                      t.settle();
                      QQuickItem* screen = itemOfType(w->contentItem(), "SettingsTabView");
                      auto* settings = screen ? screen->property("viewModel").value<SettingsViewModel*>() : nullptr;
                      if (!settings) return false;
                      SettingsSupportModel* support = settings->support();
                      sendSupport(t, support);
                      return support->property("isFailure").toBool();
                    }));
  // The live settings with a support backend that takes the message.
  const auto standInSupport = std::make_shared<WalkStates::StandInSupport>();
  rows << qMakePair(QStringLiteral("Settings, support, a message sent"), onMain([=](T& t, QQuickWindow* w) {
                      if (!signedIn(t)) return false;
                      t.main_->navigationModel().showSettings(KelvoSettingsRoute::support);
                      t.settle();
                      QQuickItem* screen = itemOfType(w->contentItem(), "SettingsTabView");
                      if (!screen) return false;
                      SettingsServices services = liveSettingsServices();
                      services.support.service = standInSupport.get();
                      auto* model = new SettingsViewModel(std::move(services), screen);
                      screen->setProperty("viewModel", QVariant::fromValue(model));
                      QMetaObject::invokeMethod(screen, "ensureModel");
                      model->screenShown();
                      t.settle();
                      sendSupport(t, model->support());
                      return model->support()->isSent() && !standInSupport->sent.isEmpty();
                    }));

  // ---- a running session: the websites pop-over, the warnings, the blocked app
  // A session of the one preset's kind; no browser has refused it yet.
  const auto running = [](std::function<bool(T&, ActiveSessionViewModel*, QQuickWindow*)> f) {
    return onMain([f](T& t, QQuickWindow* w) {
      t.engine_->web->status = {};
      ActiveSessionViewModel* s = t.runningSession();
      return s && f(t, s, w);
    });
  };
  // Chromium turned its extension's access off: the engine blocks it for the session.
  const auto chromiumRefuses = [](T& t) {
    t.engine_->web->status = SessionWebsiteProtection{SessionWebsiteProtection::Kind::unavailable,
                                                      QStringLiteral("Chromium"),
                                                      QStringLiteral("Chromium doesn't let Kelvo read its tabs."),
                                                      QStringLiteral("org.chromium.Chromium")};
    t.engine_->manager->handleWebsiteProtectionStatus(t.engine_->web->status);
    t.settle();
  };
  // The pop-over opens at its entry; once the entry is closed the row "Add website…" takes its place.
  rows << qMakePair(QStringLiteral("session, websites pop-over, entry closed"),
                    running([](T& t, ActiveSessionViewModel* s, QQuickWindow* w) {
                      s->websitesPopover()->setPresented(true);
                      t.settle();
                      s->websitesPopover()->cancelEntering();
                      t.settle();
                      return shownNamed(w->contentItem(), QLatin1String("addWebsiteRow")) == 1;
                    }));
  rows << qMakePair(QStringLiteral("session, websites pop-over, Add website pressed"),
                    running([](T& t, ActiveSessionViewModel* s, QQuickWindow* w) {
                      s->websitesPopover()->setPresented(true);
                      t.settle();
                      s->websitesPopover()->cancelEntering();
                      t.settle();
                      if (!pressItem(w, "addWebsiteRow")) return false;
                      t.settle();
                      return s->websitesPopover()->isEntering() &&
                             shownNamed(w->contentItem(), QLatin1String("websiteEntry")) == 1;
                    }));
  rows << qMakePair(QStringLiteral("session, warnings"), running([=](T& t, ActiveSessionViewModel* s, QQuickWindow* w) {
                      // The window manager refused a switch, a browser refused its tabs, another's tab was not read.
                      s->setEnforcementNotice(FocusEnforcementNotice::activationRefused());
                      chromiumRefuses(t);
                      NotificationCenter::defaultCenter().post(
                          Notifications::websiteBlockerProtectionDidChange,
                          QVariant::fromValue(WebsiteProtectionStatus::warning(
                              QStringLiteral("Firefox"), QStringLiteral("Kelvo couldn't read Firefox's tab."))));
                      t.settle();
                      return !s->accessibilityWarning().isEmpty() && !s->websiteWarning().isEmpty() &&
                             shownNamed(w->contentItem(), QLatin1String("openSettings")) == 1;
                    }));
  rows << qMakePair(QStringLiteral("session, a blocked app"), running([](T& t, ActiveSessionViewModel* s, QQuickWindow*) {
                      s->setEnforcementNotice(FocusEnforcementNotice::blocked(QStringLiteral("discord"),
                                                                              QStringLiteral("Discord")));
                      t.settle();
                      return !s->blockedAppText().isEmpty();
                    }));
  rows << qMakePair(QStringLiteral("session, paused, Open Settings"),
                    running([=](T& t, ActiveSessionViewModel*, QQuickWindow* w) {
                      chromiumRefuses(t);
                      t.engine_->manager->pauseSession();
                      t.settle();
                      QQuickItem* button = findItem(w->contentItem(), QLatin1String("openSettings"));
                      return button && KeyboardWalk::isShown(button) &&
                             button->property("text").toString() == QLatin1String("Open Settings");
                    }));

  // Settings' Access page over a session that refuses Chromium, for each
  // reason, running (its row pauses the session) and paused (its row points
  // to the fix). Chromium's extension is off, or still connected (it reads as
  // allowed) while its reads fail or a window of it is out of its reach. The
  // page reads the window's own session engine.
  for (const auto& [name, why] : {std::pair{"extension off", BrowserRefusal::extensionOff},
                                  std::pair{"reads failing", BrowserRefusal::readsFailing},
                                  std::pair{"private window", BrowserRefusal::privateWindow},
                                  std::pair{"another profile", BrowserRefusal::otherProfile},
                                  std::pair{"private window or another profile", BrowserRefusal::privateOrOtherProfile}})
    for (const bool paused : {false, true})
      rows << qMakePair(QStringLiteral("Settings, access, a session %1 over Chromium, %2")
                            .arg(QLatin1String(paused ? "paused" : "running"), QLatin1String(name)),
                        running([why = why, paused](T& t, ActiveSessionViewModel*, QQuickWindow* w) {
                          t.browsers_->install(QStringLiteral("org.chromium.Chromium"));
                          t.scriptHost_->setConsentStatus(QStringLiteral("org.chromium.Chromium"),
                                                          why == BrowserRefusal::extensionOff ? -1744 : 0);
                          t.engine_->web->status = SessionWebsiteProtection{
                              SessionWebsiteProtection::Kind::unavailable, QStringLiteral("Chromium"),
                              QStringLiteral("Chromium doesn't let Kelvo read its tabs."),
                              QStringLiteral("org.chromium.Chromium"), why};
                          t.engine_->manager->handleWebsiteProtectionStatus(t.engine_->web->status);
                          if (paused) t.engine_->manager->pauseSession();
                          t.settle();
                          t.main_->navigationModel().showSettings(KelvoSettingsRoute::access);
                          t.settle();
                          QQuickItem* screen = itemOfType(w->contentItem(), "SettingsTabView");
                          if (!screen) return false;
                          SettingsServices services = liveSettingsServices();
                          FocusSessionManager* manager = t.engine_->manager.get();
                          services.sessionBlock = [manager](const QString& id) { return sessionBrowserBlock(*manager, id); };
                          services.sessionBlockReason = [manager](const QString& id) { return manager->automationRefusal(id); };
                          services.pauseSession = [manager] { manager->pauseSession(); };
                          auto* model = new SettingsViewModel(std::move(services), screen);
                          // As the live page follows the program's engine.
                          for (auto signal : {&FocusSessionManager::currentStateChanged,
                                              &FocusSessionManager::configurationChanged})
                            QObject::connect(manager, signal, model, [model] { model->browserPermissionsDidChange(); });
                          screen->setProperty("viewModel", QVariant::fromValue(model));
                          QMetaObject::invokeMethod(screen, "ensureModel");
                          model->screenShown();
                          t.settle();
                          const QVariantMap row = model->browserRows().value(0).toMap();
                          return t.engine_->manager->automationRefusal(QStringLiteral("org.chromium.Chromium")) == why &&
                                 shownOfType(w->contentItem(), "BrowserPermissionRow") == 1 &&
                                 row.value("message").toString().endsWith(
                                     paused ? QStringLiteral("Then resume the session.") : QStringLiteral(", then resume."));
                        }));

  // ---- Home's alerts
  // The program's alert over a desktop whose settings have an Accessibility
  // page (this system's own have none, so the live wiring offers only "OK").
  rows << qMakePair(QStringLiteral("Home, Can't start session, Open Settings"), onMain([](T& t, QQuickWindow* w) {
                      KelvoRootViewModel::Services services;
                      services.feedbackRouter = &SessionFeedbackRouter::shared();
                      services.accessibilityPlace = [] {
                        SettingsPlaces::Meaning place;
                        place.kind = SettingsPlaces::Kind::desktopSettings;
                        return place;
                      };
                      services.openAccessibilitySettings = [&t] {
                        if (t.shell_) t.shell_->log << QStringLiteral("accessibility settings");
                      };
                      auto* rules = new KelvoRootViewModel(std::move(services), w->contentItem());
                      QQmlEngine* engine = nullptr;
                      for (QQuickItem* item : w->contentItem()->findChildren<QQuickItem*>())
                        if ((engine = qmlEngine(item))) break;
                      if (!engine) return false;
                      QQmlComponent alert(engine, QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Main/KelvoStartErrorAlert.qml")));
                      QObject* popup = alert.createWithInitialProperties(
                          {{QStringLiteral("viewModel"), QVariant::fromValue(rules)},
                           {QStringLiteral("parent"), QVariant::fromValue(w->contentItem())}});
                      if (!popup) {
                        qWarning() << alert.errors();
                        return false;
                      }
                      popup->setParent(rules);
                      // As the window's own alert: where the keys it gives back are gone, the window places them.
                      for (QQuickItem* item : w->contentItem()->findChildren<QQuickItem*>()) {
                        const int place = item->metaObject()->indexOfMethod("keysAfterSignIn()");
                        if (place < 0) continue;
                        const QMetaObject* alertType = popup->metaObject();
                        QObject::connect(popup, alertType->method(alertType->indexOfSignal("keysLeftNowhere()")), item,
                                         item->metaObject()->method(place));
                        break;
                      }
                      SessionFeedbackRouter::shared().pendingStartErrorMessage = KelvoRootViewModel::kAccessibilitySentence;
                      rules->presentPendingStartError();
                      t.settle();
                      return popup->property("visible").toBool() &&
                             rules->startErrorButtons() == QStringList{"Open Settings", "Cancel"};
                    }));

  addRows(rows);
}

QTEST_MAIN(TestKeyboardWalk)
#include "tst_keyboardwalk.moc"
