// The kit's colours: exact fixed values, the accent from the desktop with the
// palette's highlight behind it, and what a palette change moves.
#include "platform/DesktopAppearance.h"
#include "ui/kit/KelvoMotion.h"
#include "ui/kit/KelvoUI.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QtTest>

class TestPalette : public QObject {
  Q_OBJECT


 private slots:
  void fixedColoursAreExact_data() {
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("hex");
#define KELVO_ROW(name, rgb) QTest::newRow(#name) << KelvoUI::name() << QStringLiteral(#rgb).mid(2).toLower();
    KELVO_FIXED_COLOURS(KELVO_ROW)
#undef KELVO_ROW
  }
  void fixedColoursAreExact() {
    QFETCH(QColor, colour);
    QFETCH(QString, hex);
    QCOMPARE(colour.name(), u'#' + hex);
    QCOMPARE(colour.alpha(), 255);
    QCOMPARE(colour.spec(), QColor::Rgb);
  }

  void strongInkComponents() {
    const QColor strong = KelvoUI::productStrong();
    QCOMPARE(strong.red(), 61);
    QCOMPARE(strong.green(), 60);
    QCOMPARE(strong.blue(), 64);
  }

  void accentFollowsTheDesktop() {
    DesktopAppearance appearance;
    KelvoUI palette(appearance);
    QSignalSpy changes(&palette, &KelvoUI::accentChanged);
    // No accent named: the palette's highlight.
    QCOMPARE(palette.logoBlueColour(), QGuiApplication::palette().color(QPalette::Highlight));
    appearance.setAccentColor(QColor(0x8A, 0x2B, 0xE2));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(palette.logoBlueColour(), QColor(0x8A, 0x2B, 0xE2));
    QCOMPARE(palette.logoDeepBlueColour(), palette.logoBlueColour());
    appearance.setAccentColor(QColor());
    QCOMPARE(palette.logoBlueColour(), QGuiApplication::palette().color(QPalette::Highlight));
  }

  void aPaletteChangeMovesOnlyTheSystemColours() {
    DesktopAppearance appearance;
    KelvoUI palette(appearance);
    QSignalSpy paletteChanges(&palette, &KelvoUI::paletteChanged);
    const QPalette original = QGuiApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x24));
    dark.setColor(QPalette::Highlight, QColor(0x22, 0x88, 0x44));
    QGuiApplication::setPalette(dark);
    QCOMPARE(palette.logoCloudColour(), QColor(0x20, 0x20, 0x24));
    QCOMPARE(palette.logoBlueColour(), QColor(0x22, 0x88, 0x44));
    QVERIFY(paletteChanges.count() >= 1);
    QCOMPARE(KelvoUI::productPanelRaised(), QColor(0xFC, 0xFC, 0xFE));
    QGuiApplication::setPalette(original);
  }

  void motionFollowsTheReduceMotionPreference() {
    DesktopAppearance appearance;
    KelvoMotion motion(appearance);
    QSignalSpy changes(&motion, &KelvoMotion::reduceMotionChanged);
    QCOMPARE(motion.reduceMotion(), false);
    appearance.setReduceMotion(true);
    QCOMPARE(motion.reduceMotion(), true);
    QCOMPARE(changes.count(), 1);
    // The curves QML reads: control points of a cubic ending at (1, 1).
    QCOMPARE(KelvoMotion::easeOutCurve(), (QVariantList{0.0, 0.0, 0.58, 1.0, 1.0, 1.0}));
    QCOMPARE(KelvoMotion::easeInOut().valueForProgress(0.5), 0.5);
  }

  void visibleScrollbarIdentifier() {
    QCOMPARE(KelvoUI::visibleScrollbarIdentifier(), QStringLiteral("KelvoVisibleScrollbar"));
  }
};

QTEST_MAIN(TestPalette)
#include "tst_palette.moc"
