// The callout under the tray icon: where it goes, its fades and the delayed
// order-out on the manual clock, with a recording window.
#include <QTest>

#include "platform/fake/ManualClock.h"
#include "ui/tour/TourMenuBarPanel.h"

namespace {
// Writes to a log it doesn't own. Order matters in most tests, since alpha must be set before the
// window comes to the front to avoid a flash.
struct Recording : TourMenuBarPanel::Surface {
  QStringList* log;
  bool visible = false;
  explicit Recording(QStringList* l) : log(l) {}
  void setContent(const TourCalloutContent& c) override { *log << QStringLiteral("content ") + c.title; }
  QSizeF fittingSize() const override { return {376, 200}; }
  void setFrame(const QRectF& f) override { *log << QStringLiteral("frame %1,%2").arg(f.x()).arg(f.y()); }
  bool isVisible() const override { return visible; }
  void setAlpha(double a, bool animated) override {
    *log << QStringLiteral("alpha %1%2").arg(a).arg(animated ? QStringLiteral(" fading") : QString());
  }
  void orderFront() override {
    visible = true;
    *log << QStringLiteral("front");
  }
  void orderOut() override {
    visible = false;
    *log << QStringLiteral("out");
  }
};

struct Fixture {
  QStringList log;
  ManualClock clock;
  bool reduce = false;
  int made = 0;
  // Each screen has its full frame first, then the area left free by bars. The tray icons used
  // here lie outside the free area, at y 2 or 770, so the screen has to be found by its full
  // frame.
  QList<TourMenuBarPanel::Screen> screens{{QRectF(0, 0, 1440, 900), QRectF(0, 28, 1440, 872)},
                                          {QRectF(1440, 0, 1280, 800), QRectF(1440, 0, 1280, 760)}};
  // Declared last, so the panel and its surface go before the log and clock they use.
  std::unique_ptr<TourMenuBarPanel> panel;
  Fixture() {
    TourMenuBarPanel::Collaborators c;
    c.makeSurface = [this] {
      ++made;
      return std::make_unique<Recording>(&log);
    };
    c.screens = [this] { return screens; };
    c.reduceMotion = [this] { return reduce; };
    c.clock = &clock;
    panel = std::make_unique<TourMenuBarPanel>(std::move(c));
  }
  void present(QRectF icon = QRectF(700, 2, 24, 24), const QString& title = QStringLiteral("A")) {
    TourCalloutContent content;
    content.title = title;
    panel->present(content, icon);
  }
};
}  // namespace

class TourMenuBarPanelTest : public QObject {
  Q_OBJECT
 private slots:
  void presentFadesInOnce() {
    Fixture f;
    f.present();
    QCOMPARE(f.log, QStringList({"content A", "frame 524,34", "alpha 0", "front", "alpha 1 fading"}));
    f.log.clear();
    // The panel is already up, so only content and frame change. The same surface is used again,
    // as the count of 1 shows.
    f.present(QRectF(1400, 2, 24, 24), QStringLiteral("B"));  // moved and refilled, no second fade
    QCOMPARE(f.log, QStringList({"content B", "frame 1084,34"}));
    QCOMPARE(f.made, 1);
  }

  void theScreenUnderTheIconGivesTheArea() {
    Fixture f;
    f.present(QRectF(2700, 770, 24, 24));  // a bottom tray on the second screen: above the icon
    // x is held at the right edge, 2720 - 8 - 376 + 28 = 2364, and y is 770 - 8 - 200 = 562.
    QCOMPARE(f.log.at(1), QStringLiteral("frame 2364,562"));
    f.log.clear();
    Fixture none;
    // Cleared after the panel was built, so the screens must be read on each present. With none,
    // the icon itself serves as the area.
    none.screens.clear();
    none.present(QRectF(700, 2, 24, 24));
    QCOMPARE(none.log.at(1), QStringLiteral("frame 680,-206"));
  }

  void dismissOrdersOutAfterTheFade() {
    Fixture f;
    f.panel->dismiss();  // never presented
    QVERIFY(f.log.isEmpty());
    f.present();
    f.log.clear();
    f.panel->dismiss();
    QCOMPARE(f.log, QStringList{"alpha 0 fading"});
    // The window may go only when the 0.2 fade is over; at 0.19 it is still up.
    f.clock.advance(0.19);
    QCOMPARE(f.log.size(), 1);
    f.clock.advance(0.01);
    QCOMPARE(f.log.last(), QStringLiteral("out"));
    f.panel->dismiss();
    QCOMPARE(f.log.size(), 2);
  }

  void presentDuringTheFadeOutKeepsThePanel() {
    Fixture f;
    f.present();
    f.panel->dismiss();
    f.clock.advance(0.1);
    f.log.clear();
    f.present();
    QCOMPARE(f.log, QStringList({"content A", "frame 524,34", "front", "alpha 1 fading"}));  // from its current alpha
    // Runs past the 0.2 mark of the earlier dismiss. Its pending order-out must not hide the panel
    // that was presented again.
    f.clock.advance(1);
    QVERIFY(!f.log.contains(QStringLiteral("out")));
    QVERIFY(f.panel->isShown());
  }

  void reduceMotionIsImmediate() {
    Fixture f;
    f.reduce = true;
    f.present();
    QCOMPARE(f.log, QStringList({"content A", "frame 524,34", "alpha 1", "front", "alpha 1"}));
    f.log.clear();
    f.panel->dismiss();
    // No fade means no wait: the window goes without the clock moving.
    QCOMPARE(f.log, QStringList{"out"});
  }
};

QTEST_GUILESS_MAIN(TourMenuBarPanelTest)
#include "tst_tourmenubarpanel.moc"
