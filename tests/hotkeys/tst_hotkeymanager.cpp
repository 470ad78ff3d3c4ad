/*
 * Drives HotkeyManager without a desktop: bindings live in in-memory defaults, keys are registered
 * with a fake, and posted notifications are recorded. A binding is stored as a map of key code and
 * modifiers, then registered under a numeric id. A simulated press of that key, or a direct
 * handleHotKey call with the id, comes back into the manager, which calls a service or posts a
 * notification. Each test builds its own Fixture, so nothing carries over between tests, and most
 * clear the recorder after the setup so that only the step under test is counted.
 */
#include "hotkeys/HotkeyManager.h"
#include "platform/HotKeyCodes.h"
#include "platform/NotificationCenter.h"
#include "platform/fake/FakeGlobalHotKeys.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/NotificationRecorder.h"

#include <QTest>

using Action = HotkeyManager::Action;
using Binding = HotkeyManager::ShortcutBinding;
using Status = HotkeyManager::RegistrationStatus;
using State = FocusSessionManager::State;

namespace {
constexpr quint32 kCmd = HotkeyManager::kCommand;
constexpr quint32 kShift = HotkeyManager::kShift;

// One manager over in-memory defaults, a private center and fake hot keys,
// with the session and stores it acts on as plain fields.
struct Fixture {
  InMemoryUserDefaults defaults;
  NotificationCenter center;
  FakeGlobalHotKeys hotKeys;
  // Only the notifications listed here are recorded, so checks on the size of received say nothing
  // about others.
  NotificationRecorder recorder{center,
                                {Notifications::hotkeyBindingsDidChange, Notifications::hotkeyRegistrationStatusDidChange,
                                 Notifications::appOpenMainWindowRequested, Notifications::appOpenSessionsRequested,
                                 Notifications::appStartPresetRequested}};
  // The services read these fields at the time of the call, so a test can change them after the
  // manager has been built.
  State state = State::idle;
  QStringList calls;
  QList<AnalyticsEvent> tracked;
  QList<HotkeyManager::PresetInfo> presets;
  QList<HotkeyManager::RuleInfo> rules;
  std::optional<QString> blockReason;
  QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
  // Must stay below the fields it uses: members are built in declaration order and destroyed in
  // reverse, so the manager starts with finished objects and goes before them. The services
  // capture this, so a Fixture must not be copied or moved.
  HotkeyManager manager{defaults, center, hotKeys, services()};

  HotkeyManager::Services services() {
    HotkeyManager::Services s;
    s.currentState = [this] { return state; };
    s.pauseSession = [this] { calls << "pause"; };
    s.resumeSession = [this] { calls << "resume"; };
    s.stopSession = [this] { calls << "stop"; };
    s.presentStartError = [this](const QString& m) { calls << "error:" + m; };
    s.presets = [this] { return presets; };
    s.rules = [this] { return rules; };
    s.manualStartBlockReason = [this](const QDateTime&) { return blockReason; };
    s.track = [this](const AnalyticsEvent& e) { tracked << e; };
    s.now = [this] { return now; };
    return s;
  }
  // Writes straight to the defaults, past the checks of updateBinding and without any
  // registration. Tests use it to plant values the manager would refuse, or to change a binding
  // behind its back.
  void store(Action action, const QVariant& value) { defaults.set(HotkeyManager::rawValue(action), value); }
  QVariant stored(Action action) const { return defaults.object(HotkeyManager::rawValue(action)); }
  Status status(Action action) const { return manager.registrationStatuses().value(action); }
};

// Both numbers are signed 64-bit, so that negative and too large values can be stored as well. The
// integer type matters: storedForms shows that a real number is not accepted as a key code.
QVariantMap dict(qint64 keyCode, qint64 modifiers) {
  return {{QStringLiteral("keyCode"), keyCode}, {QStringLiteral("modifiers"), modifiers}};
}
}  // namespace

