/*
 * Checks the background sounds item, its submenu and the model behind them, then the arithmetic of
 * the equalizer bars and the volume slider. The menu tests set values in MenuWorld, create the
 * builder and open the menu; later changes reach the model when natureSoundsDidChange is posted.
 * Rows are read by position: the volume row is 0, a separator is 1 and the sounds start at 2. The
 * equalizer and slider tests need no builder and call the calculations with fixed times and sizes.
 */
#include "MenuFixture.h"
#include "menubar/MenuRows.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// The order matters, as tests address rows by index: with all three enabled, Rain is row 2, River
// 3 and Waves 4.
const QList<MenuSound> kSounds = {{"rain", "Rain"}, {"river", "River"}, {"waves", "Waves"}};

// The builder is declared last and so destroyed first, while the world, center and clock it was
// built on still exist.
struct Harness {
  MenuWorld world;
  NotificationCenter center;
  ManualClock clock;
  std::unique_ptr<MenuBuilder> builder;
  // Kept apart from construction so that a test can fill the world before the builder is made from
  // its services.
  void make() { builder = std::make_unique<MenuBuilder>(world.services(), center, clock); }
  std::shared_ptr<MenuModel> submenu() const { return builder->natureSoundsItem()->submenu; }
};
}  // namespace

class TestNatureSoundMenu : public QObject {
  Q_OBJECT
 private slots:
  // A selected sound is ticked only while playing or loading: "river" is selected in the stopped
  // row, yet no line has "[x]". Loading takes precedence over the sound's name in the title.
  void itemAndRowsFollowPlayback_data() {
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("loading");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("stopped") << "river" << "" << false << "Background Sounds"
                             << QStringList{"Rain", "River", "Waves"};
    QTest::newRow("loading") << "waves" << "waves" << true << "Background Sounds: Loading"
                             << QStringList{"Rain", "River", "Waves - Loading [x]"};
    QTest::newRow("playing") << "river" << "" << true << "Background Sounds: River"
                             << QStringList{"Rain", "River [x]", "Waves"};
  }
  void itemAndRowsFollowPlayback() {
    QFETCH(QString, selected);
    QFETCH(QString, loading);
    QFETCH(bool, playing);
    QFETCH(QStringList, rows);
    Harness h;
    h.world.sounds = kSounds;
    h.world.selectedSound = selected;
    // An empty column leaves loadingSound at its default instead of storing an empty identifier.
    if (!loading.isEmpty()) h.world.loadingSound = loading;
    h.world.soundPlaying = playing;
    h.make();
    h.builder->menuWillOpen();
    QTEST(h.builder->natureSoundsItem()->title, "title");
    // The static title function must agree with the item, so both are compared with the same
    // column.
    QTEST(NatureSoundMenuModel::title(h.builder->natureSoundsModel().playback(), h.builder->natureSoundsModel().soundTitle()),
          "title");
    QStringList expected = {"<natureSoundVolume>", "-"};
    expected << rows << "-" << "Background Sounds Settings…";
    QCOMPARE(h.submenu()->dump(), expected);
  }

  void refreshedInPlaceAndRebuiltWhenTheSoundsChange() {
    Harness h;
    h.world.sounds = kSounds;
    h.world.selectedSound = "rain";
    h.make();
    h.builder->menuWillOpen();
    auto item = h.builder->natureSoundsItem();
    // Holding the row itself lets the test tell an updated row from a replacement with the same
    // title.
    auto rain = h.submenu()->items()[2];
    int inPlace = 0;
    h.submenu()->onChangedInPlace = [&] { ++inPlace; };

    h.world.soundPlaying = true;
    h.center.post(Notifications::natureSoundsDidChange);
    QCOMPARE(h.submenu()->items()[2], rain);  // the same row, now active
    QVERIFY(rain->checked);
    QVERIFY(h.builder->natureSoundsModel().animatesChanges());
    QCOMPARE(item->title, QStringLiteral("Background Sounds: Rain"));
    QCOMPARE(inPlace, 1);

    h.builder->rebuildMenu();  // a rebuild keeps the item
    QCOMPARE(h.builder->natureSoundsItem(), item);

    h.builder->menuDidClose();
    h.world.sounds = {kSounds[1]};  // disabled in the settings while closed
    // Notifications are still handled while the menu is closed: the rows change, but without
    // animation.
    h.center.post(Notifications::natureSoundsDidChange);
    QVERIFY(!h.builder->natureSoundsModel().animatesChanges());
    QCOMPARE(h.submenu()->dump(), (QStringList{"<natureSoundVolume>", "-", "River", "-", "Background Sounds Settings…"}));
    h.world.sounds.clear();
    h.center.post(Notifications::natureSoundsDidChange);
    // With no sounds left, a disabled placeholder takes the position of the first sound.
    QCOMPARE(h.submenu()->dump()[2], QStringLiteral("No sounds enabled [off]"));
  }

  void commands() {
    Harness h;
    h.world.sounds = kSounds;
    h.make();
    QList<MenuBuilder::SettingsRoute> routes;
    // Records the requested routes, so the test sees both whether and when the settings are asked
    // for.
    h.builder->onOpenSettingsRequested = [&](MenuBuilder::SettingsRoute r) { routes << r; };
    h.builder->menuWillOpen();
    auto volume = h.submenu()->items()[0];
    volume->onVolumeChanged(0.25);
    volume->action();
    h.submenu()->items()[3]->action();  // River
    QCOMPARE(h.world.calls, (QStringList{"volume 0.25", "toggle playback", "toggle river"}));
    QCOMPARE(h.submenu()->items().back()->title, QStringLiteral("Background Sounds Settings…"));
    h.submenu()->items().back()->action();
    // The settings request is deferred: the action alone reports nothing, and the route arrives
    // once the clock has moved by 0.05.
    QVERIFY(routes.isEmpty());
    h.clock.advance(0.05);
    QCOMPARE(routes, QList<MenuBuilder::SettingsRoute>{MenuBuilder::SettingsRoute::sound});
  }

