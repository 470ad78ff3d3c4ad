// The keyboard layer: each chord to its command, the gate's decisions, focus
// target equality, and the one filter per window delivering to its owners.
#include "ui/presets/KelvoFocusKeyboardTarget.h"
#include "ui/presets/SessionKeyboardNavigation.h"

#include <QQuickWindow>
#include <QtTest>

using C = KeyboardCommand;
// QTest moves each table cell by its meta type, so these two declarations let the types stand as
// columns that QFETCH reads back.
Q_DECLARE_METATYPE(std::optional<KeyboardCommand>)
Q_DECLARE_METATYPE(KeyboardGateInput)

class TestKeyboardNavigation : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this slot first, then runs chordMapsToCommand once per row. A streamed value
  // must have exactly its column's type, which is why keys are cast to int and single modifier
  // flags and commands are wrapped.
  void chordMapsToCommand_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<std::optional<KeyboardCommand>>("command");
    const auto none = Qt::KeyboardModifiers();
    // The empty optional is the expected result for a chord that maps to no command.
    const std::optional<KeyboardCommand> pass;
    QTest::newRow("up") << int(Qt::Key_Up) << none << std::optional(C::MoveUp);
    QTest::newRow("down") << int(Qt::Key_Down) << none << std::optional(C::MoveDown);
    // Qt sets the keypad flag on arrow keys on macOS, so a mapping that demanded no modifiers at
    // all would lose the arrows there.
    QTest::newRow("arrow carries keypad flag") << int(Qt::Key_Up) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                               << std::optional(C::MoveUp);
    QTest::newRow("space") << int(Qt::Key_Space) << none << std::optional(C::ToggleSelection);
    QTest::newRow("tab") << int(Qt::Key_Tab) << none << std::optional(C::FocusNext);
    QTest::newRow("shift tab") << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                               << std::optional(C::FocusPrevious);
    // Shift+Tab can arrive as Key_Tab with Shift or as Key_Backtab. Both forms, and Backtab
    // without the flag, must give FocusPrevious.
    QTest::newRow("backtab") << int(Qt::Key_Backtab) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                             << std::optional(C::FocusPrevious);
    QTest::newRow("backtab without shift flag") << int(Qt::Key_Backtab) << none << std::optional(C::FocusPrevious);
    QTest::newRow("return") << int(Qt::Key_Return) << none << std::optional(C::SubmitFocusedItem);
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                  << std::optional(C::SubmitFocusedItem);
    QTest::newRow("ctrl return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                 << std::optional(C::Apply);
    // The keypad flag is ignored while Control still decides: Key_Enter with the keypad flag alone
    // gives SubmitFocusedItem, and adding Control gives Apply.
    QTest::newRow("ctrl keypad enter") << int(Qt::Key_Enter)
                                       << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::KeypadModifier)
                                       << std::optional(C::Apply);
    QTest::newRow("escape") << int(Qt::Key_Escape) << none << std::optional(C::Cancel);
    // Chords outside the table pass through.
    QTest::newRow("shift up") << int(Qt::Key_Up) << Qt::KeyboardModifiers(Qt::ShiftModifier) << pass;
    QTest::newRow("ctrl tab") << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::ControlModifier) << pass;
    QTest::newRow("meta tab") << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::MetaModifier) << pass;
    QTest::newRow("alt tab") << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::AltModifier) << pass;
    // Backtab works with or without Shift, but an added Alt must still rule it out.
    QTest::newRow("shift alt tab") << int(Qt::Key_Backtab) << Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::AltModifier)
                                   << pass;
    QTest::newRow("shift return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << pass;
    QTest::newRow("alt return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::AltModifier) << pass;
    // Testing only that Control is present would wrongly give Apply here; the extra Shift has to
    // make the chord pass through.
    QTest::newRow("ctrl shift return") << int(Qt::Key_Return)
                                       << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << pass;
    QTest::newRow("shift escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::ShiftModifier) << pass;
    QTest::newRow("ctrl space") << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::ControlModifier) << pass;
    QTest::newRow("letter") << int(Qt::Key_A) << none << pass;
    QTest::newRow("left arrow") << int(Qt::Key_Left) << none << pass;
  }
  void chordMapsToCommand() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(std::optional<KeyboardCommand>, command);
    QCOMPARE(keyboardCommandForChord(key, modifiers), command);
  }

  void gateDecides_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<KeyboardGateInput>("input");
    QTest::addColumn<bool>("offered");
    // The default input must be one the gate accepts. The rows that expect an offer rest on it, so
    // a new field whose default blocks would fail "all hold" first.
    const KeyboardGateInput all;
    // Copies the accepted input and changes the copy, so a row differs from "all hold" in one
    // field and a failure points at that condition.
    auto with = [&](auto change) {
      KeyboardGateInput in = all;
      change(in);
      return in;
    };
    QTest::newRow("all hold") << int(C::MoveDown) << all << true;
    QTest::newRow("monitor gone") << int(C::MoveDown) << with([](auto& in) { in.monitorExists = false; }) << false;
    QTest::newRow("inactive") << int(C::MoveDown) << with([](auto& in) { in.isActive = false; }) << false;
    QTest::newRow("not in a window") << int(C::MoveDown) << with([](auto& in) { in.inWindow = false; }) << false;
    QTest::newRow("other or inactive window")
        << int(C::Cancel) << with([](auto& in) { in.eventWindowIsMonitoredKeyWindow = false; }) << false;
    // While an input method is composing, Escape and Return belong to the composition, so the gate
    // holds back Cancel, SubmitFocusedItem and Apply alike.
    QTest::newRow("preedit swallows escape")
        << int(C::Cancel) << with([](auto& in) { in.focusHasPreeditText = true; }) << false;
    QTest::newRow("preedit swallows return")
        << int(C::SubmitFocusedItem) << with([](auto& in) { in.focusHasPreeditText = true; }) << false;
    QTest::newRow("preedit withholds apply")
        << int(C::Apply) << with([](auto& in) { in.focusHasPreeditText = true; }) << false;
    // Plain Return is the one command here that a text field withholds. Apply, ToggleSelection,
    // FocusNext and Cancel are still offered in the rows below, and the handler can decline them
    // by returning false.
    QTest::newRow("return in text field") << int(C::SubmitFocusedItem)
                                          << with([](auto& in) { in.focusIsTextEntry = true; }) << false;
    QTest::newRow("ctrl return in text field")
        << int(C::Apply) << with([](auto& in) { in.focusIsTextEntry = true; }) << true;
    QTest::newRow("space in text field") << int(C::ToggleSelection)
                                         << with([](auto& in) { in.focusIsTextEntry = true; }) << true;
    QTest::newRow("tab in text field") << int(C::FocusNext) << with([](auto& in) { in.focusIsTextEntry = true; })
                                       << true;
    QTest::newRow("escape in text field") << int(C::Cancel) << with([](auto& in) { in.focusIsTextEntry = true; })
                                          << true;
    QTest::newRow("no handler") << int(C::MoveUp) << with([](auto& in) { in.hasHandler = false; }) << false;
  }
  void gateDecides() {
    QFETCH(int, command);
    QFETCH(KeyboardGateInput, input);
    QFETCH(bool, offered);
    QCOMPARE(keyboardGateOffers(KeyboardCommand(command), input), offered);
  }

  void targetsCompareByKindAndExactPayload() {
    using T = KelvoFocusKeyboardTarget;
    const QUuid id = QUuid::createUuid();
    QVERIFY(T::presetUse(id) != T::presetDelete(id));
    QVERIFY(T::presetUse(id) == T::presetUse(QUuid::fromString(id.toString())));
    // App identifiers compare case-sensitively: these two differ only in the case of one letter
    // and must stay distinct.
    QVERIFY(T::removeBlockedApp(QStringLiteral("com.a.App")) != T::removeBlockedApp(QStringLiteral("com.a.app")));
    QVERIFY(T::removeBlockedApp(QStringLiteral("x")) != T::removeWebsite(QStringLiteral("x")));
    QVERIFY(T(T::Kind::SavePreset) == T(T::Kind::SavePreset));
    // Equal targets must hash equally, or a QSet could hold the same target twice.
    QCOMPARE(qHash(T::removeWebsite(QStringLiteral("a.com"))), qHash(T::removeWebsite(QStringLiteral("a.com"))));
    // Four entries go in and three remain: the two SavePreset values merge, while use and delete
    // of the same id stay apart because the kind counts too.
    QSet<T> set{T::presetUse(id), T::presetDelete(id), T::Kind::SavePreset, T::Kind::SavePreset};
    QCOMPARE(set.size(), 3);
  }

  void targetKeysRoundTrip() {
    using T = KelvoFocusKeyboardTarget;
    // Walks the kinds by number, so their values must run from 0 to kindCount - 1 without gaps.
    // Kinds with a payload are skipped, as a bare kind gives them none, and are tried below with
    // real values.
    for (int i = 0; i < T::kindCount; ++i) {
      const auto kind = T::Kind(i);
      if (T::carriesPayload(kind)) continue;
      QCOMPARE(T::fromKey(T(kind).key()), std::optional(T(kind)));
    }
    const QUuid id = QUuid::createUuid();
    // The app identifier contains a colon, the character that also separates kind from payload in
    // a key, so parsing must not cut the payload at a later colon.
    for (const T& t : {T::presetUse(id), T::presetDelete(id), T::removeBlockedApp(QStringLiteral("com.a:b")),
                       T::removeWebsite(QStringLiteral("news.example.com"))})
      QCOMPARE(T::fromKey(t.key()), std::optional(t));
    // Malformed keys give nullopt: a payload on a kind that takes none, an unreadable uuid, a
    // missing payload and an unknown kind.
    QCOMPARE(T::fromKey(QStringLiteral("savePreset:x")), std::nullopt);
    QCOMPARE(T::fromKey(QStringLiteral("presetUse:not-a-uuid")), std::nullopt);
    QCOMPARE(T::fromKey(QStringLiteral("removeWebsite")), std::nullopt);
    QCOMPARE(T::fromKey(QStringLiteral("nothing")), std::nullopt);
  }

  void monitorAttachesOnlyWhileActiveInAWindow() {
    QQuickWindow window;
    SessionKeyboardNavigationMonitor monitor;
    monitor.setActive(true);
    QVERIFY(!monitor.isMonitoring());  // active but in no window
    monitor.setParentItem(window.contentItem());
    QVERIFY(monitor.isMonitoring());
    QCOMPARE(SessionKeyboardWindowFilter::installedCount(&window), 1);

    SessionKeyboardNavigationMonitor second;
    // Here the window comes before activation, the reverse of the first monitor, so attaching must
    // work in either order.
    second.setParentItem(window.contentItem());
    second.setActive(true);
    QCOMPARE(SessionKeyboardWindowFilter::installedCount(&window), 1);  // one filter per window
    QCOMPARE(SessionKeyboardWindowFilter::forWindow(&window)->monitorCount(), 2);

    // Detaching one monitor drops the count from 2 to 1 and leaves the shared filter serving the
    // other.
    monitor.setActive(false);
    QVERIFY(!monitor.isMonitoring());
    QCOMPARE(SessionKeyboardWindowFilter::forWindow(&window)->monitorCount(), 1);
    monitor.setActive(true);
    QVERIFY(monitor.isMonitoring());
    monitor.setParentItem(nullptr);
    QVERIFY(!monitor.isMonitoring());

    // The monitor stayed active while it had no window, so a new parent is enough to attach it
    // again. This window is destroyed before the monitor, which is fine because setParentItem sets
    // only the visual parent and gives no ownership.
    QQuickWindow other;
    monitor.setParentItem(other.contentItem());
    QCOMPARE(monitor.monitoredWindow(), &other);
    QCOMPARE(SessionKeyboardWindowFilter::forWindow(&window)->monitorCount(), 1);
  }

  void keysReachTheOwnerAndHandledOnesAreSwallowed() {
    QQuickWindow window;
    window.resize(200, 100);
    // Both items are QObject children of the window's content item yet live on the stack. They
    // must be declared after the window so that they are destroyed first; otherwise the window
    // would delete them.
    SessionKeyboardNavigationMonitor monitor(window.contentItem());
    QQuickItem sink(window.contentItem());
    int sinkKeys = 0;
    struct Counter : QObject {
      int* count;
      explicit Counter(int* c) : count(c) {}
      bool eventFilter(QObject*, QEvent* e) override {
        // Modifier keys pressed by the chords themselves are no command keys.
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() != Qt::Key_Control) ++*count;
        // Returning false lets the event continue, so the counter observes without consuming.
        return false;
      }
    } counter(&sinkKeys);
    sink.installEventFilter(&counter);
    sink.setFocus(true);
    QList<KeyboardCommand> heard;
    bool handle = true;
    monitor.setOnCommand([&](KeyboardCommand c) {
      heard << c;
      return handle;
    });
    monitor.setActive(true);
    window.show();
    window.requestActivate();
    // Key presses reach the focused item only in an active window, and the gate also refuses
    // events from an inactive one.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QTest::keyClick(&window, Qt::Key_Down);
    QTest::keyClick(&window, Qt::Key_Return, Qt::ControlModifier);
    // The inner parentheses keep the comma in the braces from splitting the macro's arguments.
    QCOMPARE(heard, (QList<KeyboardCommand>{C::MoveDown, C::Apply}));
    QCOMPARE(sinkKeys, 0);

    handle = false;  // a declined command reaches the focused item
    QTest::keyClick(&window, Qt::Key_Space);
    QCOMPARE(heard.size(), 3);
    QCOMPARE(sinkKeys, 1);

    QTest::keyClick(&window, Qt::Key_A);  // no chord: never offered
    QCOMPARE(heard.size(), 3);
    QCOMPARE(sinkKeys, 2);

    // Handling is switched back on so that only the inactive monitor can explain Escape reaching
    // the sink.
    handle = true;
    monitor.setActive(false);
    QTest::keyClick(&window, Qt::Key_Escape);
    QCOMPARE(heard.size(), 3);
    QCOMPARE(sinkKeys, 3);
  }
};

QTEST_MAIN(TestKeyboardNavigation)
#include "tst_keyboardnavigation.moc"