class TestHotkeyManager : public QObject {
  Q_OBJECT
 private slots:
  void freshInstallStartsUnassignedAndResetGivesTheDefaults() {
    Fixture f;
    f.manager.registerAll();
    for (const Action a : HotkeyManager::allActions()) {
      // Registration itself writes the empty binding, 0 and 0, for an action that had nothing
      // stored.
      QCOMPARE(f.stored(a), QVariant(dict(0, 0)));
      QCOMPARE(f.status(a), Status::disabled());
    }
    QVERIFY(f.hotKeys.registered.isEmpty());

    f.recorder.clear();
    f.manager.resetToDefaults();
    // Four bindings change, yet each notification is posted once for the whole reset.
    QCOMPARE(f.recorder.count(Notifications::hotkeyBindingsDidChange), 1);
    QCOMPARE(f.recorder.count(Notifications::hotkeyRegistrationStatusDidChange), 1);
    // Two encodings meet here: the defaults keep the modifiers as 0x120000, while the hot key
    // layer receives the HotKeyCodes flags. The map key of registered is the action's id, 1 to 4.
    const quint32 flags = HotKeyCodes::kCommandKey | HotKeyCodes::kShiftKey;
    QCOMPARE(f.hotKeys.registered.value(1), (FakeGlobalHotKeys::Key{3, flags}));   // F
    QCOMPARE(f.hotKeys.registered.value(2), (FakeGlobalHotKeys::Key{35, flags}));  // P
    QCOMPARE(f.hotKeys.registered.value(3), (FakeGlobalHotKeys::Key{1, flags}));   // S
    QCOMPARE(f.hotKeys.registered.value(4), (FakeGlobalHotKeys::Key{37, flags}));  // L
    for (const Action a : HotkeyManager::allActions()) QCOMPARE(f.status(a), Status::registered());
    QCOMPARE(f.stored(Action::pauseResume), QVariant(dict(35, 0x120000)));
  }

  void refusedBindingsStoreNothing_data() {
    QTest::addColumn<quint32>("keyCode");
    QTest::addColumn<quint32>("modifiers");
    QTest::newRow("shift alone") << 3u << kShift;
    QTest::newRow("no modifier") << 3u << 0u;
    // The empty binding is refused as input too; clearBinding is the way to unassign an action.
    QTest::newRow("empty") << 0u << 0u;
    QTest::newRow("modifier key") << 56u << kCmd;
    QTest::newRow("function key code") << 63u << kCmd;
  }
  void refusedBindingsStoreNothing() {
    QFETCH(quint32, keyCode);
    QFETCH(quint32, modifiers);
    Fixture f;
    f.manager.registerAll();
    f.recorder.clear();
    QVERIFY(!f.manager.updateBinding(Action::stopSession, {keyCode, modifiers}));
    // The earlier registerAll stored this empty binding, so finding it unchanged shows that the
    // refusal came before any write.
    QCOMPARE(f.stored(Action::stopSession), QVariant(dict(0, 0)));
    QCOMPARE(f.recorder.count(Notifications::hotkeyBindingsDidChange), 0);
  }

  void keyHeldElsewhereFailsOnlyItsAction() {
    Fixture f;
    f.hotKeys.heldElsewhere << FakeGlobalHotKeys::Key{35, HotKeyCodes::kCommandKey | HotKeyCodes::kShiftKey};
    f.manager.resetToDefaults();
    QCOMPARE(f.status(Action::pauseResume), Status::failed(HotkeyManager::kTakenMessage));
    QCOMPARE(f.status(Action::startSession), Status::registered());
    QCOMPARE(f.status(Action::openWindow), Status::registered());
    // Accepted even though the key is taken: the status tells.
    QVERIFY(f.manager.updateBinding(Action::stopSession, {35, kCmd | kShift}));
    QCOMPARE(f.status(Action::stopSession), Status::failed(HotkeyManager::kTakenMessage));
    // The failure shows only in the status, and the binding is stored all the same. Nor is a
    // duplicate refused: pauseResume holds this same key, 35 with Command and Shift, from the
    // reset. Finding such clashes is left to conflictingAction.
    QCOMPARE(f.stored(Action::stopSession), QVariant(dict(35, kCmd | kShift)));
  }

