// The one table between stored shortcut keys and X keysyms, read both ways.
#include "platform/HotKeyCodes.h"

#include <QTest>

// QTest::addColumn refuses a type Qt's meta-type system does not know, and the keyCode column of
// qtKeysToKeyCodes_data holds this optional, so the declaration has to stand at global scope
// before the class.
Q_DECLARE_METATYPE(std::optional<quint32>)

class TestHotKeyCodes : public QObject {
  Q_OBJECT
 private slots:
  // Each row is checked in both directions, so a pair belongs here only if it is one-to-one. Key
  // codes follow no alphabetical order (A is 0, S is 1, F is 3), while a letter's keysym is its
  // lower-case character code, 0x61 for A. Code 0 is a real key, which is why the lookups return
  // an optional and not zero for "none".
  void keyCodeTableBothWays_data() {
    QTest::addColumn<quint32>("keyCode");
    QTest::addColumn<quint32>("keysym");
    QTest::newRow("A") << 0u << 0x61u;
    QTest::newRow("F") << 3u << 0x66u;
    QTest::newRow("S") << 1u << 0x73u;
    QTest::newRow("P") << 35u << 0x70u;
    QTest::newRow("L") << 37u << 0x6cu;
    QTest::newRow("5") << 23u << 0x35u;
    QTest::newRow("grave") << 50u << 0x60u;
    QTest::newRow("space") << 49u << 0x20u;
    QTest::newRow("return") << 36u << 0xff0du;
    QTest::newRow("keypad 8") << 91u << 0xffb8u;
    QTest::newRow("keypad enter") << 76u << 0xff8du;
    QTest::newRow("F1") << 122u << 0xffbeu;
    QTest::newRow("F12") << 111u << 0xffc9u;
    QTest::newRow("page down") << 121u << 0xff56u;
    QTest::newRow("up") << 126u << 0xff52u;
    // This row and the next cross the modifier keys over: the command code 55 pairs with the left
    // Ctrl keysym and the control code 59 with left Super. The modifier masks in keyCodeTableEdges
    // cross the same way, and both must change together.
    QTest::newRow("command key is Ctrl") << 55u << 0xffe3u;
    QTest::newRow("control key is Super") << 59u << 0xffebu;
  }
  void keyCodeTableBothWays() {
    QFETCH(quint32, keyCode);
    QFETCH(quint32, keysym);
    QCOMPARE(HotKeyCodes::keysymForKeyCode(keyCode), std::optional<quint32>(keysym));
    QCOMPARE(HotKeyCodes::keyCodeForKeysym(keysym), std::optional<quint32>(keyCode));
  }

  // The upper-case keysym 0x46 leads to code 3, though code 3 gives back only 0x66. The loop skips
  // codes without a keysym; for the rest it fails if two codes share one keysym, since the reverse
  // lookup can return just one of them.
  void keyCodeTableEdges() {
    QCOMPARE(HotKeyCodes::keyCodeForKeysym(0x46), std::optional<quint32>(3u));  // upper-case F
    QCOMPARE(HotKeyCodes::keysymForKeyCode(10), std::nullopt);                  // no key there
    QCOMPARE(HotKeyCodes::keyCodeForKeysym(0x1008ff13), std::nullopt);          // a media key
    // Every code of the table reads back to itself.
    for (quint32 code = 0; code < 128; ++code)
      if (const auto sym = HotKeyCodes::keysymForKeyCode(code))
        QCOMPARE(HotKeyCodes::keyCodeForKeysym(*sym), std::optional<quint32>(code));
    const quint32 all = HotKeyCodes::kCommandKey | HotKeyCodes::kShiftKey | HotKeyCodes::kOptionKey |
                        HotKeyCodes::kControlKey;
    QCOMPARE(HotKeyCodes::xModifiers(HotKeyCodes::kCommandKey), HotKeyCodes::kXControlMask);
    QCOMPARE(HotKeyCodes::xModifiers(HotKeyCodes::kControlKey), HotKeyCodes::kXMod4Mask);
    QCOMPARE(HotKeyCodes::xModifiers(HotKeyCodes::kOptionKey), HotKeyCodes::kXMod1Mask);
    // With all four bits set, the round trip fails if two modifiers map to the same X mask or if
    // one is dropped on the way.
    QCOMPARE(HotKeyCodes::hotKeyModifiers(HotKeyCodes::xModifiers(all)), all);
  }

