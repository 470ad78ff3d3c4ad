// The Shortcuts page and its recorder over a real shortcut manager with fake
// hot keys and in-memory defaults: key presses to bindings, the recorder's
// checks, conflicts, disable, reset, and the repair of malformed stored values.
#include "hotkeys/HotkeyManager.h"
#include "platform/NotificationCenter.h"
#include "platform/fake/FakeGlobalHotKeys.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/NotificationRecorder.h"
#include "ui/settings/SettingsShortcutsModel.h"

#include <QSignalSpy>
#include <QTest>

using Action = HotkeyManager::Action;
using Binding = HotkeyManager::ShortcutBinding;
using Status = HotkeyManager::RegistrationStatus;

namespace {
// The tables use both these names and plain hex sums, which pins the bit values as well as the
// mapping: Ctrl+K must give 0x100000, Alt+Shift+F 0xA0000.
constexpr quint32 kCmd = HotkeyManager::kCommand;
constexpr quint32 kShift = HotkeyManager::kShift;
constexpr quint32 kOpt = HotkeyManager::kOption;
constexpr quint32 kCtl = HotkeyManager::kControl;
const QString kNeedsModifier = HotkeyManager::kNeedsModifierMessage;

// A manager and a page wired to fakes. Member order matters: the manager takes the defaults, the
// center and the hot keys, and the page takes the manager, so whatever is used is built first and
// destroyed last. The recorder stands before the manager and can hear what is posted from then on.
struct Fixture {
  InMemoryUserDefaults defaults;
  NotificationCenter center;
  FakeGlobalHotKeys hotKeys;
  NotificationRecorder recorder{center, {Notifications::hotkeyBindingsDidChange}};
  HotkeyManager manager{defaults, center, hotKeys, {}};
  SettingsShortcutsModel page{manager, &center};

  // No action has a binding at this point, so a test that needs one stores it afterwards or calls
  // resetToDefaults().
  Fixture() { manager.registerAll(); }
  // Goes past the manager's checks, which is how a test plants a malformed value.
  void store(Action action, const QVariant& value) { defaults.set(HotkeyManager::rawValue(action), value); }
  QVariant stored(Action action) const { return defaults.object(HotkeyManager::rawValue(action)); }
  // The stored form of a binding. map(0, 0) is the cleared one, expected after a disable, after a
  // repair and for an action that was never set.
  static QVariantMap map(quint32 keyCode, quint32 modifiers) {
    return {{"keyCode", qint64(keyCode)}, {"modifiers", qint64(modifiers)}};
  }
  // Rows stand in the order of allActions(), so an action's index there is its row number too. The
  // tests pass the same numbers to beginRecording() and disable(): 0 is startSession, 1
  // pauseResume, 2 stopSession, 3 openWindow.
  SettingsShortcutsModel::Row row(Action action) const {
    return page.rowList().at(HotkeyManager::allActions().indexOf(action));
  }
  void press(int key, Qt::KeyboardModifiers modifiers = {}) { page.handleKeyPress(key, modifiers.toInt()); }
  int changes() const { return recorder.count(Notifications::hotkeyBindingsDidChange); }
};
}  // namespace

// Table columns hold their cells through Qt's meta types. The macro specializes a template of the
// global namespace, so it cannot move into the unnamed namespace above.
Q_DECLARE_METATYPE(std::optional<Binding>)
Q_DECLARE_METATYPE(Binding)
Q_DECLARE_METATYPE(Action)

class ShortcutSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  // What a key press in the recorder becomes: Qt's Ctrl is Command, Meta
  // (Super) is Control, Alt is Option; caps lock and the keypad bit never
  // reach the stored modifiers.
  void keyPressesToBindings_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<std::optional<Binding>>("binding");
    using M = Qt::KeyboardModifiers;
    QTest::newRow("Ctrl+K") << int(Qt::Key_K) << M(Qt::ControlModifier) << std::optional(Binding{40, 0x100000});
    QTest::newRow("Alt+Shift+F") << int(Qt::Key_F) << M(Qt::AltModifier | Qt::ShiftModifier)
                                 << std::optional(Binding{3, 0xA0000});
    QTest::newRow("Super+Space") << int(Qt::Key_Space) << M(Qt::MetaModifier) << std::optional(Binding{49, kCtl});
    // With Shift held, Qt can report the typed character instead of the digit. The lookup has to
    // lead back to the key, code 18, and keep the shift bit.
    QTest::newRow("Ctrl+Shift+1 reports !") << int(Qt::Key_Exclam) << M(Qt::ControlModifier | Qt::ShiftModifier)
                                            << std::optional(Binding{18, kCmd | kShift});
    // The keypad bit picks the key code before it is dropped: Key_1 gives 83 with it, while the 1
    // of the number row is 18.
    QTest::newRow("keypad 1 drops the keypad bit") << int(Qt::Key_1) << M(Qt::ControlModifier | Qt::KeypadModifier)
                                                   << std::optional(Binding{83, kCmd});
    // The sum in the order of the modifiers below: 0x100000 + 0x40000 + 0x80000 + 0x20000 =
    // 0x1E0000.
    QTest::newRow("all four") << int(Qt::Key_F12)
                              << M(Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier)
                              << std::optional(Binding{111, 0x1E0000});
    QTest::newRow("media key has no code") << int(Qt::Key_VolumeUp) << M(Qt::ControlModifier)
                                           << std::optional<Binding>();
  }
  void keyPressesToBindings() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(std::optional<Binding>, binding);
    QCOMPARE(SettingsShortcutsModel::binding(key, modifiers), binding);
  }

  // One press in an open recorder: what is stored, what the sheet says, and
  // whether it stays open.
  void recorderPresses_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("staysOpen");
    QTest::addColumn<QString>("validation");
    QTest::addColumn<QVariant>("stored");
    using M = Qt::KeyboardModifiers;
    // Nothing was stored before the press, yet a zero map is expected in the defaults afterwards:
    // an action without a binding reads as a cleared one, not as a missing value.
    const QVariant unchanged = Fixture::map(0, 0);
    QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << M() << false << QString() << unchanged;
    // Ctrl would satisfy the modifier rule, so Escape has to be handled before the press is turned
    // into a binding. Otherwise this would be recorded as a shortcut.
    QTest::newRow("Ctrl+Escape still cancels") << int(Qt::Key_Escape) << M(Qt::ControlModifier) << false << QString()
                                               << unchanged;
    QTest::newRow("Shift+K") << int(Qt::Key_K) << M(Qt::ShiftModifier) << true << kNeedsModifier << unchanged;
    // Return, Tab, Space and the arrows reach the recorder as ordinary keys. They fail for want of
    // a modifier and neither confirm the sheet nor close it.
    QTest::newRow("Return alone") << int(Qt::Key_Return) << M() << true << kNeedsModifier << unchanged;
    QTest::newRow("Tab alone") << int(Qt::Key_Tab) << M() << true << kNeedsModifier << unchanged;
    QTest::newRow("Space alone") << int(Qt::Key_Space) << M() << true << kNeedsModifier << unchanged;
    QTest::newRow("arrow alone") << int(Qt::Key_Left) << M() << true << kNeedsModifier << unchanged;
    // A modifier pressed by itself is usually the start of a combination, so the sheet waits
    // without complaint. A message here would flash up before every Ctrl+K.
    QTest::newRow("Ctrl key alone") << int(Qt::Key_Control) << M(Qt::ControlModifier) << true << QString() << unchanged;
    QTest::newRow("Shift key alone") << int(Qt::Key_Shift) << M(Qt::ShiftModifier) << true << QString() << unchanged;
    QTest::newRow("Super key alone") << int(Qt::Key_Super_L) << M(Qt::MetaModifier) << true << QString() << unchanged;
    // Without a key code there is no binding to check, so the press is ignored and no message
    // appears, although a modifier is held.
    QTest::newRow("unknown key") << int(Qt::Key_LaunchMail) << M(Qt::ControlModifier) << true << QString()
                                 << unchanged;
    QTest::newRow("Ctrl+K") << int(Qt::Key_K) << M(Qt::ControlModifier) << false << QString()
                            << QVariant(Fixture::map(40, 0x100000));
    QTest::newRow("Alt+Shift+F") << int(Qt::Key_F) << M(Qt::AltModifier | Qt::ShiftModifier) << false << QString()
                                 << QVariant(Fixture::map(3, 0xA0000));
  }
  void recorderPresses() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, staysOpen);
    QFETCH(QString, validation);
    QFETCH(QVariant, stored);
    Fixture f;
    f.page.beginRecording(0);
    QCOMPARE(f.page.recorderTitle(), QStringLiteral("Change Start Session Shortcut"));
    QCOMPARE(f.page.recorderCurrentBinding(), QStringLiteral("Not Set"));
    f.press(key, modifiers);
    QCOMPARE(f.page.isRecording(), staysOpen);
    QCOMPARE(f.page.validationMessageText(), validation);
    // Reads the defaults directly and not through the manager, so the exact stored map is
    // compared.
    QCOMPARE(f.stored(Action::startSession), stored);
  }

  void aRefusedPressLeavesTheSheetForAnotherTry() {
    Fixture f;
    f.page.beginRecording(1);
    f.press(Qt::Key_K, Qt::ShiftModifier);
    QCOMPARE(f.page.validationMessageText(), kNeedsModifier);
    // The accepted press must do three things: store the binding, close the sheet and take away
    // the message of the refused one.
    f.press(Qt::Key_K, Qt::ControlModifier);
    QVERIFY(!f.page.isRecording());
    QCOMPARE(f.page.validationMessage(), std::nullopt);
    QCOMPARE(f.manager.binding(Action::pauseResume), (Binding{40, kCmd}));
    QCOMPARE(f.page.statusMessageText(), QStringLiteral("Pause / Resume set to Ctrl+K."));
    QCOMPARE(f.row(Action::pauseResume).subtitle, std::optional<QString>("Active globally."));
    // Hot keys are registered under the row number plus one, so pauseResume in row 1 has the id 2.
    QCOMPARE(f.hotKeys.registered.value(2).keyCode, 40u);
    // A new sheet starts without a message.
    f.page.beginRecording(1);
    // The plain K leaves a refusal on the sheet and Escape closes it in that state, so the next
    // opening would show a message that had not been cleared.
    f.press(Qt::Key_K);
    f.press(Qt::Key_Escape);
    f.page.beginRecording(1);
    QCOMPARE(f.page.validationMessage(), std::nullopt);
    QCOMPARE(f.page.recorderCurrentBinding(), QStringLiteral("Ctrl+K"));
  }

  void recordingRules_data() {
    QTest::addColumn<Action>("action");
    QTest::addColumn<Binding>("binding");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("stored");
    QTest::newRow("taken by another action")
        << Action::stopSession << Binding{3, kCmd | kShift}
        << QStringLiteral("That shortcut is already assigned to Start Session.") << false;
    // The conflict check has to leave out the action being edited. Recording the same combination
    // again counts as a normal save and still posts one change.
    QTest::newRow("its own combination again")
        << Action::startSession << Binding{3, kCmd | kShift} << QStringLiteral("Start Session set to Ctrl+Shift+F.") << true;
    // Code 58 is itself a modifier key, so adding Command does not make it usable, and the message
    // differs from the one for a missing modifier.
    QTest::newRow("a modifier key") << Action::openWindow << Binding{58, kCmd}
                                    << HotkeyManager::kModifierOnlyMessage << false;
    QTest::newRow("shift only") << Action::openWindow << Binding{37, kShift} << kNeedsModifier << false;
    QTest::newRow("control and option") << Action::openWindow << Binding{111, kCtl | kOpt}
                                        << QStringLiteral("Open Main Window set to Super+Alt+F12.") << true;
  }
  void recordingRules() {
    QFETCH(Action, action);
    QFETCH(Binding, binding);
    QFETCH(QString, message);
    QFETCH(bool, stored);
    Fixture f;
    f.manager.resetToDefaults();
    const Binding before = f.manager.binding(action);
    // Taken after the reset, so that notifications posted by the reset are left out of the
    // comparison below.
    const int changes = f.changes();
    f.page.beginRecording(HotkeyManager::allActions().indexOf(action));
    // Hands over a finished binding and skips the key translation. Unlike a refused key press, a
    // refusal here closes the recorder and puts its message in the status line.
    f.page.recordShortcut(action, binding);
    QVERIFY(!f.page.isRecording());
    QCOMPARE(f.page.statusMessageText(), message);
    QCOMPARE(f.manager.binding(action), stored ? binding : before);
    QCOMPARE(f.changes(), changes + (stored ? 1 : 0));
    // The other actions keep theirs.
    QCOMPARE(f.manager.binding(Action::startSession), HotkeyManager::defaultBinding(Action::startSession));
  }

  // A key the desktop refuses stays stored; the status line, the subtitle
  // and the red line all say so.
  void aRefusedRegistrationIsReported() {
    Fixture f;
    // Set before the press, because the registration that meets the conflict happens while the new
    // binding is being saved.
    f.hotKeys.heldElsewhere = {{HotkeyManager::defaultBinding(Action::startSession).keyCode, 0x300}};
    f.page.beginRecording(0);
    f.press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.manager.binding(Action::startSession), (Binding{3, kCmd | kShift}));
    QCOMPARE(f.page.statusMessageText(), HotkeyManager::kTakenMessage);
    const auto row = f.row(Action::startSession);
    QCOMPARE(row.subtitle, std::optional<QString>("Saved, but your desktop did not activate it."));
    QCOMPARE(row.errorMessage, std::optional(HotkeyManager::kTakenMessage));
    QCOMPARE(row.keyCaps, (QStringList{"Ctrl", "Shift", "F"}));
  }

  // The row's texts after a registration pass made elsewhere.
  void subtitlesByStatus_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("error");
    const QVariant set = Fixture::map(3, kCmd);
    QTest::newRow("registered") << set << "register" << "Active globally." << "";
    QTest::newRow("inactive") << set << "unregister" << "Saved. It activates while Kelvo is running." << "";
    // Without a pass the manager has no status for the action, and the row must read the same as
    // after unregisterAll().
    QTest::newRow("no entry") << set << "none" << "Saved. It activates while Kelvo is running." << "";
    QTest::newRow("refused") << set << "refuse" << "Saved, but your desktop did not activate it."
                             << HotkeyManager::kTakenMessage;
    QTest::newRow("invalid") << QVariant(Fixture::map(3, kShift)) << "register"
                             << "Kelvo can't use this shortcut. Pick another one." << kNeedsModifier;
    QTest::newRow("on a modifier key") << QVariant(Fixture::map(58, kCmd)) << "register"
                                       << "Kelvo can't use this shortcut. Pick another one."
                                       << HotkeyManager::kModifierOnlyMessage;
    QTest::newRow("empty") << QVariant(Fixture::map(0, 0)) << "register" << "" << "";
  }
  void subtitlesByStatus() {
    QFETCH(QVariant, stored);
    QFETCH(QString, pass);
    QFETCH(QString, subtitle);
    QFETCH(QString, error);
    // Built by hand because Fixture registers everything in its constructor, which would rule out
    // the "none" pass.
    InMemoryUserDefaults defaults;
    NotificationCenter center;
    FakeGlobalHotKeys hotKeys;
    HotkeyManager manager{defaults, center, hotKeys, {}};
    defaults.set(HotkeyManager::rawValue(Action::startSession), stored);
    if (pass == "refuse") hotKeys.forcedResult = GlobalHotKeys::Result::failed;
    if (pass == "unregister") manager.unregisterAll();
    else if (pass != "none") manager.registerAll();
    // Created after the pass, so the row has to come from the manager's present state and not from
    // a notification.
    SettingsShortcutsModel page{manager, &center};
    const auto row = page.rowList().first();
    QCOMPARE(row.subtitle.value_or(QString()), subtitle);
    QCOMPARE(row.errorMessage.value_or(QString()), error);
  }

  void malformedValuesAreRepairedWhenShown_data() {
    QTest::addColumn<QVariant>("value");
    QTest::newRow("a string") << QVariant(QStringLiteral("⇧⌘F"));
    // Both texts would convert to numbers, and 1179648 is 0x120000, command plus shift. The value
    // would be a usable shortcut if text were accepted, so the check must look at the type.
    QTest::newRow("text numbers") << QVariant(QVariantMap{{"keyCode", "3"}, {"modifiers", "1179648"}});
    QTest::newRow("modifiers missing") << QVariant(QVariantMap{{"keyCode", 3}});
    QTest::newRow("a list") << QVariant(QVariantList{3, 1179648});
  }
  void malformedValuesAreRepairedWhenShown() {
    QFETCH(QVariant, value);
    Fixture f;
    f.store(Action::stopSession, value);
    // Reading the row is what triggers the repair, so the defaults are compared only after it.
    const auto row = f.row(Action::stopSession);
    QVERIFY(row.binding.isEmpty());
    QVERIFY(row.keyCaps.isEmpty());
    QCOMPARE(row.subtitle, std::nullopt);
    QCOMPARE(f.stored(Action::stopSession), QVariant(Fixture::map(0, 0)));
  }

  void resetAndDisable() {
    Fixture f;
    // A fresh store shows no shortcuts at all; the default bindings come in through
    // resetToDefaults().
    for (const auto& row : f.page.rowList()) QVERIFY(row.binding.isEmpty());
    f.page.resetToDefaults();
    QCOMPARE(f.page.statusMessageText(), QStringLiteral("All shortcuts were reset to their defaults."));
    QStringList caps;
    for (const auto& row : f.page.rowList()) caps << row.keyCaps.join(u' ');
    QCOMPARE(caps, (QStringList{"Ctrl Shift F", "Ctrl Shift P", "Ctrl Shift S", "Ctrl Shift L"}));
    QCOMPARE(f.hotKeys.registered.size(), 4);

    const int changes = f.changes();
    f.page.disable(2);
    QVERIFY(f.row(Action::stopSession).binding.isEmpty());
    QCOMPARE(f.stored(Action::stopSession), QVariant(Fixture::map(0, 0)));
    // stopSession is in row 2 and has the id 3. Clearing the stored value is not enough, since the
    // key would stay active on the desktop.
    QVERIFY(!f.hotKeys.registered.contains(3));
    QCOMPARE(f.changes(), changes + 1);
    // Disabling also removes the message left by the reset and puts none in its place.
    QCOMPARE(f.page.statusMessage(), std::nullopt);
    QCOMPARE(f.row(Action::stopSession).subtitle, std::nullopt);
  }

  // The status line keeps its message until a recording starts.
  void statusLineLifetime() {
    Fixture f;
    f.page.resetToDefaults();
    f.page.beginRecording(0);
    QCOMPARE(f.page.statusMessage(), std::nullopt);
    // Shift does not stop Escape from cancelling, and closing the sheet does not bring the reset
    // message back.
    f.press(Qt::Key_Escape, Qt::ShiftModifier);
    QCOMPARE(f.page.statusMessage(), std::nullopt);
    QCOMPARE(f.manager.binding(Action::startSession), HotkeyManager::defaultBinding(Action::startSession));
    f.page.beginRecording(3);
    f.page.cancelRecording();
    QVERIFY(!f.page.isRecording());
  }

  // One cap per key, a long key name in one cap.
  void keyCapsAreTheKeys() {
    Fixture f;
    QVERIFY(f.manager.updateBinding(Action::openWindow, {121, kCmd}));
    QCOMPARE(f.row(Action::openWindow).keyCaps, (QStringList{"Ctrl", "PgDown"}));
  }

  // The page follows changes made elsewhere.
  void rowsFollowTheManager() {
    Fixture f;
    QSignalSpy rows(&f.page, &SettingsShortcutsModel::rowsChanged);
    f.manager.resetToDefaults();
    // The number of signals for one reset is left open; what counts is that the page hears of it
    // without being asked.
    QVERIFY(rows.count() >= 1);
  }
};

// The class is declared in this source file, so the moc output has to be included after it for
// Q_OBJECT to link.
QTEST_MAIN(ShortcutSettingsTest)
#include "tst_shortcutsettings.moc"
