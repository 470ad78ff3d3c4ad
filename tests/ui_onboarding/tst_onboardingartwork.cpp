// The onboarding mascot and its sky card: the glance tables, the gaze in
// pointer and idle mode, the blink, the outline and the card's layout, then
// the painted pictures and a card on screen. The arithmetic is given its
// moments; the card on screen moves with the wall clock, so it is only looked
// at where the eyes never reach.
#include "ui/kit/KelvoQml.h"
#include "ui/onboarding/OnboardingArtwork.h"
#include "ui/onboarding/OnboardingArtworkItems.h"
#include "support/ScreenGrabs.h"
#include "support/WindowWait.h"

#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace A = KelvoOnboardingArtwork;
namespace P = KelvoOnboardingPainting;

namespace {
// The tolerance is absolute, not relative. A NaN on either side compares false and fails the
// check.
bool near(double a, double b, double tolerance = 1e-3) { return std::abs(a - b) <= tolerance; }

const QRectF logoFrame(100, 50, 200, 200);  // centre (200, 150)

// The defaults give a pointer over the window that last moved at time 0, which puts the gaze in
// pointer mode.
A::Pointer at(QPointF location, bool active = true, double movedAt = 0) { return {location, active, movedAt}; }

// Takes the point in logical units and cuts the result down to a pixel: at ratio 2, (453, 619)
// reads pixel (906, 1238). The point has to lie inside the image.
int alphaAt(const QImage& image, QPointF logical) {
  const double dpr = image.devicePixelRatio();
  return qAlpha(image.pixel(int(logical.x() * dpr), int(logical.y() * dpr)));
}
}  // namespace

class TestOnboardingArtwork : public QObject {
  Q_OBJECT

 private slots:
  void smoothKeyframe_data();
  void smoothKeyframe();
  void blinkAmount_data();
  void blinkAmount();
  void gazeFollowsPointer_data();
  void gazeFollowsPointer();
  void idleGlances_data();
  void idleGlances();
  void pointerModeLastsWhileActiveOrRecentlyMoved_data();
  void pointerModeLastsWhileActiveOrRecentlyMoved();
  void zeroSizedFrameLooksAhead();
  void eyesNarrowButNeverCloseInABlink();
  void referenceClockStartsIn2001();
  void outlineFollowsTheDesignSquare_data();
  void outlineFollowsTheDesignSquare();
  void stackOverhangsTheSquare();
  void cardLayout_data();
  void cardLayout();
  void continuousCornersStayInsideTheRect();
  void blurSpreadsWithoutLosingInk();
  void shadowFollowsItsOffset();
  void cardPictureIsClippedAndBordered();
  void eyePictureHasRoomForItsShadow();
  void stillEyeDoesNotRepaint();
  void picturesAreDrawnOncePerSizeAndRatio_data();
  void picturesAreDrawnOncePerSizeAndRatio();
  void cardOpenedAgainDrawsNothing();
  void cardOnScreen();
  void windowStampsPointerMovements();
};

void TestOnboardingArtwork::smoothKeyframe_data() {
  QTest::addColumn<QList<double>>("table");  // time, value, time, value, ...
  QTest::addColumn<double>("p");
  QTest::addColumn<double>("expected");
  // Pairs of time and value. Equal values at neighbouring times make a hold, such as -0.34 from
  // 0.58 to 1.34.
  const QList<double> glances{0, 0, 0.42, 0, 0.58, -0.34, 1.34, -0.34, 1.52, 0.18, 2.02, 0.18, 2.2, 0};
  QTest::newRow("empty table") << QList<double>{} << 1.0 << 0.0;
  QTest::newRow("before the first time") << QList<double>{1, 0.5, 2, 1} << 0.0 << 0.5;
  QTest::newRow("at the first time") << QList<double>{1, 0.5, 2, 1} << 1.0 << 0.5;
  // 0.5 lies midway between 0.42 and 0.58, where the easing is also at one half: half of -0.34 is
  // -0.17.
  QTest::newRow("half way is half the step") << glances << 0.5 << -0.17;
  // The easing is u²(3 - 2u): 0.0625 · 2.5 = 0.15625, well below the 0.25 that a straight line
  // would give.
  QTest::newRow("a quarter eases in") << QList<double>{0, 0, 1, 1} << 0.25 << 0.15625;
  QTest::newRow("on a knot") << glances << 1.34 << -0.34;
  QTest::newRow("held between knots") << glances << 0.9 << -0.34;
  QTest::newRow("past the last time") << QList<double>{0, 0, 1, 0.7} << 5.0 << 0.7;
}

void TestOnboardingArtwork::smoothKeyframe() {
  QFETCH(QList<double>, table);
  QFETCH(double, p);
  QFETCH(double, expected);
  std::vector<A::Keyframe> frames;
  // Turns the flat list into time and value pairs. The bound i + 1 keeps the second read inside
  // the list, and an empty list gives no keyframes.
  for (qsizetype i = 0; i + 1 < table.size(); i += 2) frames.push_back({table[i], table[i + 1]});
  QVERIFY2(near(A::smoothKeyframe(frames, p), expected), qPrintable(QString::number(A::smoothKeyframe(frames, p))));
}

