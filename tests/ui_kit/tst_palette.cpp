// The kit's colours: exact fixed values, the accent from the desktop with the
// palette's highlight behind it, and what a palette change moves.
#include "platform/DesktopAppearance.h"
#include "ui/kit/KelvoMotion.h"
#include "ui/kit/KelvoUI.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>

class TestPalette : public QObject {
  Q_OBJECT


 private slots:
  // The expected values are written out here, not taken from the table the
  // kit is built from, so a wrong value in that table fails.
  void fixedColoursAreExact_data() {
    QTest::addColumn<QString>("property");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("hex");
    const auto row = [](const char* name, const QColor& colour, const char* hex) {
      QTest::newRow(name) << QString::fromLatin1(name) << colour << QString::fromLatin1(hex);
    };
    row("productSubtle", KelvoUI::productSubtle(), "#8f8f8f");
    row("productDefault", KelvoUI::productDefault(), "#6f6f6f");
    row("productStrong", KelvoUI::productStrong(), "#3d3c40");
    row("productSelected", KelvoUI::productSelected(), "#eceef3");
    row("productShell", KelvoUI::productShell(), "#f2f4fa");
    row("productPanel", KelvoUI::productPanel(), "#fbfcfd");
    row("productPanelRaised", KelvoUI::productPanelRaised(), "#fcfcfe");
    row("productLightBorder", KelvoUI::productLightBorder(), "#ecf2f6");
    row("gr50", KelvoUI::gr50(), "#f0fdf4");
    row("gr600", KelvoUI::gr600(), "#16a34a");
    row("y50", KelvoUI::y50(), "#fffbeb");
    row("y600", KelvoUI::y600(), "#b45309");
    row("r50", KelvoUI::r50(), "#fff1f2");
    row("r600", KelvoUI::r600(), "#e11d48");
  }
  void fixedColoursAreExact() {
    QFETCH(QString, property);
    QFETCH(QColor, colour);
    QFETCH(QString, hex);
    QCOMPARE(colour.name(), hex);
    QCOMPARE(colour.alpha(), 255);
    QCOMPARE(colour.spec(), QColor::Rgb);
    // The screens read the same value through the singleton's property.
    DesktopAppearance appearance;
    KelvoUI palette(appearance);
    const QVariant shown = palette.property(property.toLatin1().constData());
    QVERIFY2(shown.isValid(), qPrintable(property));
    QCOMPARE(shown.value<QColor>().name(), hex);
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
