// The one table between stored shortcut keys and X keysyms, read both ways.
#include "platform/HotKeyCodes.h"

#include <QtTest>

class TestHotKeyCodes : public QObject {
  Q_OBJECT
 private slots:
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
    QTest::newRow("command key is Ctrl") << 55u << 0xffe3u;
    QTest::newRow("control key is Super") << 59u << 0xffebu;
  }
  void keyCodeTableBothWays() {
    QFETCH(quint32, keyCode);
    QFETCH(quint32, keysym);
    QCOMPARE(HotKeyCodes::keysymForKeyCode(keyCode), std::optional<quint32>(keysym));
    QCOMPARE(HotKeyCodes::keyCodeForKeysym(keysym), std::optional<quint32>(keyCode));
  }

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
    QCOMPARE(HotKeyCodes::hotKeyModifiers(HotKeyCodes::xModifiers(all)), all);
  }

};

QTEST_APPLESS_MAIN(TestHotKeyCodes)
#include "tst_hotkeycodes.moc"