void TestOnboardingArtwork::blinkAmount_data() {
  QTest::addColumn<double>("t");
  QTest::addColumn<double>("expected");
  // A cycle lasts 4.8 s and holds two blinks of 0.18 s: a full one from 0 and a partial one from
  // 3.14 that closes to 0.72. Each peaks 0.09 s after it starts, at 0.09 and at 3.23.
  QTest::newRow("cycle start") << 0.0 << 0.0;
  QTest::newRow("full blink mid-point") << 0.09 << 1.0;
  QTest::newRow("full blink ends") << 0.18 << 0.0;
  QTest::newRow("open between blinks") << 2.0 << 0.0;
  QTest::newRow("partial blink starts") << 3.14 << 0.0;
  QTest::newRow("partial blink mid-point") << 3.23 << 0.72;
  QTest::newRow("partial blink ends") << 3.32 << 0.0;
  QTest::newRow("next cycle") << 4.8 * 3 + 0.09 << 1.0;
  // The time is -4.71, which has to wrap forward to 0.09. A plain fmod keeps the sign and would
  // leave -4.71, outside both blinks.
  QTest::newRow("before the reference date") << -4.8 + 0.09 << 1.0;
  // About 800 million seconds after the start of 2001. It checks that the place in the cycle
  // survives the large number, which single precision could not hold.
  QTest::newRow("a date in 2026") << 4.8 * 166666666 + 3.23 << 0.72;
}

void TestOnboardingArtwork::blinkAmount() {
  QFETCH(double, t);
  QFETCH(double, expected);
  QVERIFY2(near(A::blinkAmount(t), expected, 1e-4), qPrintable(QString::number(A::blinkAmount(t))));
}

void TestOnboardingArtwork::gazeFollowsPointer_data() {
  QTest::addColumn<QPointF>("pointer");
  QTest::addColumn<QPointF>("left");
  QTest::addColumn<QPointF>("right");
  QTest::addColumn<double>("tilt");
  // At t = 0 the horizontal tremor is 0 and the vertical one 1.55 · sin 1.4 times the weight.
  QTest::newRow("at the centre: only tremor") << QPointF(200, 150) << QPointF(0, 1.5274) << QPointF(0, 1.4053) << 0.0;
  // The pointer is far past the edge, so the sideways travel stops at its full 58 and 53. The left
  // eye then gets 58 · 0.94 = 54.52 and the right one 53 · 1.06 = 56.18. The tremor's weight falls
  // from 1 to 0.72.
  QTest::newRow("far right: clamped, near eye squeezed")
      << QPointF(5000, 150) << QPointF(54.52, 0.72 * 1.5274) << QPointF(56.18, 0.92 * 0.72 * 1.5274) << 2.1;
  // Looking left swaps the two factors: -58 · 1.06 = -61.48 and -53 · 0.94 = -49.82. Looking down
  // takes a further 0.16 off the tremor's weight, leaving 0.56, and adds 0.45 to the tilt.
  QTest::newRow("far down-left") << QPointF(-5000, 5000) << QPointF(-61.48, 36 + 0.56 * 1.5274)
                                 << QPointF(-49.82, 33 + 0.92 * 0.56 * 1.5274) << 0.45 - 2.1;
  // x = 46 / (200 · 0.46) = 0.5, shaped to 0.5^0.72.
  QTest::newRow("half way right") << QPointF(246, 150)
                                  << QPointF(58 * std::pow(0.5, 0.72) * (1 - 0.06 * std::pow(0.5, 0.72)),
                                             (1 - 0.28 * std::pow(0.5, 0.72)) * 1.5274)
                                  << QPointF(53 * std::pow(0.5, 0.72) * (1 + 0.06 * std::pow(0.5, 0.72)),
                                             0.92 * (1 - 0.28 * std::pow(0.5, 0.72)) * 1.5274)
                                  << 2.1 * std::pow(0.5, 0.72);
}

void TestOnboardingArtwork::gazeFollowsPointer() {
  QFETCH(QPointF, pointer);
  QFETCH(QPointF, left);
  QFETCH(QPointF, right);
  QFETCH(double, tilt);
  // Time 0 keeps the expected values simple, because the sideways tremor is zero there and drops
  // out of the sums.
  const A::LogoGaze gaze = A::gazeVector(logoFrame, 0, at(pointer));
  QVERIFY2(near(gaze.leftEyeOffset.x(), left.x()) && near(gaze.leftEyeOffset.y(), left.y()),
           qPrintable(QStringLiteral("left %1, %2").arg(gaze.leftEyeOffset.x()).arg(gaze.leftEyeOffset.y())));
  QVERIFY2(near(gaze.rightEyeOffset.x(), right.x()) && near(gaze.rightEyeOffset.y(), right.y()),
           qPrintable(QStringLiteral("right %1, %2").arg(gaze.rightEyeOffset.x()).arg(gaze.rightEyeOffset.y())));
  QVERIFY2(near(gaze.tilt, tilt), qPrintable(QString::number(gaze.tilt)));
}

