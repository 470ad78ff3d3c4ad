// The flip-disc clock: font, metrics, the advance rule, and what one frame
// lights when drawn into an image.
#include "ui/kit/FlipDisc.h"
#include "ui/kit/FlipDiscBoardItem.h"
#include "ui/kit/KelvoQml.h"
#include "ui/kit/KelvoUI.h"

#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

Q_DECLARE_METATYPE(QList<FlipDiscFont::Glyph>)

namespace {

constexpr double pitch = 20;

// The board for `state` drawn on white at a pitch of 20 px.
QImage render(const FlipDiscBoardState& state) {
  const QSizeF units = FlipDiscMetrics::unitSize(FlipDiscFont::glyphs(state.current));
  QImage image((units * pitch).toSize() + QSize(1, 1), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  paintFlipDiscBoard(painter, QSizeF(units * pitch), state, FlipDiscInks::standard());
  return image;
}

QPoint discCentre(const QString& text, int glyph, int row, int column) {
  const auto glyphs = FlipDiscFont::glyphs(text);
  double x = 0;
  for (int k = 0; k < glyph; ++k) x += pitch * (glyphs[k].width + FlipDiscMetrics::glyphGap);
  const double d = pitch * FlipDiscMetrics::discFraction;
  return QPoint(int(x + pitch * column + d / 2), int(pitch * row + d / 2));
}

bool isLit(const QImage& image, QPoint centre) { return qGray(image.pixel(centre)) < 128; }

FlipDiscBoardState showing(const QString& text) {
  FlipDiscBoardState state;
  state.previous = state.current = text;
  return state;
}

}  // namespace

class TestFlipDisc : public QObject {
  Q_OBJECT
 private slots:
  void metrics_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSizeF>("units");
    QTest::newRow("00:00") << "00:00" << QSizeF(26.46, 6.86);
    QTest::newRow("one digit") << "7" << QSizeF(4.86, 6.86);
    QTest::newRow("separator alone") << ":" << QSizeF(0.86, 6.86);
    QTest::newRow("hours") << "1:05:09" << QSizeF(35.26, 6.86);
    QTest::newRow("empty") << "" << QSizeF(0, 0);
  }
  void metrics() {
    QFETCH(QString, text);
    QFETCH(QSizeF, units);
    const auto glyphs = FlipDiscFont::glyphs(text);
    const QSizeF measured = FlipDiscMetrics::unitSize(glyphs);
    QVERIFY2(qAbs(measured.width() - units.width()) < 1e-9 && qAbs(measured.height() - units.height()) < 1e-9,
             qPrintable(QStringLiteral("%1 x %2").arg(measured.width()).arg(measured.height())));
    if (units.isEmpty()) {
      QCOMPARE(FlipDiscMetrics::pitch(glyphs, QSizeF(100, 100)), 0.0);
    } else {
      // The pitch fits the tighter side.
      QCOMPARE(FlipDiscMetrics::pitch(glyphs, units * 10), 10.0);
      QCOMPARE(FlipDiscMetrics::pitch(glyphs, QSizeF(units.width() * 10, 1000)), 10.0);
      QCOMPARE(FlipDiscMetrics::pitch(glyphs, QSizeF(1000, units.height() * 10)), 10.0);
    }
  }

