// The what's-new pager and window: page moves by buttons, dots, arrow keys
// and two-finger swipes; the four ways the window closes, each telling its
// owner once; and where the window goes over the main window.
#include <QTest>

#include "platform/fake/ManualClock.h"
#include "ui/whatsnew/KelvoWhatsNewPager.h"
#include "ui/whatsnew/KelvoWhatsNewSwipeGestures.h"
#include "ui/whatsnew/KelvoWhatsNewWindowController.h"
#include "ui/kit/KelvoUI.h"
#include "ui/whatsnew/WNIconItems.h"

#include <QPainter>
#include <QQuickItem>
#include <QScopeGuard>
#include "support/WindowWait.h"

using Phase = KelvoWhatsNewPager::SwipePhase;
using Direction = KelvoWhatsNewPager::Direction;
using Wheel = KelvoWhatsNewSwipeGestures::Wheel;
// Needed for the columns that hold a list of wheel events or an optional rectangle.
Q_DECLARE_METATYPE(QList<Wheel>)
Q_DECLARE_METATYPE(std::optional<QRect>)

namespace {
// Builds one wheel event from its phase and pixel delta. In the rows below a positive dx moves the
// pager forward, unless inverted is set.
Wheel wheel(Qt::ScrollPhase phase, double dx, double dy = 0, bool inverted = false) {
  return {phase, QPointF(dx, dy), inverted};
}
}  // namespace

class TestWhatsNewPager : public QObject {
  Q_OBJECT

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();

  // Searches depth first through childItems(), the visual tree. QObject::findChild() follows
  // object ownership instead and can miss items that a view has created. Returns null when no item
  // has the name.
  static QQuickItem* find(QQuickItem* under, const QString& name) {
    for (QQuickItem* child : under->childItems()) {
      if (child->objectName() == name) return child;
      if (QQuickItem* found = find(child, name)) return found;
    }
    return nullptr;
  }

 private slots:
  void initTestCase() {
    // Installed as the shared clock and also passed to each window controller, so both read the
    // same time, and only a test can move it.
    Clock::setShared(clock_);
    // Empty lookups keep the pictures from depending on the icons of the machine. They are static,
    // so a test that installs its own has to put these back.
    WNAppIconItem::setIconLookup([](const QString&) { return QPixmap(); });
    WNSiteBadgeItem::setImageLookup([](const QString&) { return std::nullopt; });
  }

  void buttonsAndDots() {
    KelvoWhatsNewPager pager(KelvoWhatsNew::currentEdition());
    int finished = 0;
    pager.onFinish = [&] { ++finished; };
    QCOMPARE(pager.index(), 0);
    QVERIFY(pager.isFirst());
    QCOMPARE(pager.primaryTitle(), QStringLiteral("Next"));
    QVERIFY(pager.currentSlideLabel().startsWith(QStringLiteral("Slide 1 of 3. Apps to block, not apps to allow.")));
    // On the first slide back() does nothing; it does not wrap round to the last.
    pager.back();
    QCOMPARE(pager.index(), 0);
    pager.primary();
    QCOMPARE(pager.index(), 1);
    QCOMPARE(pager.direction(), Direction::forward);
    pager.select(2);
    QCOMPARE(pager.primaryTitle(), QStringLiteral("Continue"));
    // Out-of-range dots are ignored and not clamped: clamping -1 would have moved the pager to 0.
    pager.select(3);
    pager.select(-1);
    QCOMPARE(pager.index(), 2);
    QCOMPARE(finished, 0);
    // On the last slide the same button reports the end through onFinish and leaves the index
    // alone.
    pager.primary();
    QCOMPARE(finished, 1);
    QCOMPARE(pager.index(), 2);
    // The direction changes before the index, so a view reading both sees them agree.
    Direction seen = Direction::forward;
    // Reads the direction inside the signal. Since seen starts as forward, the check fails both
    // when the signal is missing and when the direction is set too late.
    connect(&pager, &KelvoWhatsNewPager::indexChanged, this, [&] { seen = pager.direction(); });
    pager.select(0);
    QCOMPARE(seen, Direction::backward);
  }