// Each moment has all five numbers of the gaze, so a change to any glance table, tremor or eye
// factor shows up here, even where the pointer cases stay the same.
void TestOnboardingArtwork::idleGlances_data() {
  QTest::addColumn<double>("t");
  QTest::addColumn<QList<double>>("expected");  // left x, left y, right x, right y, tilt
  QTest::newRow("0 s") << 0.0 << QList<double>{12.2057, 7.0533, 11.4425, 6.4701, 0.5183};
  QTest::newRow("1 s: glancing left") << 1.0 << QList<double>{-15.3089, 9.8492, -13.5545, 9.0312, -0.3614};
  QTest::newRow("4.4 s: glancing right") << 4.4 << QList<double>{37.3228, 4.6024, 36.5860, 4.2220, 1.3111};
  QTest::newRow("1000.25 s: cycle wraps") << 1000.25 << QList<double>{-40.7847, 6.6744, -34.2532, 6.1135, -1.2710};
}

void TestOnboardingArtwork::idleGlances() {
  QFETCH(double, t);
  QFETCH(QList<double>, expected);
  // The empty pointer stands for one that is not over the window and has not moved lately, which
  // selects the idle glances.
  const A::LogoGaze gaze = A::gazeVector(logoFrame, t, {});
  const QList<double> got{gaze.leftEyeOffset.x(), gaze.leftEyeOffset.y(), gaze.rightEyeOffset.x(),
                          gaze.rightEyeOffset.y(), gaze.tilt};
  // The failure text gives the index and the value found, in the column's order: index 4, for
  // instance, is the tilt.
  for (qsizetype i = 0; i < got.size(); ++i)
    QVERIFY2(near(got[i], expected[i]), qPrintable(QStringLiteral("%1: %2").arg(i).arg(got[i])));
}

void TestOnboardingArtwork::pointerModeLastsWhileActiveOrRecentlyMoved_data() {
  QTest::addColumn<bool>("active");
  QTest::addColumn<double>("sinceMove");
  QTest::addColumn<bool>("followsPointer");
  // While the pointer is over the window its age does not matter: 60 s without a move still counts
  // as following.
  QTest::newRow("over the window") << true << 60.0 << true;
  QTest::newRow("left the window just now") << false << 0.2 << true;
  // This row and the next close in on the limit of 1.4 s from both sides without landing on it,
  // where rounding would decide the result.
  QTest::newRow("left 1.39 s ago") << false << 1.39 << true;
  QTest::newRow("left 1.41 s ago") << false << 1.41 << false;
  QTest::newRow("left long ago") << false << 30.0 << false;
}

void TestOnboardingArtwork::pointerModeLastsWhileActiveOrRecentlyMoved() {
  QFETCH(bool, active);
  QFETCH(double, sinceMove);
  QFETCH(bool, followsPointer);
  // At this moment the idle glance is far to the left, about -41 for the left eye, while the
  // pointer is far to the right. The two modes cannot be mistaken for each other.
  const double t = 1000.25;
  const A::LogoGaze following = A::gazeVector(logoFrame, t, at({5000, 150}));
  const A::LogoGaze idle = A::gazeVector(logoFrame, t, {});
  // The time of the last move is worked out backwards from t: for 1.39 s it is 998.86. The
  // references above need no such care, since one is active and the other has no pointer.
  const A::LogoGaze gaze = A::gazeVector(logoFrame, t, at({5000, 150}, active, t - sinceMove));
  const A::LogoGaze& expected = followsPointer ? following : idle;
  QCOMPARE(gaze.leftEyeOffset, expected.leftEyeOffset);
  QCOMPARE(gaze.rightEyeOffset, expected.rightEyeOffset);
  QCOMPARE(gaze.tilt, expected.tilt);
}

void TestOnboardingArtwork::zeroSizedFrameLooksAhead() {
  // The pointer sits on the centre of a frame without width, so dividing the distance by the size
  // would be 0 / 0. The NaN would then spread into the offsets and the tilt.
  const A::LogoGaze gaze = A::gazeVector(QRectF(40, 40, 0, 0), 0, at({40, 40}));
  QVERIFY(std::isfinite(gaze.leftEyeOffset.x()) && std::isfinite(gaze.rightEyeOffset.y()));
  QVERIFY(near(gaze.leftEyeOffset.x(), 0) && near(gaze.tilt, 0));
}