  void glyphsOfAnyScript_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sameAs");
    QTest::newRow("Arabic-Indic") << QString::fromUtf8("\u0662\u0665:\u0660\u0660") << "25:00";
    QTest::newRow("Devanagari") << QString::fromUtf8("\u0967\u096F") << "19";
    QTest::newRow("full width") << QString::fromUtf8("\uFF13\uFF14") << "34";
    QTest::newRow("outside the basic plane") << QString::fromUtf8("\U0001D7D3") << "5";
    QTest::newRow("letter") << "1a" << "1:";
    QTest::newRow("space") << "1 2" << "1:2";
    QTest::newRow("a value of ten") << QString::fromUtf8("\u2469") << ":";
    QTest::newRow("digit with a mark is one character") << QString::fromUtf8("5\u0301") << ":";
    QTest::newRow("emoji with modifier is one character") << QString::fromUtf8("\U0001F44D\U0001F3FD") << ":";
  }
  void glyphsOfAnyScript() {
    QFETCH(QString, text);
    QFETCH(QString, sameAs);
    QVERIFY(FlipDiscFont::glyphs(text) == FlipDiscFont::glyphs(sameAs));
  }

  void digitFont() {
    const auto glyphs = FlipDiscFont::glyphs("0123456789:");
    QCOMPARE(glyphs.size(), 11);
    QCOMPARE(glyphs[2].rows, (std::array<quint8, 7>{14, 17, 1, 2, 4, 8, 31}));
    QCOMPARE(glyphs[9].rows, (std::array<quint8, 7>{14, 17, 17, 15, 1, 2, 12}));
    QCOMPARE(glyphs[10].width, 1);
    QCOMPARE(glyphs[10].rows, (std::array<quint8, 7>{0, 0, 1, 0, 1, 0, 0}));
    QVERIFY(FlipDiscFont::glyphs(QString()).isEmpty());
  }

  void advanceRule_data() {
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<bool>("flips");
    QTest::newRow("same length flips") << "24:59" << false << true;
    QTest::newRow("fewer characters shows at once") << "9:59" << false << false;
    QTest::newRow("reduce motion shows at once") << "24:59" << true << false;
  }
  void advanceRule() {
    QFETCH(QString, to);
    QFETCH(bool, reduceMotion);
    QFETCH(bool, flips);
    FlipDiscBoardState state = showing(flips || to.size() == 5 ? "25:00" : "10:00");
    const QString before = state.current;
    const double target = state.advance(to, reduceMotion);
    QCOMPARE(state.current, to);
    if (flips) {
      QCOMPARE(state.previous, before);
      QVERIFY(state.reversed);
      QCOMPARE(target, 0.0);
      // Progress starts at 0 and runs to 1 as raw runs to the target.
      QCOMPARE(state.progress(), 0.0);
      state.raw = target;
      QCOMPARE(state.progress(), 1.0);
      // The next flip runs raw the other way, again from progress 0.
      QCOMPARE(state.advance("24:58", false), 1.0);
      QCOMPARE(state.progress(), 0.0);
    } else {
      QVERIFY(target < 0);
      QCOMPARE(state.previous, to);
    }
    // The same text again changes nothing.
    const FlipDiscBoardState kept = state;
    QVERIFY(state.advance(state.current, false) < 0);
    QCOMPARE(state.previous, kept.previous);
    QCOMPARE(state.reversed, kept.reversed);
  }

  void renderedBoardLightsExactlyTheGlyphDiscs_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("25:00") << "25:00";
    QTest::newRow("1:05:09") << "1:05:09";
    QTest::newRow("all digits") << "0123456789";
  }
  void renderedBoardLightsExactlyTheGlyphDiscs() {
    QFETCH(QString, text);
    const QImage image = render(showing(text));
    const auto glyphs = FlipDiscFont::glyphs(text);
    int lit = 0;
    for (int k = 0; k < glyphs.size(); ++k)
      for (int i = 0; i < 7; ++i)
        for (int j = 0; j < glyphs[k].width; ++j) {
          const QPoint centre = discCentre(text, k, i, j);
          QCOMPARE(isLit(image, centre), glyphs[k].lit(i, j));
          if (glyphs[k].lit(i, j)) {
            ++lit;
            QCOMPARE(image.pixelColor(centre).rgb(), KelvoUI::productStrong().rgb());
          } else {
            // The faint resting disc: the strong ink at 0.045 over white.
            QVERIFY(qAbs(qGray(image.pixel(centre)) - 246) <= 2);
          }
        }
    QVERIFY(lit > 0);
    // Between discs nothing is drawn.
    QCOMPARE(image.pixel(discCentre(text, 0, 0, 0) + QPoint(int(pitch / 2), 0)), qRgb(255, 255, 255));
  }

  void pausedBoardUsesTheSubtleInk() {
    FlipDiscBoardState state = showing("25:00");
    state.pausedAmount = 1;
    const QImage image = render(state);
    QCOMPARE(image.pixelColor(discCentre("25:00", 0, 0, 1)).rgb(), KelvoUI::productSubtle().rgb());
    state.pausedAmount = 0.5;
    const QColor halfway = render(state).pixelColor(discCentre("25:00", 0, 0, 1));
    QVERIFY(halfway.red() > 61 && halfway.red() < 143);
  }

  void flipRunsAsAWaveFromTopLeft() {
    FlipDiscBoardState state = showing("25:00");
    const double target = state.advance("24:59", false);
    QCOMPARE(target, 0.0);
    // At progress 0 the board still shows the old text, at 1 the new one.
    state.raw = 1;
    QCOMPARE(render(state), render(showing("25:00")));
    state.raw = 0;
    QCOMPARE(render(state), render(showing("24:59")));
    // Halfway, a changed disc at the top left has turned, one at the bottom has not yet.
    state.raw = 0.5;
    const QImage mid = render(state);
    QCOMPARE(isLit(mid, discCentre("24:59", 1, 0, 0)), false);  // 5 lit -> 4 off
    QCOMPARE(isLit(mid, discCentre("24:59", 1, 6, 1)), true);   // 5 lit -> 4 off, later in the wave
    // Unchanged discs never move.
    QCOMPARE(isLit(mid, discCentre("24:59", 0, 0, 1)), true);
  }

  void emptyTextDrawsNothing() {
    QImage image(100, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintFlipDiscBoard(painter, QSizeF(100, 40), showing(QString()), FlipDiscInks::standard());
    painter.end();
    QImage blank(100, 40, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QCOMPARE(image, blank);
  }

  void boardItem() {
    QQmlEngine engine;
    KelvoQml::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData("import Kelvo.Kit\nFlipDiscBoard { width: 200; height: 52; text: \"25:00\" }", QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto* board = qobject_cast<FlipDiscBoardItem*>(object.get());
    QVERIFY(board);
    // A new clock shows its text at once.
    QCOMPARE(board->isAnimating(), false);
    QCOMPARE(board->boardState().previous, QStringLiteral("25:00"));
    QCOMPARE(board->accessibleLabel(), QStringLiteral("25:00"));

    board->setText("24:59");
    QCOMPARE(board->isAnimating(), true);
    QCOMPARE(board->boardState().previous, QStringLiteral("25:00"));

    board->setPaused(true);
    QCOMPARE(board->accessibleLabel(), QStringLiteral("Paused at 24:59"));

    board->setReduceMotion(true);
    board->setText("12:34");
    board->setPaused(false);
    board->setPaused(true);
    QCOMPARE(board->boardState().previous, QStringLiteral("12:34"));
    QCOMPARE(board->boardState().pausedAmount, 1.0);
    QCOMPARE(board->accessibleLabel(), QStringLiteral("Paused at 12:34"));
  }
};

QTEST_MAIN(TestFlipDisc)
#include "tst_flipdisc.moc"
