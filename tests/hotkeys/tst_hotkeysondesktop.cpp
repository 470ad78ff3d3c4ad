// The shortcuts on a real X server: keys pressed through the XTest extension
// reach the actions, a key another client holds is reported as taken, and
// keys that are not ours go where they belong. The recorder's own window is
// drawn on the test's usual platform; only the keys go through the X server.
#include "hotkeys/HotkeyManager.h"
#include "platform/HotKeyCodes.h"
#include "platform/NotificationCenter.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/linux/x11/X11GlobalHotKeys.h"
#include "support/X11TestDesktop.h"
#include "support/XKeycodes.h"
#include "support/MissingPart.h"
#include "ui/kit/KelvoQml.h"
#include "ui/settings/SettingsShortcutsModel.h"

#include <QQuickView>
#include <QStandardPaths>
#include <QTest>
#include <xcb/xtest.h>

using Action = HotkeyManager::Action;
using Status = HotkeyManager::RegistrationStatus;
using State = FocusSessionManager::State;

namespace {
constexpr int kTimeoutMs = X11TestDesktop::kTimeoutMs;
constexpr quint32 kCmd = HotkeyManager::kCommand;
constexpr quint32 kShift = HotkeyManager::kShift;
constexpr quint32 kOption = HotkeyManager::kOption;

constexpr xcb_keysym_t kControlL = 0xffe3, kShiftL = 0xffe1, kAltL = 0xffe9, kNumLock = 0xff7f;

// Another program on the display: it types through XTest and can hold keys.
class OtherClient {
 public:
  explicit OtherClient(const QByteArray& display) : c_(xcb_connect(display.constData(), nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  ~OtherClient() { xcb_disconnect(c_); }
  bool ok() const { return !xcb_connection_has_error(c_); }

  xcb_keycode_t keycode(xcb_keysym_t sym) { return keycodeOf(c_, sym); }
  // `delayMs` is the server's wait before it takes the event.
  void key(xcb_keysym_t sym, bool down, uint32_t delayMs = 0) {
    xcb_test_fake_input(c_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode(sym), delayMs, XCB_NONE, 0, 0, 0);
  }
  // Presses the modifiers, taps the key, releases the modifiers. The tap comes
  // a little after what was typed before, as a person's would: a press at the
  // very moment of the last release is how the server repeats a held key.
  void chord(const QList<xcb_keysym_t>& modifiers, xcb_keysym_t sym) {
    for (auto m : modifiers) key(m, true);
    key(sym, true, 5);
    key(sym, false);
    for (auto m : modifiers) key(m, false);
    sync();
  }
  void sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
  bool grab(xcb_keysym_t sym, uint16_t modifiers) {
    auto cookie = xcb_grab_key_checked(c_, 1, root_, modifiers, keycode(sym), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* error = xcb_request_check(c_, cookie);
    free(error);
    return !error;
  }
  void ungrab(xcb_keysym_t sym, uint16_t modifiers) {
    xcb_ungrab_key(c_, keycode(sym), root_, modifiers);
    sync();
  }
  // Whether a key press for `sym` has arrived on this connection.
  bool receivedPress(xcb_keysym_t sym) {
    const xcb_keycode_t code = keycode(sym);
    bool found = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
      if ((event->response_type & 0x7f) == XCB_KEY_PRESS &&
          reinterpret_cast<xcb_key_press_event_t*>(event)->detail == code)
        found = true;
      free(event);
    }
    return found;
  }

 private:
  xcb_connection_t* c_;
  xcb_window_t root_ = 0;
};
}  // namespace

class TestHotkeysOnDesktop : public QObject {
  Q_OBJECT
  std::unique_ptr<X11TestDesktop> desktop_;
  std::unique_ptr<OtherClient> other_;
  std::shared_ptr<X11Connection> connection_;
  std::unique_ptr<X11GlobalHotKeys> hotKeys_;
  std::unique_ptr<InMemoryUserDefaults> defaults_;
  std::unique_ptr<NotificationCenter> center_;
  std::unique_ptr<HotkeyManager> manager_;
  State state_ = State::active;
  QStringList calls_;
  std::vector<ObserverToken> tokens_;