  void changedBindingNeverLeavesTheOldKeyLive() {
    Fixture f;
    f.manager.resetToDefaults();
    QVERIFY(f.manager.updateBinding(Action::openWindow, {49, kCmd}));
    QCOMPARE(f.hotKeys.registered.value(4), (FakeGlobalHotKeys::Key{49, HotKeyCodes::kCommandKey}));
    // 37 with Command and Shift was the default of openWindow. The press must find no taker, since
    // id 4 now stands for key 49 alone.
    QVERIFY(!f.hotKeys.press(37, HotKeyCodes::kCommandKey | HotKeyCodes::kShiftKey));
    f.manager.clearBinding(Action::openWindow);
    QVERIFY(!f.hotKeys.registered.contains(4));
    QCOMPARE(f.status(Action::openWindow), Status::disabled());
  }

  void unregisterAllLeavesNothingLive() {
    Fixture f;
    f.manager.resetToDefaults();
    f.manager.clearBinding(Action::stopSession);
    // The manager is not told of this change, so the key registered by the reset is still live
    // under id 1. unregisterAll has to drop it although the stored binding no longer matches it.
    f.store(Action::startSession, dict(56, kCmd));
    f.manager.unregisterAll();
    QVERIFY(f.hotKeys.registered.isEmpty());
    // The statuses follow the stored bindings: a faulty one is invalid, an empty one disabled, and
    // only a usable one becomes inactive.
    QCOMPARE(f.status(Action::startSession), Status::invalid(HotkeyManager::kModifierOnlyMessage));
    QCOMPARE(f.status(Action::pauseResume), Status::inactive());
    QCOMPARE(f.status(Action::stopSession), Status::disabled());
    QCOMPARE(f.status(Action::openWindow), Status::inactive());
  }

  void handlerFailureAndUnavailableDesktop_data() {
    QTest::addColumn<int>("installResult");
    QTest::addColumn<QString>("message");
    // The enum travels through the table as an int and is cast back in the test.
    QTest::newRow("handler refused") << int(GlobalHotKeys::Result::failed) << HotkeyManager::kHandlerFailedMessage;
    QTest::newRow("wayland") << int(GlobalHotKeys::Result::unavailable) << HotkeyManager::kUnavailableMessage;
  }
  void handlerFailureAndUnavailableDesktop() {
    QFETCH(int, installResult);
    QFETCH(QString, message);
    Fixture f;
    f.hotKeys.installResult = GlobalHotKeys::Result(installResult);
    f.manager.resetToDefaults();
    f.manager.clearBinding(Action::stopSession);
    QCOMPARE(f.status(Action::startSession), Status::failed(message));
    // An action without a key is disabled, not failed, even when the handler could not be
    // installed.
    QCOMPARE(f.status(Action::stopSession), Status::disabled());
    // Without a handler no key is even offered for registration.
    QCOMPARE(f.hotKeys.registerCalls, 0);
    // The next registration tries the handler again.
    f.hotKeys.installResult = GlobalHotKeys::Result::ok;
    // Taken here because the calls above have already made attempts of their own.
    const int installs = f.hotKeys.installCalls;
    f.manager.registerAll();
    QCOMPARE(f.hotKeys.installCalls, installs + 1);
    QCOMPARE(f.status(Action::startSession), Status::registered());
    f.manager.registerAll();
    QCOMPARE(f.hotKeys.installCalls, installs + 1);  // installed once, kept
  }

  void registerAllTwicePostsTheChangeOnce() {
    Fixture f;
    f.manager.registerAll();
    f.manager.registerAll();
    // The first call moves the statuses to disabled and posts; the second arrives at the same
    // statuses and stays silent.
    QCOMPARE(f.recorder.count(Notifications::hotkeyRegistrationStatusDidChange), 1);
  }