  void keys() {
    KelvoWhatsNewPager pager(KelvoWhatsNew::currentEdition());
    int finished = 0;
    pager.onFinish = [&] { ++finished; };
    pager.handle(KelvoWhatsNewPager::Key::left);
    QCOMPARE(pager.index(), 0);
    // Two presses reach the last slide and the other two have no effect.
    for (int i = 0; i < 4; ++i) pager.handle(KelvoWhatsNewPager::Key::right);
    QCOMPARE(pager.index(), 2);
    QCOMPARE(finished, 0);  // the arrow never closes the window
  }

  void swipes_data() {
    QTest::addColumn<QList<Wheel>>("events");
    QTest::addColumn<double>("afterwards");
    QTest::addColumn<int>("index");
    const auto none = Qt::NoScrollPhase;
    // On X11 there are no phases: a run of pixel deltas, ended by a quiet gap.
    QTest::newRow("fingers left 40 pt: forward once") << QList<Wheel>{wheel(none, 10), wheel(none, 15), wheel(none, 15)}
                                                      << 0.0 << 2;
    // 20 + 19 = 39, one short of the 40 that moved the slide in the row above.
    QTest::newRow("below the threshold") << QList<Wheel>{wheel(none, 20), wheel(none, 19)} << 0.0 << 1;
    // The deltas add up to 210, but after the first move the rest of the gesture is ignored.
    QTest::newRow("one gesture moves one slide")
        << QList<Wheel>{wheel(none, 30), wheel(none, 30), wheel(none, 60), wheel(none, 90)} << 0.0 << 2;
    QTest::newRow("fingers right: back") << QList<Wheel>{wheel(none, -25), wheel(none, -25)} << 0.0 << 0;
    QTest::newRow("left then right sums to nothing")
        << QList<Wheel>{wheel(none, 30), wheel(none, -30), wheel(none, 5)} << 0.0 << 1;
    // The horizontal sum of 60 would be enough by itself; the vertical 80 outweighs it, so the
    // gesture counts as scrolling.
    QTest::newRow("mostly vertical") << QList<Wheel>{wheel(none, 30, 40), wheel(none, 30, 40)} << 0.0 << 1;
    // Wheel notches bring no pixel delta, which appears here as zero, so an ordinary mouse wheel
    // does not turn pages.
    QTest::newRow("wheel notches only") << QList<Wheel>{wheel(none, 0), wheel(none, 0)} << 0.0 << 1;
    // With inverted set the sign is turned round: twice -20 counts as +40, which reaches the
    // threshold.
    QTest::newRow("natural scrolling: same finger, same way")
        << QList<Wheel>{wheel(none, -20, 0, true), wheel(none, -20, 0, true)} << 0.0 << 2;
    QTest::newRow("with phases") << QList<Wheel>{wheel(Qt::ScrollBegin, 5), wheel(Qt::ScrollUpdate, 20),
                                                 wheel(Qt::ScrollUpdate, 20), wheel(Qt::ScrollEnd, 0)}
                                 << 0.0 << 2;
    // Only the 5 before the fingers lifted counts. Without that rule the momentum of 80 would turn
    // a page by itself.
    QTest::newRow("momentum after the fingers lift")
        << QList<Wheel>{wheel(Qt::ScrollBegin, 5), wheel(Qt::ScrollEnd, 0), wheel(Qt::ScrollMomentum, 80)} << 0.0
        << 1;
  }
  void swipes() {
    QFETCH(QList<Wheel>, events);
    QFETCH(int, index);
    ManualClock clock;
    KelvoWhatsNewPager pager(KelvoWhatsNew::currentEdition());
    // Starts on the middle slide, so that a move either way can be seen.
    pager.select(1);
    KelvoWhatsNewSwipeGestures gestures(pager, clock);
    for (const Wheel& w : events) {
      gestures.handle(w);
      // The steps of 16 ms stay below the quiet gap, so the events without phases form one
      // gesture.
      clock.advance(0.016);
    }
    QCOMPARE(pager.index(), index);
  }