  void volumeMovesOnlyPastAThreshold() {
    Harness h;
    h.make();
    h.builder->menuWillOpen();
    h.world.volume = 0.5504;
    h.center.post(Notifications::natureSoundsDidChange);
    // The difference of 0.0004 is not passed on, whereas the step to 0.56 below is.
    QCOMPARE(h.builder->natureSoundsModel().volume(), 0.55);
    h.world.volume = 0.56;
    h.center.post(Notifications::natureSoundsDidChange);
    QCOMPARE(h.builder->natureSoundsModel().volume(), 0.56);
    h.world.volume = 3;
    h.center.post(Notifications::natureSoundsDidChange);
    // A value above the range is limited to 1.0.
    QCOMPARE(h.builder->natureSoundsModel().volume(), 1.0);
  }

  void openAndHighlightReachTheModel() {
    Harness h;
    h.make();
    auto& model = h.builder->natureSoundsModel();
    h.builder->menuWillOpen();
    QVERIFY(model.isMenuOpen());
    // Attached after the menu opened, so changes made by opening are not counted.
    QSignalSpy changes(&model, &NatureSoundMenuModel::changed);
    h.builder->menuWillHighlight(h.builder->natureSoundsItem().get());
    h.builder->menuWillHighlight(h.builder->natureSoundsItem().get());
    QVERIFY(model.isHighlighted());
    QCOMPARE(changes.size(), 1);  // written once
    h.builder->menuWillHighlight(h.builder->menu()->items().front().get());
    QVERIFY(!model.isHighlighted());
    // Highlighted again first, so that closing has both flags to clear.
    h.builder->menuWillHighlight(h.builder->natureSoundsItem().get());
    h.builder->menuDidClose();
    QVERIFY(!model.isMenuOpen());
    QVERIFY(!model.isHighlighted());
  }

  void equalizer_data() {
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("reduce");
    QTest::addColumn<QList<double>>("heights");  // at t = 0
    QTest::addColumn<double>("opacity");
    // Heights run from 3 to 12. With reduced motion they are fixed fractions of that span: 3 + 9 *
    // 0.55 = 7.95, 3 + 9 * 0.9 = 11.1 and 3 + 9 * 0.7 = 9.3. The loading height is 3 + 9 * 0.45 =
    // 7.05.
    QTest::newRow("reduce motion, playing") << false << true << true << QList<double>{7.95, 11.1, 9.3} << 1.0;
    QTest::newRow("reduce motion, loading") << true << true << true << QList<double>{7.05, 7.05, 7.05} << 0.4;
    QTest::newRow("closed, playing: half height") << false << false << false << QList<double>{7.5, 7.5, 7.5} << 1.0;
    QTest::newRow("open, loading: pulse at its low") << true << true << false << QList<double>{7.05, 7.05, 7.05} << 0.25;
    // Each bar runs 0.35 of a cycle ahead of the one before. At t = 0 this gives 3 for bar 0,
    // about 10.15 for bar 1 and about 8.89 for bar 2.
    QTest::newRow("open, playing: bar 0 at rest")
        << false << true << false
        << QList<double>{3, 3 + 9 * (0.5 - 0.5 * std::cos(2 * M_PI * 0.35)), 3 + 9 * (0.5 - 0.5 * std::cos(2 * M_PI * 0.7))}
        << 1.0;
  }
  void equalizer() {
    QFETCH(bool, loading);
    QFETCH(bool, open);
    QFETCH(bool, reduce);
    QFETCH(QList<double>, heights);
    // The third field stays true in all rows; only the other three vary.
    NatureSoundEqualizer eq{loading, open, true, reduce};
    for (int i = 0; i < 3; ++i) QVERIFY2(qFuzzyCompare(eq.barHeight(i, 0), heights[i]), qPrintable(QString::number(i)));
    QTEST(eq.barOpacity(0), "opacity");
    // The loading pulse rises from 0.25 at t = 0 to 0.55 at t = 0.8. With reduced motion the
    // opacity is 0.4, halfway between them.
    if (loading && open && !reduce) QVERIFY(qFuzzyCompare(eq.barOpacity(0.8), 0.55));
  }

  void slider() {
    using namespace NatureSoundVolumeSlider;
    // Positions left of the track and beyond its end are limited to 0 and 1, so a drag may leave
    // the control.
    QCOMPARE(valueAt(-40, 200), 0.0);
    QCOMPARE(valueAt(500, 200), 1.0);
    QCOMPARE(valueAt(8 + 92, 200), 0.5);
    // 55.5 percent is rounded up, not cut off.
    QCOMPARE(accessibilityValue(0.555), QStringLiteral("56 percent"));
    // One step is 0.05, as the last check shows. 0.98 + 0.05 and 0.02 - 0.05 would leave the
    // range, so the results stop at 1 and 0.
    QCOMPARE(increment(0.98), 1.0);
    QCOMPARE(decrement(0.02), 0.0);
    QVERIFY(qFuzzyCompare(increment(0.5), 0.55));
  }
};

// The models and calculations are tested without widgets, so a main function without a GUI
// application is enough.
QTEST_GUILESS_MAIN(TestNatureSoundMenu)
#include "tst_naturesoundmenu.moc"