  // A key press as Qt reports it, on a US layout, to the stored key code.
  void qtKeysToKeyCodes_data() {
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<bool>("keypad");
    // An empty optional in this column means the key has no stored code and must be refused; a
    // plain 0 would read as the A key.
    QTest::addColumn<std::optional<quint32>>("keyCode");
    QTest::newRow("K") << int(Qt::Key_K) << false << std::optional<quint32>(40);
    QTest::newRow("F") << int(Qt::Key_F) << false << std::optional<quint32>(3);
    QTest::newRow("1") << int(Qt::Key_1) << false << std::optional<quint32>(18);
    // With Shift held Qt reports the character typed, here the exclamation mark, and not the key
    // 1. Both must store 18, with Shift kept apart among the modifier bits.
    QTest::newRow("shifted 1 is the 1 key") << int(Qt::Key_Exclam) << false << std::optional<quint32>(18);
    QTest::newRow("shifted slash") << int(Qt::Key_Question) << false << std::optional<quint32>(44);
    QTest::newRow("grave") << int(Qt::Key_QuoteLeft) << false << std::optional<quint32>(50);
    // Qt uses the same key value for both 1 keys, so only the keypad flag tells them apart: 18
    // without it, 83 with it.
    QTest::newRow("keypad 1") << int(Qt::Key_1) << true << std::optional<quint32>(83);
    QTest::newRow("keypad 8") << int(Qt::Key_8) << true << std::optional<quint32>(91);
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << true << std::optional<quint32>(76);
    QTest::newRow("keypad multiply") << int(Qt::Key_Asterisk) << true << std::optional<quint32>(67);
    QTest::newRow("return") << int(Qt::Key_Return) << false << std::optional<quint32>(36);
    QTest::newRow("backtab is tab") << int(Qt::Key_Backtab) << false << std::optional<quint32>(48);
    QTest::newRow("space") << int(Qt::Key_Space) << false << std::optional<quint32>(49);
    QTest::newRow("escape") << int(Qt::Key_Escape) << false << std::optional<quint32>(53);
    QTest::newRow("page down") << int(Qt::Key_PageDown) << false << std::optional<quint32>(121);
    QTest::newRow("F12") << int(Qt::Key_F12) << false << std::optional<quint32>(111);
    QTest::newRow("left") << int(Qt::Key_Left) << false << std::optional<quint32>(123);
    QTest::newRow("Ctrl key is Command") << int(Qt::Key_Control) << false << std::optional<quint32>(55);
    QTest::newRow("Super key is Control") << int(Qt::Key_Super_L) << false << std::optional<quint32>(59);
    QTest::newRow("Meta key is Control") << int(Qt::Key_Meta) << false << std::optional<quint32>(59);
    QTest::newRow("Alt key is Option") << int(Qt::Key_Alt) << false << std::optional<quint32>(58);
    QTest::newRow("caps lock") << int(Qt::Key_CapsLock) << false << std::optional<quint32>(57);
    QTest::newRow("F13 unknown") << int(Qt::Key_F13) << false << std::optional<quint32>();
    QTest::newRow("media key unknown") << int(Qt::Key_VolumeUp) << false << std::optional<quint32>();
    QTest::newRow("accented letter unknown") << int(Qt::Key_Eacute) << false << std::optional<quint32>();
  }
  void qtKeysToKeyCodes() {
    QFETCH(int, qtKey);
    QFETCH(bool, keypad);
    QFETCH(std::optional<quint32>, keyCode);
    // The check after this one covers the unshifted character keys off the keypad: K gives 40, and
    // the keysym of 40 must lead back to 40. It dereferences the keysym, so each such code needs
    // one in the table.
    QCOMPARE(HotKeyCodes::keyCodeForQtKey(qtKey, keypad), keyCode);
    // What a recorded key stores is what the desktop is asked to grab.
    if (keyCode && !keypad && qtKey < 0x1000000 && qtKey != Qt::Key_Exclam && qtKey != Qt::Key_Question)
      QCOMPARE(HotKeyCodes::keyCodeForKeysym(*HotKeyCodes::keysymForKeyCode(*keyCode)), keyCode);
  }

  void qtModifiersToHotKeyBits() {
    using namespace HotKeyCodes;
    QCOMPARE(hotKeyModifiersForQt(Qt::ControlModifier), kCommandKey);
    QCOMPARE(hotKeyModifiersForQt(Qt::MetaModifier), kControlKey);
    QCOMPARE(hotKeyModifiersForQt(Qt::AltModifier), kOptionKey);
    QCOMPARE(hotKeyModifiersForQt(Qt::ShiftModifier | Qt::AltModifier), kShiftKey | kOptionKey);
    // These two are no shortcut modifiers and must leave no bit behind; the keypad reaches the key
    // lookup through its own flag instead.
    QCOMPARE(hotKeyModifiersForQt(Qt::KeypadModifier | Qt::GroupSwitchModifier), 0u);
    // A recorded Ctrl+Shift is grabbed as Ctrl+Shift.
    QCOMPARE(xModifiers(hotKeyModifiersForQt(Qt::ControlModifier | Qt::ShiftModifier)),
             quint16(kXControlMask | kXShiftMask));
  }
};

QTEST_APPLESS_MAIN(TestHotKeyCodes)
#include "tst_hotkeycodes.moc"
