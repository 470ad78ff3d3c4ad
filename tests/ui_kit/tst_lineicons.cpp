// Icon-name resolution against the bundled icon set, and the set's drawings.
#include "ui/kit/KelvoUI.h"
#include "ui/kit/LineIcons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

class TestLineIcons : public QObject {
  Q_OBJECT
 private slots:
  void theBundledSetIsComplete() {
    QCOMPARE(LineIcons::names().size(), 1512);
    QVERIFY(LineIcons::names().contains("circle"));
  }

  void everyAliasTargetIsInTheSet() {
    QSet<QString> keys;
    for (const auto& [key, icon] : LineIcons::aliases()) {
      QVERIFY2(LineIcons::names().contains(icon), qPrintable(key + " -> " + icon));
      QVERIFY2(!keys.contains(key), qPrintable("duplicate key " + key));
      keys.insert(key);
    }
    QCOMPARE(LineIcons::aliases().size(), 101);
  }

  void resolution_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("alias person.fill") << "person.fill" << "user";
    QTest::newRow("alias xmark") << "xmark" << "x";
    QTest::newRow("gearshape") << "gearshape" << "sliders-horizontal";
    QTest::newRow("gearshape.fill differs") << "gearshape.fill" << "gear-six";
    QTest::newRow("pencil") << "pencil" << "pencil-simple";
    QTest::newRow("edit-pencil") << "edit-pencil" << "pencil-simple";
    QTest::newRow("target") << "target" << "crosshair";
    QTest::newRow("application key") << "archery-match" << "crosshair";
    QTest::newRow("warning, filled") << "exclamationmark.triangle.fill" << "warning";
    QTest::newRow("warning, outline") << "exclamationmark.triangle" << "warning";
    QTest::newRow("no Command key on this keyboard") << "command" << "keyboard";
    QTest::newRow("already an icon") << "house" << "house";
    QTest::newRow("already an icon, not aliased") << "lock" << "lock";
    QTest::newRow("fill dropped") << "shield.fill" << "shield";
    QTest::newRow("dots become hyphens") << "arrow.up.right" << "arrow-up-right";
    QTest::newRow("fill in the middle") << "hand.fill.palm" << "hand-palm";
    QTest::newRow("every fill dropped") << "star.fill.fill" << "star";
    QTest::newRow("empty") << "" << "circle";
    QTest::newRow("unknown") << "no.such.icon" << "circle";
    QTest::newRow("case matters") << "Person.fill" << "circle";
    QTest::newRow("case matters for icons") << "House" << "circle";
  }
  void resolution() {
    QFETCH(QString, name);
    QTEST(LineIcons::resolve(name), "expected");
    QTEST(KelvoUI::lineIconName(name), "expected");
  }

  void resolutionOverAnotherSet() {
    // A set without the alias's target falls through to the hyphenated name, then to circle.
    const QSet<QString> names{"circle", "person"};
    QCOMPARE(LineIcons::resolve("person.fill", names), QStringLiteral("circle"));
    QCOMPARE(LineIcons::resolve("person", names), QStringLiteral("circle"));
    QCOMPARE(LineIcons::resolve("person.fill.fill", names), QStringLiteral("person"));
  }

  void everyWeightIsBundled_data() {
    QTest::addColumn<KelvoIconWeight::Weight>("weight");
    QTest::newRow("regular") << KelvoIconWeight::Regular;
    QTest::newRow("bold") << KelvoIconWeight::Bold;
    QTest::newRow("fill") << KelvoIconWeight::Fill;
    QTest::newRow("duotone") << KelvoIconWeight::Duotone;
  }
  void everyWeightIsBundled() {
    QFETCH(KelvoIconWeight::Weight, weight);
    int missing = 0;
    for (const QString& name : LineIcons::names()) missing += QFile::exists(LineIcons::resourcePath(name, weight)) ? 0 : 1;
    QCOMPARE(missing, 0);
    const QByteArray svg = LineIcons::tintedSvg("warning", weight, QColor(0x12, 0x34, 0x56));
    QVERIFY(svg.contains("#123456"));
    QVERIFY(!svg.contains("currentColor"));
    QVERIFY(QSvgRenderer(svg).isValid());
  }

  void drawingInTheDefaultColour() {
    // Rendered in #6F6F6F, the darkest pixel is that colour.
    const QByteArray svg = LineIcons::tintedSvg("square", KelvoIconWeight::Fill, KelvoUI::productDefault());
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QSvgRenderer(svg).render(&painter);
    painter.end();
    QCOMPARE(image.pixelColor(16, 16).rgb(), QColor(0x6F, 0x6F, 0x6F).rgb());
  }
};

QTEST_MAIN(TestLineIcons)
#include "tst_lineicons.moc"