 private slots:
  void initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
      KELVO_MISSING(QStringLiteral("the desktop test needs Xvfb; scripts/deps.sh installs it"));
    desktop_ = std::make_unique<X11TestDesktop>(QString());
    QVERIFY2(desktop_->startServer(), "Xvfb did not report its display");
    other_ = std::make_unique<OtherClient>(desktop_->display());
    QVERIFY(other_->ok());
  }

  void init() {
    connection_ = std::make_shared<X11Connection>(desktop_->display());
    QVERIFY(connection_->isConnected());
    hotKeys_ = std::make_unique<X11GlobalHotKeys>(connection_, false);
    defaults_ = std::make_unique<InMemoryUserDefaults>();
    center_ = std::make_unique<NotificationCenter>();
    calls_.clear();
    tokens_.clear();
    tokens_.push_back(center_->addObserver(Notifications::appOpenMainWindowRequested,
                                           [this](const Notification&) { calls_ << "open"; }));
    HotkeyManager::Services s;
    s.currentState = [this] { return state_; };
    s.pauseSession = [this] { calls_ << "pause"; };
    s.resumeSession = [this] { calls_ << "resume"; };
    s.stopSession = [this] { calls_ << "stop"; };
    manager_ = std::make_unique<HotkeyManager>(*defaults_, *center_, *hotKeys_, s);
  }

  void cleanup() {
    if (manager_) manager_->unregisterAll();
    manager_.reset();
    hotKeys_.reset();
    connection_.reset();
  }

  void pressedShortcutRunsItsAction() {
    state_ = State::active;
    manager_->resetToDefaults();
    for (const Action a : HotkeyManager::allActions()) QCOMPARE(manager_->registrationStatuses().value(a), Status::registered());
    other_->chord({kControlL, kShiftL}, 'p');  // Shift-Command-P is Ctrl+Shift+P here
    QTRY_COMPARE_WITH_TIMEOUT(calls_, QStringList{"pause"}, kTimeoutMs);
    state_ = State::paused;
    other_->chord({kControlL, kShiftL}, 'p');
    QTRY_COMPARE_WITH_TIMEOUT(calls_, (QStringList{"pause", "resume"}), kTimeoutMs);
  }

  void locksDoNotTurnShortcutsOff() {
    manager_->resetToDefaults();
    other_->key(kNumLock, true);
    other_->key(kNumLock, false);
    other_->chord({kControlL, kShiftL}, 'l');
    other_->key(kNumLock, true);  // NumLock off again for the other cases
    other_->key(kNumLock, false);
    other_->sync();
    QTRY_COMPARE_WITH_TIMEOUT(calls_, QStringList{"open"}, kTimeoutMs);
  }

  void keysThatAreNotOursAreLeftAlone() {
    manager_->resetToDefaults();
    // Another program holds Ctrl+Alt+K: asking for it reports the conflict.
    const uint16_t ctrlAlt = HotKeyCodes::kXControlMask | HotKeyCodes::kXMod1Mask;
    QVERIFY(other_->grab('k', ctrlAlt));
    QVERIFY(manager_->updateBinding(Action::openWindow, {40, kCmd | kOption}));
    QCOMPARE(manager_->registrationStatuses().value(Action::openWindow), Status::failed(HotkeyManager::kTakenMessage));
    QCOMPARE(manager_->registrationStatuses().value(Action::stopSession), Status::registered());
    // Its key still reaches it, and neither that key nor a plain one runs an
    // action of ours: the stop shortcut pressed after them is the only call.
    (void)other_->receivedPress('k');
    other_->chord({kControlL, kAltL}, 'k');
    other_->chord({kControlL}, 's');
    other_->chord({kControlL, kShiftL}, 's');
    QTRY_COMPARE_WITH_TIMEOUT(calls_, QStringList{"stop"}, kTimeoutMs);
    QVERIFY(other_->receivedPress('k'));
    other_->ungrab('k', ctrlAlt);
  }