  void storedForms_data() {
    QTest::addColumn<QVariant>("stored");
    // A QPoint carries the pair, x as the key code and y as the modifiers.
    QTest::addColumn<QVariant>("expected");  // the binding, or invalid for none
    // A negative code is raised to 0 and not rejected. Here -5 with 1048576, which is 0x100000,
    // reads as key 0 with Command, a usable binding that displayStrings shows as Ctrl+A.
    QTest::newRow("negative key code") << QVariant(dict(-5, 1048576)) << QVariant::fromValue(QPoint(0, 0x100000));
    QTest::newRow("plain") << QVariant(dict(3, 0x120000)) << QVariant::fromValue(QPoint(3, 0x120000));
    QTest::newRow("other bits kept") << QVariant(dict(3, 0x100100)) << QVariant::fromValue(QPoint(3, 0x100100));
    QTest::newRow("string") << QVariant(QStringLiteral("F")) << QVariant();
    QTest::newRow("no modifiers") << QVariant(QVariantMap{{QStringLiteral("keyCode"), qint64(3)}}) << QVariant();
    // The value 3.0 is whole, yet its type is double, so the entire binding counts as unreadable.
    QTest::newRow("real number") << QVariant(QVariantMap{{QStringLiteral("keyCode"), 3.0},
                                                         {QStringLiteral("modifiers"), qint64(0x100000)}})
                                 << QVariant();
    // 4294967296 is one more than a quint32 can hold. Unlike a negative code it is not clamped;
    // the binding is dropped.
    QTest::newRow("too large") << QVariant(dict(4294967296LL, 0x100000)) << QVariant();
  }
  void storedForms() {
    QFETCH(QVariant, stored);
    QFETCH(QVariant, expected);
    Fixture f;
    f.store(Action::startSession, stored);
    // Reading alone is enough to repair an unreadable value: no registration has run before the
    // stored form is checked below.
    const Binding read = f.manager.binding(Action::startSession);
    if (expected.isValid()) {
      const QPoint p = expected.toPoint();
      QCOMPARE(read, (Binding{quint32(p.x()), quint32(p.y())}));
    } else {
      QCOMPARE(read, Binding{});
      QCOMPARE(f.stored(Action::startSession), QVariant(dict(0, 0)));  // replaced by the empty binding
    }
  }

  void unreadableBindingIsReplacedAtRegistration() {
    Fixture f;
    f.store(Action::openWindow, QStringLiteral("junk"));
    // Unlike the junk above, this one can be read but has only Shift, so its action is reported as
    // invalid and not as disabled.
    f.store(Action::pauseResume, dict(3, kShift));
    f.manager.registerAll();
    QCOMPARE(f.stored(Action::openWindow), QVariant(dict(0, 0)));
    QCOMPARE(f.status(Action::openWindow), Status::disabled());
    QCOMPARE(f.status(Action::pauseResume), Status::invalid(HotkeyManager::kNeedsModifierMessage));
    QVERIFY(f.hotKeys.registered.isEmpty());
  }

  void displayStrings_data() {
    QTest::addColumn<quint32>("keyCode");
    QTest::addColumn<quint32>("modifiers");
    QTest::addColumn<QString>("text");
    // The stored Command, Control and Option bits are the Ctrl, Super and Alt keys here.
    QTest::newRow("shift command F") << 3u << 0x120000u << QStringLiteral("Ctrl+Shift+F");
    // 0x1E0000 is Command 0x100000, Option 0x80000, Control 0x40000 and Shift 0x20000 together.
    // The expected text is Super+Ctrl+Alt+Shift+F, which fixes the order in which the modifiers
    // are written.
    QTest::newRow("all four") << 3u << 0x1E0000u << QStringLiteral("Meta+Ctrl+Alt+Shift+F").replace("Meta", "Super");
    QTest::newRow("control alone is Super") << 3u << 0x40000u << QStringLiteral("Super+F");
    QTest::newRow("option alone is Alt") << 3u << 0x80000u << QStringLiteral("Alt+F");
    // A code without a name falls back to its number.
    QTest::newRow("unnamed code") << 10u << kCmd << QStringLiteral("Ctrl+Key 10");
    // Key code 0 is also the letter A, so a binding is empty only when the modifiers are 0 as
    // well; compare the next row.
    QTest::newRow("empty") << 0u << 0u << QStringLiteral("Not Set");
    QTest::newRow("A with a modifier") << 0u << kCmd << QStringLiteral("Ctrl+A");
    QTest::newRow("keypad digit") << 83u << kCmd << QStringLiteral("Ctrl+1");
    QTest::newRow("space") << 49u << kCmd << QStringLiteral("Ctrl+Space");
    QTest::newRow("F5") << 96u << kCmd << QStringLiteral("Ctrl+F5");
    QTest::newRow("keypad multiply") << 67u << kCmd << QStringLiteral("Ctrl+×");
    QTest::newRow("up arrow") << 126u << kCmd << QStringLiteral("Ctrl+Up");
    QTest::newRow("return") << 36u << kCmd << QStringLiteral("Ctrl+Return");
  }
  void displayStrings() {
    QFETCH(quint32, keyCode);
    QFETCH(quint32, modifiers);
    QFETCH(QString, text);
    QCOMPARE(HotkeyManager::displayString({keyCode, modifiers}), text);
  }