  void aNewGestureAfterAQuietGap() {
    ManualClock clock;
    KelvoWhatsNewPager pager(KelvoWhatsNew::currentEdition());
    KelvoWhatsNewSwipeGestures gestures(pager, clock);
    gestures.handle(wheel(Qt::NoScrollPhase, 50));
    // 0.1 s does not end the gesture, so the second 50 is swallowed. This relies on kQuietGap
    // being longer than 0.1.
    clock.advance(0.1);
    gestures.handle(wheel(Qt::NoScrollPhase, 50));
    QCOMPARE(pager.index(), 1);
    // Just past the gap the next delta opens a new gesture, which may move a slide again.
    clock.advance(KelvoWhatsNewSwipeGestures::kQuietGap + 0.01);
    gestures.handle(wheel(Qt::NoScrollPhase, 50));
    QCOMPARE(pager.index(), 2);
  }

  void origin_data() {
    QTest::addColumn<QRect>("parent");
    QTest::addColumn<std::optional<QRect>>("available");
    QTest::addColumn<QPoint>("expected");
    const QSize size(520, 460);
    const std::optional<QRect> screen = QRect(0, 30, 1440, 845);
    // Half of the spare room on each side: 200 + (1000 - 520) / 2 = 440 and 100 + (700 - 460) / 2
    // = 220.
    QTest::newRow("centred over the parent") << QRect(200, 100, 1000, 700) << screen << QPoint(440, 220);
    // Centring gives (-150, 720). The left edge is brought in to 0, and the bottom of the free
    // area, 30 + 845 = 875, allows a top of 415 at most.
    QTest::newRow("parent near the bottom-left corner")
        << QRect(-300, 600, 820, 700) << screen << QPoint(0, 875 - 460);
    QTest::newRow("no screen: unclamped") << QRect(-300, 600, 820, 700) << std::optional<QRect>() << QPoint(-150, 720);
    // The window cannot fit, so one edge has to win on each axis: the right one across, giving
    // -120, and the top one down, giving 30.
    QTest::newRow("larger than the free area: flush right and top")
        << QRect(0, 0, 400, 300) << std::optional<QRect>(QRect(0, 30, 400, 300)) << QPoint(400 - 520, 30);
  }
  void origin() {
    QFETCH(QRect, parent);
    QFETCH(std::optional<QRect>, available);
    QFETCH(QPoint, expected);
    QCOMPARE(KelvoWhatsNewWindowController::origin(QSize(520, 460), parent, available), expected);
  }