  void unregisteredKeysAreFreeForOthers() {
    manager_->resetToDefaults();
    manager_->unregisterAll();
    QCOMPARE(manager_->registrationStatuses().value(Action::stopSession), Status::inactive());
    // Every lock variant was let go: another program can take the key now.
    const uint16_t ctrlShift = HotKeyCodes::kXControlMask | HotKeyCodes::kXShiftMask;
    QVERIFY(other_->grab('s', ctrlShift));
    QVERIFY(other_->grab('s', ctrlShift | HotKeyCodes::kXLockMask));
    other_->ungrab('s', ctrlShift);
    other_->ungrab('s', ctrlShift | HotKeyCodes::kXLockMask);
  }

  // While a shortcut is recorded our keys are let go: the combination of
  // another action reaches whichever window has the keys (the recorder's)
  // and runs nothing; once the recording ends, it is ours again.
  void recordingLetsOurKeysGo() {
    manager_->resetToDefaults();
    manager_->setRecording(true);
    const uint16_t ctrlShift = HotKeyCodes::kXControlMask | HotKeyCodes::kXShiftMask;
    QVERIFY(other_->grab('s', ctrlShift));
    other_->ungrab('s', ctrlShift);
    QCOMPARE(manager_->registrationStatuses().value(Action::stopSession), Status::registered());
    manager_->setRecording(false);
    QCOMPARE(manager_->registrationStatuses().value(Action::stopSession), Status::registered());
    other_->chord({kControlL, kShiftL}, 's');
    QTRY_COMPARE_WITH_TIMEOUT(calls_, QStringList{"stop"}, kTimeoutMs);
  }

  // A recording left behind ends as Cancel does when the recorder's window
  // hides, is closed or another window takes the keys: our keys are taken
  // again at once, and the open-window shortcut pressed on the desktop works.
  void aRecordingLeftBehindGivesTheKeysBack_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("the window hides") << "hide";
    QTest::newRow("the window is closed") << "close";
    QTest::newRow("another window takes the keys") << "elsewhere";
  }
  void aRecordingLeftBehindGivesTheKeysBack() {
    QFETCH(QString, how);
    manager_->resetToDefaults();
    SettingsShortcutsModel shortcuts(*manager_, center_.get());
    QQuickView recorder;
    KelvoQml::prepareEngine(*recorder.engine());
    recorder.setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&shortcuts)}});
    recorder.setResizeMode(QQuickView::SizeRootObjectToView);
    recorder.resize(480, 320);
    recorder.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Settings/ShortcutRecorderSheet.qml")));
    QVERIFY2(recorder.status() == QQuickView::Ready, qPrintable(QDebug::toString(recorder.errors())));
    recorder.show();
    recorder.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&recorder, kTimeoutMs));
    shortcuts.beginRecording(int(HotkeyManager::allActions().indexOf(Action::pauseResume)));
    QVERIFY(manager_->isRecording());
    // Let go while it records: another program may take the key.
    const uint16_t ctrlShift = HotKeyCodes::kXControlMask | HotKeyCodes::kXShiftMask;
    QVERIFY(other_->grab('l', ctrlShift));
    other_->ungrab('l', ctrlShift);

    QWindow elsewhere;
    if (how == QLatin1String("hide")) {
      recorder.hide();
    } else if (how == QLatin1String("close")) {
      recorder.close();
    } else {
      elsewhere.resize(200, 100);
      elsewhere.show();
      elsewhere.requestActivate();
      QVERIFY(QTest::qWaitForWindowActive(&elsewhere, kTimeoutMs));
    }
    QTRY_VERIFY(!manager_->isRecording());
    QVERIFY(!shortcuts.isRecording());
    QCOMPARE(manager_->registrationStatuses().value(Action::openWindow), Status::registered());
    other_->chord({kControlL, kShiftL}, 'l');
    QTRY_COMPARE_WITH_TIMEOUT(calls_, QStringList{"open"}, kTimeoutMs);
  }

  void waylandRegistersNothing() {
    X11GlobalHotKeys wayland(X11Connection::none(), true);
    QCOMPARE(wayland.installHandler([](quint32) {}), GlobalHotKeys::Result::unavailable);
    QCOMPARE(wayland.registerHotKey(1, 3, HotKeyCodes::kCommandKey), GlobalHotKeys::Result::unavailable);
  }
};

QTEST_MAIN(TestHotkeysOnDesktop)
#include "tst_hotkeysondesktop.moc"