void TestOnboardingArtwork::eyesNarrowButNeverCloseInABlink() {
  // 2.0 s lies between the two blinks, so the radii here are the full ones.
  const A::LogoPose open = A::logoPose(logoFrame, 2.0, at({200, 150}));
  QCOMPARE(open.left.ry, 103.0);
  QCOMPARE(open.right.ry, 96.0);
  QCOMPARE(open.left.rx, 74.0);
  QCOMPARE(open.right.rx, 68.0);
  // 0.09 s is the peak of the full blink. The height keeps 6 % of its radius: 103 · 0.06 = 6.18
  // and 96 · 0.06 = 5.76, so a thin line of each eye remains.
  const A::LogoPose shut = A::logoPose(logoFrame, 0.09, at({200, 150}));
  QVERIFY(near(shut.left.ry, 6.18) && near(shut.right.ry, 5.76));
  // The eyes turn with the gaze, each from its own resting angle.
  const A::LogoGaze gaze = A::gazeVector(logoFrame, 0.09, at({200, 150}));
  QVERIFY(near(shut.left.rotation, gaze.tilt - 6) && near(shut.right.rotation, 0.88 * gaze.tilt - 7));
  // The gaze moves each eye from its resting centre in design units, before any scaling to the
  // view.
  QCOMPARE(shut.left.center, QPointF(518, 639) + gaze.leftEyeOffset);
  QCOMPARE(shut.right.center, QPointF(739, 624) + gaze.rightEyeOffset);
}

void TestOnboardingArtwork::referenceClockStartsIn2001() {
  // Built in UTC: with local time the expected zero would shift with the time zone of the machine.
  const qint64 start = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
  QCOMPARE(A::referenceSeconds(start), 0.0);
  // The clock takes milliseconds since the Unix epoch and gives seconds, so 1500 more become 1.5.
  QCOMPARE(A::referenceSeconds(start + 1500), 1.5);
}

void TestOnboardingArtwork::outlineFollowsTheDesignSquare_data() {
  QTest::addColumn<QSizeF>("view");
  QTest::addColumn<QRectF>("bounds");
  QTest::newRow("design size") << QSizeF(1168, 1168) << QRectF(108, 239, 952, 709);
  // Half the design's 1168 halves each number: 108 becomes 54 and 239 becomes 119.5.
  QTest::newRow("half size") << QSizeF(584, 584) << QRectF(54, 119.5, 476, 354.5);
  // A wide view draws in the centred square of its height.
  QTest::newRow("wide") << QSizeF(2168, 584) << QRectF(792 + 54, 119.5, 476, 354.5);
  // The square has the side of the shorter edge, 584, and the 200 left over in height are shared
  // out, 100 above and 100 below. The wide row works the same way: (2168 - 584) / 2 = 792 on each
  // side.
  QTest::newRow("tall") << QSizeF(584, 784) << QRectF(54, 100 + 119.5, 476, 354.5);
}