  void conflicts() {
    Fixture f;
    f.manager.resetToDefaults();
    const Binding pause = f.manager.binding(Action::pauseResume);
    // The second argument is the action being edited. It is left out of the search, so an action
    // never conflicts with its own binding.
    QCOMPARE(f.manager.conflictingAction(pause, Action::pauseResume), std::nullopt);
    QCOMPARE(f.manager.conflictingAction(pause, Action::stopSession), Action::pauseResume);
    f.store(Action::openWindow, dict(35, 0x120000));
    f.store(Action::stopSession, dict(35, 0x120000));
    // Two holders: the earlier in declaration order.
    QCOMPARE(f.manager.conflictingAction(pause, Action::startSession), Action::pauseResume);
    // Stop and open both hold 35 with 0x120000 now, and pauseResume is left out, so stop is the
    // first match.
    QCOMPARE(f.manager.conflictingAction(pause, Action::pauseResume), Action::stopSession);
  }

  void pressedShortcutActs_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("posted");
    // An empty posted text means that no recorded notification may arrive.
    const auto row = [](const char* name, Action a, State s, QStringList calls, QString posted = {}) {
      QTest::newRow(name) << int(a) << int(s) << calls << posted;
    };
    row("pause while active", Action::pauseResume, State::active, {"pause"});
    row("resume while paused", Action::pauseResume, State::paused, {"resume"});
    row("pause while idle", Action::pauseResume, State::idle, {});
    row("stop while active", Action::stopSession, State::active, {"stop"});
    row("stop while paused", Action::stopSession, State::paused, {"stop"});
    row("stop while idle", Action::stopSession, State::idle, {});
    row("start while active", Action::startSession, State::active, {});
    row("start while paused", Action::startSession, State::paused, {});
    row("open while idle", Action::openWindow, State::idle, {}, Notifications::appOpenMainWindowRequested);
    row("open while paused", Action::openWindow, State::paused, {}, Notifications::appOpenMainWindowRequested);
  }
  void pressedShortcutActs() {
    QFETCH(int, action);
    QFETCH(int, state);
    QFETCH(QStringList, calls);
    QFETCH(QString, posted);
    Fixture f;
    f.manager.resetToDefaults();
    // The reset has posted its own notifications, which would spoil the size check below.
    f.recorder.clear();
    f.state = State(state);
    const Binding binding = f.manager.binding(Action(action));
    // The stored modifiers must be translated to the flags the key was registered with, or the
    // fake would not find it.
    QVERIFY(f.hotKeys.press(binding.keyCode, HotkeyManager::hotKeyModifierFlags(binding.modifiers)));
    QCOMPARE(f.calls, calls);
    // Use is tracked once per press, also in the rows where the state lets the shortcut do
    // nothing, such as pause while idle.
    QCOMPARE(f.tracked.size(), 1);
    QCOMPARE(f.tracked.first().name, QStringLiteral("shortcut_used"));
    QCOMPARE(f.tracked.first().properties.value(QStringLiteral("action")),
             AnalyticsValue(HotkeyManager::rawValue(Action(action))));
    QCOMPARE(f.recorder.received.size(), posted.isEmpty() ? 0 : 1);
    if (!posted.isEmpty()) QCOMPARE(f.recorder.received.first().name, posted);
  }

  void unknownIdDoesNothing() {
    Fixture f;
    f.manager.resetToDefaults();
    f.recorder.clear();
    // The four actions use the ids 1 to 4, so 99 belongs to none and must not be tracked as a use
    // either.
    f.hotKeys.pressID(99);
    QVERIFY(f.tracked.isEmpty());
    QVERIFY(f.recorder.received.isEmpty());
  }

  void startPicksTheLatestUnscheduledPreset() {
    Fixture f;
    // A preset ranks by its last use, or by its creation if never used. Here a and d both stand at
    // t minus 1 day, b at t minus 8, and c at t. c drops out because its first rule is enabled; a
    // wins the tie by list order.
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid(), d = QUuid::createUuid();
    const QDateTime t = f.now;
    f.presets = {{a, t.addDays(-9), t.addDays(-1)},  // used yesterday
                 {b, t.addDays(-8), std::nullopt},   // never used, older
                 {c, t.addDays(-7), t},              // latest, but scheduled
                 {d, t.addDays(-1), std::nullopt}};  // created yesterday: a tie with a, which comes first
    // c's first rule is enabled; d's first rule is disabled, so d stays.
    f.rules = {{c, true}, {d, false}, {d, true}};
    // Calls the handler directly, so no key has to be registered first.
    f.manager.handleHotKey(HotkeyManager::hotKeyID(Action::startSession));
    QCOMPARE(f.recorder.received.size(), 2);
    // The window request comes before the start request, and the test holds the manager to that
    // order.
    QCOMPARE(f.recorder.received[0].name, Notifications::appOpenMainWindowRequested);
    QCOMPARE(f.recorder.received[1].name, Notifications::appStartPresetRequested);
    QCOMPARE(f.recorder.received[1].object.value<QUuid>(), a);
  }

  void startWithNothingToStartOpensThePresets() {
    Fixture f;
    const QUuid a = QUuid::createUuid();
    f.presets = {{a, f.now, std::nullopt}};
    // The only preset is scheduled, so none is left to start. The sessions request is then posted
    // alone, without the main window request of the normal start.
    f.rules = {{a, true}};
    f.manager.handleHotKey(HotkeyManager::hotKeyID(Action::startSession));
    QCOMPARE(f.recorder.received.size(), 1);
    QCOMPARE(f.recorder.received[0].name, Notifications::appOpenSessionsRequested);
  }

  void startDuringAScheduleSlotShowsWhy() {
    Fixture f;
    // This preset could be started, so it is the block reason alone that stops the start.
    f.presets = {{QUuid::createUuid(), f.now, std::nullopt}};
    f.blockReason = QStringLiteral("Schedule is active for Deep Work. Manual focus is unavailable until this time slot ends.");
    f.manager.handleHotKey(HotkeyManager::hotKeyID(Action::startSession));
    // The prefix comes from the fixture's presentStartError; the message itself is passed on
    // unchanged.
    QCOMPARE(f.calls, QStringList{"error:" + *f.blockReason});
    QVERIFY(f.recorder.received.isEmpty());
  }

  void actionsByName() {
    // The full raw value is needed, prefix included; it is also the key under which the binding is
    // stored.
    QCOMPARE(HotkeyManager::action(QStringLiteral("shortcut_stopSession")), Action::stopSession);
    QCOMPARE(HotkeyManager::action(QStringLiteral("stopSession")), std::nullopt);
    // Checks both ends of the range: 54 and 63 are inside, their neighbours 53 and 64 outside.
    QVERIFY(HotkeyManager::isModifierKeyCode(54) && HotkeyManager::isModifierKeyCode(63));
    QVERIFY(!HotkeyManager::isModifierKeyCode(53) && !HotkeyManager::isModifierKeyCode(64));
  }
};

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestHotkeyManager)
#include "tst_hotkeymanager.moc"