  void windowKeysAndClosing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("Ctrl+.") << "period";
    QTest::newRow("Continue on the last slide") << "continue";
    QTest::newRow("Return on the last slide") << "return";
    QTest::newRow("closed by its owner") << "close";
  }
  void windowKeysAndClosing() {
    QFETCH(QString, how);
    int dismissed = 0;
    KelvoWhatsNewWindowController controller(KelvoWhatsNew::currentEdition(), [&] { ++dismissed; }, *clock_);
    QQuickView* window = controller.window();
    // A QML error leaves the view without content, so the load errors are reported here before a
    // later check fails with less to go on.
    QVERIFY2(window->status() == QQuickView::Ready, qPrintable(QDebug::toString(window->errors())));
    QCOMPARE(window->width(), 520);
    QVERIFY(window->height() > 400);
    controller.present(nullptr);
    QVERIFY(WindowWait::exposed(window));
    // Activation is a request that the window system answers later, hence the wait before any key
    // is sent.
    window->requestActivate();
    QVERIFY(WindowWait::active(window));
    KelvoWhatsNewPager& pager = controller.pager();

    // Arrows move and are consumed; with Ctrl, Alt or Meta they pass; Shift counts as none.
    QTest::keyClick(window, Qt::Key_Left);
    QCOMPARE(pager.index(), 0);
    // Shift alone does not stop the arrow, whereas the Ctrl and Alt presses that follow leave the
    // index at 1.
    QTest::keyClick(window, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(pager.index(), 1);
    QTest::keyClick(window, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(pager.index(), 1);
    QTest::keyClick(window, Qt::Key_Right);
    QTest::keyClick(window, Qt::Key_Right);
    QCOMPARE(pager.index(), 2);
    // The second of the two presses came on the last slide: it neither moved the pager nor closed
    // the window.
    QVERIFY(window->isVisible());

    if (how == "escape") QTest::keyClick(window, Qt::Key_Escape);
    if (how == "period") QTest::keyClick(window, Qt::Key_Period, Qt::ControlModifier);
    if (how == "return") QTest::keyClick(window, Qt::Key_Return);
    if (how == "close") window->close();
    if (how == "continue") {
      QQuickItem* primary = find(window->rootObject(), QStringLiteral("whatsNewPrimary"));
      QVERIFY(primary);
      // Makes sure the button has reached its closing role; with "Next" the click would only turn
      // a page.
      QCOMPARE(primary->property("text").toString(), QStringLiteral("Continue"));
      QTest::mouseClick(window, Qt::LeftButton, {},
                        primary->mapToScene(QPointF(primary->width() / 2, primary->height() / 2)).toPoint());
    }
    // Closing may need a few rounds of the event loop, so the check is repeated until it holds or
    // times out.
    QTRY_VERIFY(!window->isVisible());
    QCOMPARE(dismissed, 1);
    QVERIFY(controller.didClose());
    // A second close runs nothing again.
    window->close();
    controller.pager().close();
    QCOMPARE(dismissed, 1);
  }

  void escapeClosesFromTheFirstSlide() {
    int dismissed = 0;
    KelvoWhatsNewWindowController controller(KelvoWhatsNew::currentEdition(), [&] { ++dismissed; }, *clock_);
    controller.present(nullptr);
    QVERIFY(WindowWait::exposed(controller.window()));
    QTest::keyClick(controller.window(), Qt::Key_Escape);
    QTRY_COMPARE(dismissed, 1);
  }

  // The pictures' badges: a cached favicon, else the initial on a tile; an
  // app icon, else an empty tile of the icon's size, never a gap.
  void siteBadge_data() {
    QTest::addColumn<QString>("domain");
    QTest::addColumn<bool>("cached");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QRgb>("centre");
    const QRgb tile = KelvoUI::productSelected().rgb();
    QTest::newRow("youtube") << "youtube.com" << false << "Y" << tile;
    QTest::newRow("x") << "x.com" << false << "X" << tile;
    QTest::newRow("empty domain: a tile without a letter") << "" << false << "" << tile;
    // The letter is worked out even when an image is found; the image only takes its place in the
    // drawing.
    QTest::newRow("cached favicon") << "reddit.com" << true << "R" << qRgb(255, 0, 0);
  }
  void siteBadge() {
    QFETCH(QString, domain);
    QFETCH(bool, cached);
    QFETCH(QString, letter);
    QFETCH(QRgb, centre);
    QStringList asked;
    // Notes each key it is asked for, so the test can check how often and with what the lookup was
    // called.
    WNSiteBadgeItem::setImageLookup([&](const QString& key) -> std::optional<QImage> {
      asked << key;
      if (!cached) return std::nullopt;
      QImage red(32, 32, QImage::Format_ARGB32);
      red.fill(Qt::red);
      return red;
    });
    // The lookup holds this test's locals: put back even when a check fails.
    const auto restore = qScopeGuard([] { WNSiteBadgeItem::setImageLookup([](const QString&) { return std::nullopt; }); });
    WNSiteBadgeItem badge;
    badge.setSize(16);
    badge.setDomain(domain);
    // Changing the size after the domain must not start a second lookup: asked is expected to hold
    // the domain once.
    badge.setSize(40);
    badge.setWidth(40);
    badge.setHeight(40);
    QCOMPARE(badge.letter(), letter);
    QCOMPARE(badge.hasImage(), cached);
    // The exact domain is the key, and an empty one is never looked up.
    QCOMPARE(asked, domain.isEmpty() ? QStringList() : QStringList{domain});
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    badge.paint(&painter);
    // Ends the painting before pixels are read from the image.
    painter.end();
    // A pixel off the letter's strokes, inside the rounded corners.
    QCOMPARE(image.pixel(5, 20), centre);
    // The corner stays transparent for the favicon as well, so the image is clipped to the rounded
    // shape too.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
  }

  void appIconFallsBackToATile() {
    WNAppIconItem missing;
    missing.setBundleID(QStringLiteral("com.apple.Notes"));
    // Relies on the lookup from initTestCase(), whose null pixmap counts as having no icon.
    QVERIFY(!missing.hasIcon());
    missing.setSize(16);
    missing.setWidth(16);
    missing.setHeight(16);
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    missing.paint(&painter);
    painter.end();
    QCOMPARE(image.pixel(8, 8), KelvoUI::productSelected().rgb());

    // Replaces the lookup with a 40-pixel green icon, larger than the 16-pixel item it is painted
    // into; the guard below restores the empty one.
    WNAppIconItem::setIconLookup([](const QString&) {
      QPixmap green(40, 40);
      green.fill(Qt::green);
      return green;
    });
    const auto restore = qScopeGuard([] { WNAppIconItem::setIconLookup([](const QString&) { return QPixmap(); }); });
    WNAppIconItem found;
    found.setBundleID(QStringLiteral("org.gnome.Calendar"));
    QVERIFY(found.hasIcon());
    found.setWidth(16);
    found.setHeight(16);
    // The image still holds the tile painted before. Clearing it makes sure the green comes from
    // this item.
    image.fill(Qt::transparent);
    QPainter again(&image);
    found.paint(&again);
    again.end();
    QCOMPARE(image.pixel(8, 8), qRgb(0, 255, 0));
  }

  void presentedOverItsParent() {
    QWindow parent;
    parent.setGeometry(20, 40, 700, 540);
    parent.show();
    QVERIFY(WindowWait::exposed(&parent));
    KelvoWhatsNewWindowController controller(KelvoWhatsNew::currentEdition(), [] {}, *clock_);
    controller.present(&parent);
    QVERIFY(WindowWait::exposed(controller.window()));
    QCOMPARE(controller.window()->transientParent(), &parent);
    const QPoint centre = controller.window()->geometry().center();
    // Compared by centres with a little slack, since halving whole pixels can put either centre
    // off by one.
    QVERIFY2((centre - parent.frameGeometry().center()).manhattanLength() <= 2,
             qPrintable(QDebug::toString(controller.window()->geometry())));
    // Takes the focus away from the parent first; otherwise the last check could pass without the
    // parent having been activated again.
    controller.window()->requestActivate();
    QVERIFY(WindowWait::active(controller.window()));
    controller.window()->close();
    // Checked right after close(), so the link to the parent has to be gone by the time that call
    // returns.
    QCOMPARE(controller.window()->transientParent(), nullptr);
    // The main window is the active one again.
    QTRY_VERIFY(parent.isActive());
  }
};

// These tests open and paint real windows, so they need a GUI application and a platform that can
// expose and activate them.
QTEST_MAIN(TestWhatsNewPager)
#include "tst_whatsnewpager.moc"