void TestOnboardingArtwork::outlineFollowsTheDesignSquare() {
  QFETCH(QSizeF, view);
  QFETCH(QRectF, bounds);
  const QPainterPath path = A::cloudPath(view);
  // boundingRect follows the curves themselves. controlPointRect would also take in the control
  // points, which can lie outside the outline.
  const QRectF got = path.boundingRect();
  QVERIFY2(near(got.left(), bounds.left(), 0.01) && near(got.top(), bounds.top(), 0.01) &&
               near(got.right(), bounds.right(), 0.01) && near(got.bottom(), bounds.bottom(), 0.01),
           qPrintable(QStringLiteral("%1 %2 %3 %4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
  // The bottom edge is flat, and the eyes sit inside the outline.
  const double s = A::designScale(view);
  const QPointF origin = A::designToView({0, 0}, view);
  // The bottom edge is at 239 + 709 = 948 in design units, so this point is just 8 above it and is
  // inside only if the edge is flat there.
  QVERIFY(path.contains(origin + QPointF(580, 940) * s));
  QVERIFY(path.contains(origin + QPointF(518, 639) * s) && path.contains(origin + QPointF(739, 624) * s));
  // Lies within the bounding box but outside the outline, so a plain rectangle with the right
  // bounds would fail.
  QVERIFY(!path.contains(origin + QPointF(150, 300) * s));
}

void TestOnboardingArtwork::stackOverhangsTheSquare() {
  // The side is 1.24 times the shorter edge, 124, centred across: (200 - 124) / 2 = 38. Down the
  // view it sits 1.8 above the centre: (100 - 124) / 2 - 1.8 = -13.8.
  QCOMPARE(A::stackRect({200, 100}), QRectF(38, -13.8, 124, 124));
  QCOMPARE(A::stackRect({100, 100}), QRectF(-12, -13.8, 124, 124));
}

void TestOnboardingArtwork::cardLayout_data() {
  QTest::addColumn<QSizeF>("card");
  QTest::addColumn<double>("radius");
  QTest::addColumn<double>("mascot");
  // The radius is 6 % of the width, held between 34 and 52: 500 gives 30 and is raised to 34, 1000
  // gives 60 and is cut to 52. The mascot takes 0.555 of the width here, 277.5.
  QTest::newRow("500 wide: smallest radius") << QSizeF(500, 620) << 34.0 << 277.5;
  QTest::newRow("700 wide: 6 % of the width") << QSizeF(700, 620) << 42.0 << 294.0;
  QTest::newRow("1000 wide: largest radius") << QSizeF(1000, 620) << 52.0 << 294.0;
  // Here the height limits the mascot: 400 · 0.555 = 222. In the two rows above, 0.555 of the
  // shorter edge is 344.1 and the cap of 294 applies.
  QTest::newRow("wide and short") << QSizeF(900, 400) << 52.0 << 222.0;
  QTest::newRow("narrow column") << QSizeF(330, 460) << 34.0 << 183.15;
  // A card without a size still gets the smallest radius, and a mascot of 0 rather than a negative
  // or undefined size.
  QTest::newRow("nothing") << QSizeF(0, 0) << 34.0 << 0.0;
}

void TestOnboardingArtwork::cardLayout() {
  QFETCH(QSizeF, card);
  QFETCH(double, radius);
  QFETCH(double, mascot);
  QVERIFY(near(A::skyCornerRadius(card.width()), radius));
  QVERIFY(near(A::mascotSide(card), mascot));
}

void TestOnboardingArtwork::continuousCornersStayInsideTheRect() {
  const QRectF rect(10, 20, 300, 200);
  const QPainterPath path = A::continuousRoundedRect(rect, 40);
  QVERIFY(near(path.boundingRect().left(), 10) && near(path.boundingRect().bottom(), 220));
  QVERIFY(path.contains(rect.center()));
  QVERIFY(path.contains(QPointF(160, 21)));  // along the straight top edge
  // Four units in from the corner on both axes is still outside the curve: with a plain circle of
  // radius 40 the point would be about 51 from the circle's centre.
  QVERIFY(!path.contains(rect.topLeft() + QPointF(4, 4)));
  QVERIFY(!path.contains(rect.bottomRight() - QPointF(4, 4)));
  // A radius too large for the rectangle shrinks instead of crossing over.
  const QPainterPath pill = A::continuousRoundedRect(QRectF(0, 0, 100, 40), 52);
  QVERIFY(near(pill.boundingRect().width(), 100) && near(pill.boundingRect().height(), 40));
  QVERIFY(pill.contains(QPointF(50, 20)) && pill.contains(QPointF(50, 1)));
  // A rectangle without width gives an empty path, so painting it draws nothing.
  QVERIFY(A::continuousRoundedRect(QRectF(0, 0, 0, 10), 8).isEmpty());
}

void TestOnboardingArtwork::blurSpreadsWithoutLosingInk() {
  // The image leaves 18 clear pixels on each side of the 5 by 5 square, so the blur has room to
  // spread and next to nothing is lost at the edges.
  QImage image(41, 41, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  for (int y = 18; y < 23; ++y)
    for (int x = 18; x < 23; ++x) image.setPixel(x, y, qRgba(255, 255, 255, 255));
  P::blur(image, 3);
  long total = 0;
  for (int y = 0; y < 41; ++y)
    for (int x = 0; x < 41; ++x) total += qAlpha(image.pixel(x, y));
  // The square starts with 25 · 255 = 6375 of alpha in all. The blur may change that sum by less
  // than 5 %, about 318, which leaves room for rounding.
  QVERIFY2(std::abs(total - 25 * 255) < 25 * 255 / 20, qPrintable(QString::number(total)));
  // Column 26 is four pixels beyond the square's last one at 22. It has to hold some ink, but less
  // than the centre, which has itself dropped below full.
  QVERIFY(qAlpha(image.pixel(20, 20)) < 255 && qAlpha(image.pixel(20, 20)) > qAlpha(image.pixel(26, 20)));
  // 26 and 14 are both six away from the centre at 20. A blur that drifts to one side, as passes
  // of uneven width can, would make them differ.
  QCOMPARE(qAlpha(image.pixel(26, 20)), qAlpha(image.pixel(14, 20)));
  QCOMPARE(qAlpha(image.pixel(20, 26)), qAlpha(image.pixel(20, 14)));
  QVERIFY(qAlpha(image.pixel(26, 20)) > 0);
}

void TestOnboardingArtwork::shadowFollowsItsOffset() {
  QImage square(60, 60, QImage::Format_ARGB32_Premultiplied);
  square.fill(Qt::transparent);
  for (int y = 20; y < 40; ++y)
    for (int x = 20; x < 40; ++x) square.setPixel(x, y, qRgba(255, 0, 0, 255));
  // The square covers rows 20 to 39, and the shadow is moved down to 30 to 49. Row 45 is then
  // shadow alone, and red must be gone there, because the colour comes from the argument and only
  // the shape from the picture.
  const QImage shadow = P::dropShadow(square, QColor(0, 0, 0, 128), 4, QPointF(0, 10));
  QCOMPARE(qRed(shadow.pixel(30, 45)), 0);
  QVERIFY(qAlpha(shadow.pixel(30, 45)) > 100);  // under the square, where it was moved to
  // The shadow's own alpha is the upper limit; the blur spreads it and cannot add to it.
  QVERIFY(qAlpha(shadow.pixel(30, 45)) <= 128);
  // Row 52 is three rows below the moved shape and row 18 is twelve above it. An offset that was
  // ignored or turned round would make the upper one at least as strong.
  QVERIFY(qAlpha(shadow.pixel(30, 18)) < qAlpha(shadow.pixel(30, 52)));
}

void TestOnboardingArtwork::cardPictureIsClippedAndBordered() {
  const QImage card = P::renderSkyCard({454, 620}, 2);
  QCOMPARE(card.size(), QSize(908, 1240));
  QCOMPARE(alphaAt(card, {1, 1}), 0);          // outside the round corner
  QCOMPARE(alphaAt(card, {453, 619}), 0);
  QCOMPARE(alphaAt(card, {227, 310}), 255);    // the sky fills the card
  // At ratio 2, a quarter of a point falls in pixel row 0, the outermost row of the picture.
  QCOMPARE(alphaAt(card, {227, 0.25}), 255);   // the borders lie on the edge, inside it
  // The hairline whitens the outermost point of the edge (half way down the
  // right side, where the sky is clear).
  const QColor edge = card.pixelColor(906, 620);
  const QColor inside = card.pixelColor(898, 620);
  QVERIFY2(edge.lightnessF() > inside.lightnessF(), qPrintable(edge.name() + " " + inside.name()));
}

void TestOnboardingArtwork::eyePictureHasRoomForItsShadow() {
  // 294 · 1.24 = 364.56, the stack's overhang applied to the largest mascot.
  const double side = 364.56;  // a 294-point mascot's stack
  const A::Eye eye{{518, 639}, 74, 103, -6};
  const QImage picture = P::renderEye(eye, side, 1);
  const QSizeF ellipse = A::eyeSize(eye, side);
  const double margin = P::eyeMargin(side);
  // The margin is added on both sides and the sum rounded up, so a part of a pixel is not cut off
  // the shadow.
  QCOMPARE(picture.size(), QSize(int(std::ceil(ellipse.width() + 2 * margin)),
                                 int(std::ceil(ellipse.height() + 2 * margin))));
  const QPointF mid(picture.width() / 2.0, picture.height() / 2.0);
  QCOMPARE(alphaAt(picture, mid), 255);
  QVERIFY(picture.pixelColor(int(mid.x()), int(mid.y())).lightnessF() > 0.85);  // a white eye
  // An opaque corner would mean that the shadow is cut off by the picture's edge or that the
  // background was not clear.
  QCOMPARE(alphaAt(picture, {0, 0}), 0);
  // The shadow falls below the eye, not above it.
  QVERIFY(alphaAt(picture, {mid.x(), margin + ellipse.height() + 2}) >
          alphaAt(picture, {mid.x(), margin - 2}));
}

void TestOnboardingArtwork::stillEyeDoesNotRepaint() {
  QQuickView view;
  view.resize(200, 200);
  view.setColor(Qt::black);
  KelvoOnboardingLogoEyeItem eye(view.contentItem());
  // The geometry is set before the window is shown, so the first frame already has the final size
  // and the count starts at exactly one.
  eye.setSide(300);
  eye.setRx(74);
  eye.setRy(103);
  view.show();
  QVERIFY(WindowWait::exposed(&view));
  QTRY_COMPARE(eye.paintCount(), 1);
  const QSizeF before(eye.implicitWidth(), eye.implicitHeight());
  // Setting the values it already has must not ask for a repaint. The grab below forces a frame,
  // so a repaint that was asked for would be counted.
  eye.setRy(103);
  eye.setSide(300);
  view.grabWindow();
  QCOMPARE(eye.paintCount(), 1);
  // The height of the eye at the peak of a blink. Only the height may shrink; the width has to
  // stay, or the eye would shift sideways while blinking.
  eye.setRy(6.18);
  QVERIFY(eye.implicitHeight() < before.height());
  QCOMPARE(eye.implicitWidth(), before.width());
  view.grabWindow();
  QTRY_COMPARE(eye.paintCount(), 2);
}

using Picture = std::function<QImage(double size, double dpr)>;
// Lets the test table carry the drawing functions as columns. It needs the alias above, because a
// type with a comma in it cannot be passed to the macro.
Q_DECLARE_METATYPE(Picture)

// Each picture at sizes no other test draws: it is drawn once for a size and
// ratio, and what is kept is what would be drawn.
void TestOnboardingArtwork::picturesAreDrawnOncePerSizeAndRatio_data() {
  QTest::addColumn<Picture>("kept");
  QTest::addColumn<Picture>("drawn");
  const A::Eye eye{{0, 0}, 74, 103, 0};
  // Each row pairs the function that keeps its picture with the one that draws it afresh, so the
  // test can tell whether a kept picture is still the right one.
  QTest::newRow("cloud") << Picture([](double s, double dpr) { return P::cloudPicture(s, dpr); })
                         << Picture([](double s, double dpr) { return P::renderCloud(s, dpr); });
  QTest::newRow("eye") << Picture([eye](double s, double dpr) { return P::eyePicture(eye, s, dpr); })
                       << Picture([eye](double s, double dpr) { return P::renderEye(eye, s, dpr); });
  // The height is tied to the width, so a single number is enough to change the size of the card
  // and its shadow.
  QTest::newRow("sky card") << Picture([](double s, double dpr) { return P::skyCardPicture({s, s * 1.3}, dpr); })
                            << Picture([](double s, double dpr) { return P::renderSkyCard({s, s * 1.3}, dpr); });
  QTest::newRow("card shadow")
      << Picture([](double s, double dpr) { return P::skyCardShadowPicture({s, s * 1.3}, 40, dpr); })
      << Picture([](double s, double dpr) { return P::renderSkyCardShadow({s, s * 1.3}, 40, dpr); });
}

void TestOnboardingArtwork::picturesAreDrawnOncePerSizeAndRatio() {
  QFETCH(Picture, kept);
  QFETCH(Picture, drawn);
  // The counter and the kept pictures are shared by the whole program and other tests draw too, so
  // only differences mean anything. For the same reason 211.5 and 237 must not be used for these
  // pictures elsewhere in the file.
  const int before = P::picturesDrawn();
  const QImage first = kept(211.5, 1);
  QCOMPARE(P::picturesDrawn(), before + 1);
  QCOMPARE(kept(211.5, 1), first);
  QCOMPARE(P::picturesDrawn(), before + 1);
  QCOMPARE(first, drawn(211.5, 1));
  // Another ratio or another size is another picture.
  const QImage sharper = kept(211.5, 2);
  // The direct drawing just above was not counted, otherwise this would be three more: the counter
  // follows only the functions that keep their pictures.
  QCOMPARE(P::picturesDrawn(), before + 2);
  QCOMPARE(sharper, drawn(211.5, 2));
  QVERIFY(sharper.size() != first.size());
  const QImage larger = kept(237, 1);
  QCOMPARE(P::picturesDrawn(), before + 3);
  QCOMPARE(larger, drawn(237, 1));
  // Asks for an earlier picture after a newer one was drawn. It must still be there, so keeping
  // just the latest one would fail.
  QCOMPARE(kept(211.5, 2), sharper);
  QCOMPARE(P::picturesDrawn(), before + 3);
}

// A window opened again at the same size shows the same card and blurs
// nothing; at another size it draws its pictures for that size.
void TestOnboardingArtwork::cardOpenedAgainDrawsNothing() {
  QTemporaryDir dir;
  QFile scene(dir.filePath(QStringLiteral("scene.qml")));
  QVERIFY(scene.open(QIODevice::WriteOnly));
  scene.write("import QtQuick\nimport Kelvo.Onboarding\n"
              "Rectangle { width: 500; height: 600; color: 'black'\n"
              "  KelvoOnboardingSkyCardShadow { x: 0; y: 0; width: 500; height: 600; inset: 60 }\n"
              "  KelvoOnboardingSkyCard { x: 60; y: 60; width: 380; height: 480 }\n"
              "  KelvoOnboardingLogoCloud { x: 150; y: 200; width: 200; height: 200 } }\n");
  // Closing writes the buffered text to disk; the view reads the file by its name.
  scene.close();
  // Each call makes a new view with a new engine, so a picture found again was not kept by either
  // of them.
  const auto open = [&](QSize size) {
    auto view = std::make_unique<QQuickView>();
    KelvoQml::prepareEngine(*view->engine());
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl::fromLocalFile(scene.fileName()));
    view->resize(size);
    view->show();
    return view;
  };
  QImage firstLook;
  int drawnFirst = 0;
  {
    const int before = P::picturesDrawn();
    auto view = open({500, 600});
    QVERIFY(WindowWait::exposed(view.get()));
    firstLook = view->grabWindow();
    drawnFirst = P::picturesDrawn() - before;
    // One each for the shadow, the card and the cloud. The scene has no eyes, whose pictures
    // change with the blink and would upset the count.
    QCOMPARE(drawnFirst, 3);
  }
  {
    // The first view was destroyed at the end of its block, so the pictures have to last while no
    // item is using them.
    const int before = P::picturesDrawn();
    auto view = open({500, 600});
    QVERIFY(WindowWait::exposed(view.get()));
    QCOMPARE(view->grabWindow(), firstLook);
    QCOMPARE(P::picturesDrawn(), before);
  }
  {
    // The items keep their own sizes; the shadow and card follow another scene.
    scene.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // The width of each item differs from the first scene, by 20 every time, so none of the three
    // kept pictures fits and three new ones are drawn.
    scene.write("import QtQuick\nimport Kelvo.Onboarding\n"
                "Rectangle { width: 500; height: 600; color: 'black'\n"
                "  KelvoOnboardingSkyCardShadow { x: 0; y: 0; width: 480; height: 600; inset: 60 }\n"
                "  KelvoOnboardingSkyCard { x: 60; y: 60; width: 360; height: 480 }\n"
                "  KelvoOnboardingLogoCloud { x: 150; y: 200; width: 180; height: 180 } }\n");
    scene.close();
    const int before = P::picturesDrawn();
    auto view = open({500, 600});
    QVERIFY(WindowWait::exposed(view.get()));
    view->grabWindow();
    QCOMPARE(P::picturesDrawn(), before + 3);
  }
}

void TestOnboardingArtwork::cardOnScreen() {
  // The card on the onboarding background, with room around it for its shadow.
  QTemporaryDir dir;
  QFile scene(dir.filePath(QStringLiteral("scene.qml")));
  QVERIFY(scene.open(QIODevice::WriteOnly));
  // The card leaves 93 free at the sides and 70 above and below, enough for the shadow to be seen
  // 20 below its edge.
  scene.write("import QtQuick\nimport Kelvo.Onboarding\n"
              "Rectangle { width: 640; height: 760; color: Qt.rgba(7 / 255, 8 / 255, 7 / 255, 1)\n"
              "  KelvoOnboardingMascotSkyPreview { objectName: 'card'; x: 93; y: 70; width: 454; height: 620 } }\n");
  scene.close();
  QQuickView view;
  KelvoQml::prepareEngine(*view.engine());
  view.setSource(QUrl::fromLocalFile(scene.fileName()));
  QCOMPARE(view.status(), QQuickView::Ready);
  QQuickItem* card = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("card"));
  QVERIFY(card);
  view.show();
  QVERIFY(WindowWait::exposed(&view));
  QQuickItem* mascot = card->findChild<QQuickItem*>(QStringLiteral("mascot"));
  QVERIFY(mascot);
  QCOMPARE(mascot->width(), 251.97);  // 0.555 · 454
  // Centred, to the pixel.
  QVERIFY(std::abs(mascot->x() + mascot->width() / 2 - 227) <= 1);
  QVERIFY(std::abs(mascot->y() + mascot->height() / 2 - 310) <= 1);
  // Has to be waited for, because the animation depends on the item being seen, which follows the
  // window's first exposure.
  QTRY_VERIFY(mascot->property("animating").toBool());

  const QImage grab = ScreenGrabs::grab(view, QStringLiteral("mascot-sky-preview"));
  // The card's sky, the white of the cloud where the mascot is, and the shadow below the card.
  const QColor sky = grab.pixelColor(93 + 30, 70 + 300);
  QVERIFY2(sky.blueF() > sky.redF() + 0.1, qPrintable(sky.name()));
  // Design point (230, 760), towards the cloud's white rim.
  const QColor cloud = grab.pixelColor(93 + 132, 70 + 353);
  QVERIFY2(cloud.lightnessF() > 0.9, qPrintable(cloud.name()));
  const QColor below = grab.pixelColor(93 + 227, 70 + 620 + 20);
  // The background is the plain colour (7, 8, 7), so any difference 20 below the card comes from
  // the shadow.
  QVERIFY2(below != QColor(7, 8, 7), qPrintable(below.name()));

  // Off screen, the mascot stops working out its frames.
  card->setVisible(false);
  QVERIFY(!mascot->property("animating").toBool());
  card->setVisible(true);
  QVERIFY(mascot->property("animating").toBool());
  view.hide();
  QVERIFY(!mascot->property("animating").toBool());
}

void TestOnboardingArtwork::windowStampsPointerMovements() {
  QQuickView view;
  KelvoQml::prepareEngine(*view.engine());
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(900, 600);
  // The screen is made without a flow, so its bindings have to cope with null; the pointer's
  // tracking does not need one.
  view.setInitialProperties({{QStringLiteral("flow"), QVariant::fromValue<QObject*>(nullptr)}});
  view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kelvo/Onboarding/KelvoOnboardingFlowScreen.qml")));
  QCOMPARE(view.status(), QQuickView::Ready);
  QObject* screen = view.rootObject();
  // Unseen until the pointer moves: the eyes glance on their own.
  QCOMPARE(screen->property("pointerMovedAt").toDouble(), 0.0);
  view.show();
  QVERIFY(WindowWait::exposed(&view));

  // Taken before the moves, so the stamp cannot be earlier. Both are milliseconds since the Unix
  // epoch.
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  QTest::mouseMove(&view, QPoint(300, 200));
  // The second move ends elsewhere, so the wait below shows that the location keeps being updated
  // after the first one.
  QTest::mouseMove(&view, QPoint(320, 210));
  QTRY_COMPARE(screen->property("pointerLocation").toPointF(), QPointF(320, 210));
  QVERIFY(screen->property("isPointerActive").toBool());
  QVERIFY(screen->property("pointerMovedAt").toDouble() >= double(before));

  // Leaving marks the pointer inactive and keeps where it was last seen.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&view, &leave);
  QTRY_VERIFY(!screen->property("isPointerActive").toBool());
  // The idle mode only takes over 1.4 s after the last move, so until then the eyes still need
  // this location.
  QCOMPARE(screen->property("pointerLocation").toPointF(), QPointF(320, 210));
}

QTEST_MAIN(TestOnboardingArtwork)
#include "tst_onboardingartwork.moc"
