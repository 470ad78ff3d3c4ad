// The flip-disc clock: font, metrics, the advance rule, what one frame lights
// when drawn into an image, the mesh the GPU scene graph draws, and the board
// item on screen (offscreen: the software scene graph; under Xvfb: OpenGL).
#include "ui/kit/FlipDisc.h"
#include "ui/kit/FlipDiscBoardItem.h"
#include "ui/kit/KelvoQml.h"
#include "ui/kit/KelvoUI.h"

#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QSGGeometry>
#include <QTest>
#include <QVariantAnimation>
#include "support/WindowWait.h"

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

  // Each disc of the mesh: a middle at the disc's centre in its colour
  // (premultiplied), an inner ring in the same colour and an outer ring that
  // has faded out, half a fringe outside the disc's box.
  void meshFollowsTheDiscs() {
    FlipDiscBoardState state = showing("25:00");
    state.advance("24:59", false);
    state.raw = 0.5;  // halfway through the wave: full, squashed and thin discs
    const auto discs = layOutFlipDiscBoard(QSizeF(529.2, 137.2), state, FlipDiscInks::standard());
    QCOMPARE(discs.size(), 4 * 35 + 7);
    QSGGeometry geometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0, QSGGeometry::UnsignedIntType);
    const double fringe = 1;
    writeFlipDiscMesh(geometry, discs, fringe);
    QCOMPARE(geometry.vertexCount() % discs.size(), 0);
    const int perDisc = geometry.vertexCount() / int(discs.size());
    const int segments = (perDisc - 1) / 2;
    QCOMPARE(geometry.indexCount(), int(discs.size()) * segments * 9);
    const auto* v = geometry.vertexDataAsColoredPoint2D();
    const quint32* index = geometry.indexDataAsUInt();
    for (int i = 0; i < geometry.indexCount(); ++i) QVERIFY(index[i] < quint32(geometry.vertexCount()));

    int squashed = 0;
    for (qsizetype k = 0; k < discs.size(); ++k) {
      const FlipDiscDisc& disc = discs[k];
      const auto* d = v + k * perDisc;
      QVERIFY(qAbs(d[0].x - disc.rect.center().x()) < 1e-3 && qAbs(d[0].y - disc.rect.center().y()) < 1e-3);
      double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
      for (int s = 0; s < segments; ++s) {
        const auto& o = d[1 + segments + s];
        QCOMPARE(o.a, uchar(0));
        left = std::min<double>(left, o.x);
        right = std::max<double>(right, o.x);
        top = std::min<double>(top, o.y);
        bottom = std::max<double>(bottom, o.y);
        QCOMPARE(d[1 + s].a, d[0].a);
      }
      const QRectF outer(QPointF(left, top), QPointF(right, bottom));
      const QRectF expected = disc.rect.adjusted(-fringe / 2, -fringe / 2, fringe / 2, fringe / 2);
      QVERIFY2(qAbs(outer.top() - expected.top()) < 1e-3 && qAbs(outer.bottom() - expected.bottom()) < 1e-3 &&
                   qAbs(outer.left() - expected.left()) < 1e-3 && qAbs(outer.right() - expected.right()) < 1e-3,
               qPrintable(QStringLiteral("disc %1").arg(k)));
      const double alpha = disc.colour.alphaF();
      if (disc.rect.height() >= fringe) {
        // Full coverage: the disc's own colour, premultiplied.
        QVERIFY(qAbs(d[0].a - 255 * alpha) <= 1);
        QVERIFY(qAbs(d[0].r - 255 * disc.colour.redF() * alpha) <= 1);
        if (disc.rect.height() < disc.rect.width() - 1e-6) ++squashed;
      }
    }
    QVERIFY(squashed > 0);

    // A disc at the thinnest of its turn, thinner than the fringe, covers only
    // part of its middle pixels: it gets part of its colour.
    writeFlipDiscMesh(geometry, {{QRectF(0, 0, 17, 0.5), Qt::black}}, fringe);
    QVERIFY(geometry.vertexDataAsColoredPoint2D()[0].a > 0);
    QVERIFY(geometry.vertexDataAsColoredPoint2D()[0].a < 255);
  }

  // The board on screen lights the glyph's discs in the running or paused
  // ink and the others faintly, as the painted reference does.
  void boardItemOnScreen_data() {
    QTest::addColumn<bool>("paused");
    QTest::addColumn<QColor>("lit");
    QTest::newRow("running") << false << KelvoUI::productStrong();
    QTest::newRow("paused") << true << KelvoUI::productSubtle();
  }
  void boardItemOnScreen() {
    QFETCH(bool, paused);
    QFETCH(QColor, lit);
    QQuickView view;
    KelvoQml::prepareEngine(*view.engine());
    view.setColor(Qt::white);
    const QSizeF units = FlipDiscMetrics::unitSize(FlipDiscFont::glyphs("25:00"));
    view.resize((units * pitch).toSize() + QSize(1, 1));
    QQmlComponent component(view.engine());
    component.setData("import Kelvo.Kit\nFlipDiscBoard { text: \"25:00\" }", QUrl());
    auto* board = qobject_cast<FlipDiscBoardItem*>(component.create());
    QVERIFY2(board, qPrintable(component.errorString()));
    board->setParentItem(view.contentItem());
    board->setSize(units * pitch);
    board->setReduceMotion(true);  // the pause and new texts show at once
    board->setPaused(paused);
    view.show();
    QVERIFY(WindowWait::exposed(&view));

    const auto check = [&](const QString& text) {
      const QImage image = view.grabWindow();
      QVERIFY(!image.isNull());
      const auto glyphs = FlipDiscFont::glyphs(text);
      for (int k = 0; k < glyphs.size(); ++k)
        for (int i = 0; i < 7; ++i)
          for (int j = 0; j < glyphs[k].width; ++j) {
            const QColor seen = image.pixelColor(discCentre(text, k, i, j) * image.devicePixelRatio());
            if (glyphs[k].lit(i, j)) {
              QVERIFY2(qAbs(seen.red() - lit.red()) <= 2 && qAbs(seen.blue() - lit.blue()) <= 2,
                       qPrintable(QStringLiteral("%1 at %2,%3,%4").arg(seen.name()).arg(k).arg(i).arg(j)));
            } else {
              QVERIFY2(qAbs(qGray(seen.rgb()) - 246) <= 2, qPrintable(seen.name()));
            }
          }
      // Between discs nothing is drawn.
      const QPoint gap = discCentre(text, 0, 0, 0) + QPoint(int(pitch / 2), 0);
      QCOMPARE(image.pixel(gap * image.devicePixelRatio()), qRgb(255, 255, 255));
    };
    check("25:00");
    if (QTest::currentTestFailed()) return;
    board->setText("24:59");
    check("24:59");
    delete board;
  }

  // Frames of a flip on screen match the painted reference disc by disc:
  // under Xvfb the turning discs are the GPU mesh over the still image. The
  // board sits below a margin, which stays empty: a turning disc drawn without
  // the board's own place in the window would land there.
  void flipFramesOnScreen_data() {
    QTest::addColumn<int>("ms");
    QTest::newRow("start") << 0;
    QTest::newRow("early") << 110;
    QTest::newRow("halfway") << 220;
    QTest::newRow("late") << 330;
    QTest::newRow("done") << 440;
  }
  void flipFramesOnScreen() {
    QFETCH(int, ms);
    QQuickView view;
    KelvoQml::prepareEngine(*view.engine());
    view.setColor(Qt::white);
    const QSizeF units = FlipDiscMetrics::unitSize(FlipDiscFont::glyphs("25:00"));
    const QPointF at(12, std::ceil(units.height() * pitch) + 8);
    view.resize((units * pitch).toSize() + QSize(int(at.x()), int(at.y())) + QSize(1, 1));
    QQmlComponent component(view.engine());
    component.setData("import Kelvo.Kit\nFlipDiscBoard { text: \"25:00\" }", QUrl());
    std::unique_ptr<FlipDiscBoardItem> board(qobject_cast<FlipDiscBoardItem*>(component.create()));
    QVERIFY2(board, qPrintable(component.errorString()));
    board->setParentItem(view.contentItem());
    board->setPosition(at);
    board->setSize(units * pitch);
    view.show();
    QVERIFY(WindowWait::exposed(&view));
    view.grabWindow();

    board->setText("24:59");
    QVariantAnimation* flip = nullptr;
    for (auto* animation : board->findChildren<QVariantAnimation*>())
      if (animation->duration() == flipDurationMs) flip = animation;
    QVERIFY(flip);
    flip->pause();
    flip->setCurrentTime(ms);
    const QImage image = view.grabWindow();
    const qreal dpr = image.devicePixelRatio();
    const QImage reference = render(board->boardState());
    const auto discs = layOutFlipDiscBoard(units * pitch, board->boardState(), FlipDiscInks::standard());
    int turning = 0;
    for (const FlipDiscDisc& disc : discs) {
      if (disc.rect.height() < 4) continue;  // too thin to hit with one pixel
      const QPoint centre = disc.rect.center().toPoint();
      const QColor seen = image.pixelColor(((centre + at) * dpr).toPoint());
      const QColor expected = reference.pixelColor(centre);
      QVERIFY2(qAbs(seen.red() - expected.red()) <= 8 && qAbs(seen.green() - expected.green()) <= 8 &&
                   qAbs(seen.blue() - expected.blue()) <= 8,
               qPrintable(QStringLiteral("%1 for %2 at %3,%4").arg(seen.name(), expected.name()).arg(centre.x()).arg(centre.y())));
      if (disc.turns) ++turning;
    }
    QVERIFY(turning > 0);
    for (int y = 0; y < int(at.y() * dpr); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != qRgb(255, 255, 255))
          QFAIL(qPrintable(QStringLiteral("drawn above the board at %1,%2").arg(x).arg(y)));
  }

  void boardItem() {
    QQuickView view;
    KelvoQml::prepareEngine(*view.engine());
    QQmlComponent component(view.engine());
    component.setData("import Kelvo.Kit\nFlipDiscBoard { width: 200; height: 52; text: \"25:00\" }", QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto* board = qobject_cast<FlipDiscBoardItem*>(object.get());
    QVERIFY(board);
    board->setParentItem(view.contentItem());
    view.show();
    QVERIFY(WindowWait::exposed(&view));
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

  // Where nothing is drawn (no window, a hidden or minimised one) the clock
  // does not animate: a new text and the pause show at once, and a flip
  // under way when the window goes ends there.
  void offScreenBoardDoesNotAnimate_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("no window") << "none";
    QTest::newRow("hidden window") << "hidden";
    QTest::newRow("minimised window") << "minimised";
  }
  void offScreenBoardDoesNotAnimate() {
    QFETCH(QString, where);
    QQuickView view;
    KelvoQml::prepareEngine(*view.engine());
    QQmlComponent component(view.engine());
    component.setData("import Kelvo.Kit\nFlipDiscBoard { width: 200; height: 52; text: \"25:00\" }", QUrl());
    std::unique_ptr<QObject> object(component.create());
    auto* board = qobject_cast<FlipDiscBoardItem*>(object.get());
    QVERIFY(board);
    if (where != u"none") {
      board->setParentItem(view.contentItem());
      view.show();
      QVERIFY(WindowWait::exposed(&view));
      board->setText("24:59");
      QVERIFY(board->isAnimating());
      if (where == u"hidden") view.hide();
      else view.showMinimized();
      // The next frame of the flip finds the window gone and ends it.
      QTRY_VERIFY(!board->isAnimating());
      QCOMPARE(board->boardState().progress(), 1.0);
    }
    board->setText("24:58");
    QCOMPARE(board->isAnimating(), false);
    QCOMPARE(board->boardState().previous, QStringLiteral("24:58"));
    board->setPaused(true);
    QCOMPARE(board->isAnimating(), false);
    QCOMPARE(board->boardState().pausedAmount, 1.0);
  }
};

QTEST_MAIN(TestFlipDisc)
#include "tst_flipdisc.moc"
