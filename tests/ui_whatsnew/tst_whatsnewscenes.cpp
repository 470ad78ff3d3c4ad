// The timed scenes of the what's-new pictures on a manual clock: the pick-apps
// loop and its animations, the preset picture's two pulses and how paging
// away ends them, and the session picture's countdown.
#include <QTest>

#include "enforcement/SessionAppIconCache.h"
#include "platform/fake/ManualClock.h"
#include "ui/whatsnew/WNSample.h"
#include "ui/whatsnew/WNScene.h"

using Kind = WNSceneAnimation::Kind;
// QFETCH and addColumn move values through QVariant, so the enum and the list type of the sample
// tables have to be declared as metatypes or the data-driven tests do not compile.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(QList<WNSampleApp>)

namespace QTest {
// Lets a failed QCOMPARE of two sample lists print the differing element by id and name.
template <>
char* toString(const WNSampleApp& app) {
  // QTest frees the returned text with delete[], and the buffer behind qPrintable dies with this
  // statement, so a qstrdup copy is handed over.
  return qstrdup(qPrintable(app.bundleID + " " + app.name));
}
}  // namespace QTest

// Tests that need time make their own ManualClock, declared before the scene so that it outlives
// it. Scene time moves only in clock.advance(), which makes the times below exact and keeps one
// test from affecting the next. The platform set in initTestCase is the one thing they share.
class TestWhatsNewScenes : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before any test or its _data function. That order matters because the sample tables
  // call WNSample while they are being filled and must already see this platform.
  void initTestCase() {
    // Installed here: a text editor and a mail program, nothing else.
    SessionAppIconCache::setPlatform({[](const QString& id) -> std::optional<QUrl> {
                                        // Two editors are installed, yet the "allowed" row expects
                                        // only org.gnome.TextEditor.desktop: one sample stands for
                                        // its kind however many apps of it are there.
                                        if (id != "org.gnome.TextEditor.desktop" && id != "vim.desktop" &&
                                            id != "thunderbird.desktop")
                                          return std::nullopt;
                                        return QUrl::fromLocalFile("/usr/share/applications/" + id);
                                      },
                                      [](const QUrl&) { return QIcon(); }});
  }

  void pickAppsCycle() {
    ManualClock clock;
    WNPickAppsScene scene(clock);
    scene.setActive(true);
    scene.start();
    // Step k arrives at these times after step 0 shows; then back to 0 at 6.65 s.
    const double at[] = {1.3, 2.1, 2.8, 3.25, 4.0, 4.45, 6.65};
    const int steps[] = {1, 2, 3, 4, 5, 6, 0};
    // Each change is checked from both sides. For i = 1 the clock stands at 1.3, moves 0.79 to
    // 2.09 where step 1 must still show, then 0.01 to 2.1 where step 2 must. The second cycle
    // counts from 0 again, since step 0 came back at 6.65, and so proves that the loop repeats
    // with the same holds.
    for (int cycle = 0; cycle < 2; ++cycle) {
      double now = 0;
      for (int i = 0; i < 7; ++i) {
        clock.advance(at[i] - now - 0.01);
        // At i = 0 the step before is 0, either the opening one or the one the last cycle returned
        // to; steps[i - 1] would read before the array.
        QCOMPARE(scene.playedStep(), i == 0 ? 0 : steps[i - 1]);
        clock.advance(0.01);
        now = at[i];
        QCOMPARE(scene.playedStep(), steps[i]);
      }
    }
    // The last change was the return from step 6 to 0, so this is the animation of the loop's
    // rewind.
    QCOMPARE(scene.animation(), WNSceneAnimation::easeInOut(0.3));
  }

  void pickAppsDerivedValues_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("struck");
    QTest::addColumn<bool>("allowShown");
    QTest::addColumn<int>("apps");
    QTest::addColumn<int>("sites");
    QTest::newRow("0") << 0 << false << true << 0 << 0;
    QTest::newRow("1 struck") << 1 << true << true << 0 << 0;
    QTest::newRow("2 both placeholders") << 2 << true << false << 0 << 0;
    QTest::newRow("3") << 3 << true << false << 1 << 0;
    QTest::newRow("4") << 4 << true << false << 2 << 0;
    QTest::newRow("5") << 5 << true << false << 2 << 1;
    QTest::newRow("6") << 6 << true << false << 2 << 2;
    // Out-of-range pins are limited only in the derived values: shownStep() still answers 9 here
    // and -3 in the next row.
    QTest::newRow("above 6 looks like 6") << 9 << true << false << 2 << 2;
    QTest::newRow("below 0 looks like 0") << -3 << false << true << 0 << 0;
  }
  void pickAppsDerivedValues() {
    QFETCH(int, step);
    QFETCH(bool, struck);
    QFETCH(bool, allowShown);
    QFETCH(int, apps);
    QFETCH(int, sites);
    ManualClock clock;
    WNPickAppsScene scene(clock);
    scene.setPinnedStep(step);
    scene.setActive(true);
    scene.start();
    clock.advance(20);
    // Pinned: a still picture of that step, nothing plays.
    QCOMPARE(scene.playedStep(), 0);
    QCOMPARE(scene.shownStep(), step);
    QCOMPARE(scene.struck(), struck);
    QCOMPARE(scene.allowHeadingShown(), allowShown);
    QCOMPARE(scene.appsAdded(), apps);
    QCOMPARE(scene.websitesAdded(), sites);
  }

  void pickAppsAnimations_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("ms");
    QTest::newRow("strike") << 1 << false << Kind::easeOut << 450;
    QTest::newRow("heading change") << 2 << false << Kind::easeInOut << 400;
    QTest::newRow("chips spring") << 5 << false << Kind::spring << 384;
    // Reduced motion does not stop this scene. Its steps go on, each checked change being a short
    // ease-out instead of the step's own animation.
    QTest::newRow("reduced") << 3 << true << Kind::easeOut << 200;
  }
  // The clock walks in moves of 0.05 s, well under the shortest hold of 0.45 s, so the walk cannot
  // jump over the wanted step and animation() still belongs to the change into it.
  void pickAppsAnimations() {
    QFETCH(int, step);
    QFETCH(bool, reduceMotion);
    QFETCH(Kind, kind);
    QFETCH(int, ms);
    ManualClock clock;
    WNPickAppsScene scene(clock);
    scene.setReduceMotion(reduceMotion);
    scene.setActive(true);
    scene.start();
    while (scene.playedStep() != step) clock.advance(0.05);
    QCOMPARE(scene.animation().kind, kind);
    QCOMPARE(scene.animationMs(), ms);
  }

  void pickAppsRestartsWhenTheSlideComesBack() {
    ManualClock clock;
    WNPickAppsScene scene(clock);
    // Starting alone plays nothing; the scene has to be active too. The tests above activate first
    // and start second, so both orders must work.
    scene.start();
    QCOMPARE(scene.playedStep(), 0);
    clock.advance(5);
    QCOMPARE(scene.playedStep(), 0);  // idle while not current
    scene.setActive(true);
    // 4.1 s lies between step 5 at 4.0 and step 6 at 4.45. Had the 5 idle seconds counted, the
    // scene would be elsewhere in its loop.
    clock.advance(4.1);
    QCOMPARE(scene.playedStep(), 5);
    scene.setActive(false);
    QCOMPARE(scene.playedStep(), 0);
    // Leaving puts step 0 back without an animation.
    QCOMPARE(scene.animation().kind, Kind::none);
    clock.advance(10);
    QCOMPARE(scene.playedStep(), 0);
    scene.setActive(true);
    clock.advance(1.29);
    QCOMPARE(scene.playedStep(), 0);  // a full first hold again
    clock.advance(0.02);
    QCOMPARE(scene.playedStep(), 1);
  }

  // The ring, from the moment the slide becomes current.
  void presetRingPulsesTwice() {
    ManualClock clock;
    WNPresetHighlight ring(clock);
    ring.start();
    ring.setActive(true);
    QList<QPair<double, bool>> changes;
    // Connecting after activation loses nothing, as the first change is due 0.7 s later.
    connect(&ring, &WNPresetHighlight::highlightsEditChanged, this,
            [&] { changes << qMakePair(clock.uptime(), ring.highlightsEdit()); });
    const double start = clock.uptime();
    // One long advance has to run each timer at its own due time, with uptime() showing that time
    // inside the slot; otherwise all four changes would carry the same stamp.
    clock.advance(10);
    QCOMPARE(changes.size(), 4);
    // On at 0.7, off 0.65 s later, a gap of 0.7 s, then on and off again. Even entries are
    // therefore the ones that turn the ring on.
    const double at[] = {0.7, 1.35, 2.05, 2.7};
    for (int i = 0; i < 4; ++i) {
      QVERIFY2(qAbs(changes[i].first - start - at[i]) < 1e-6, qPrintable(QString::number(changes[i].first - start)));
      QCOMPARE(changes[i].second, i % 2 == 0);
    }
    QCOMPARE(ring.animation(), WNSceneAnimation::easeInOut(0.55));
  }

  void presetRingEndsOff_data() {
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<double>("leaveAfter");
    QTest::addColumn<int>("turnsOn");
    QTest::newRow("reduce motion: never") << true << 5.0 << 0;
    QTest::newRow("left within 0.7 s: none") << false << 0.5 << 0;
    QTest::newRow("left while showing: off, no second pulse") << false << 1.0 << 1;
    // 1.6 s falls in the gap from 1.35 to 2.05, so one pulse has been counted and the pending
    // second one must be dropped.
    QTest::newRow("left between pulses") << false << 1.6 << 1;
  }
  void presetRingEndsOff() {
    QFETCH(bool, reduceMotion);
    QFETCH(double, leaveAfter);
    QFETCH(int, turnsOn);
    ManualClock clock;
    WNPresetHighlight ring(clock);
    ring.setReduceMotion(reduceMotion);
    ring.start();
    int on = 0;
    // The bool adds 1 when the ring turns on and 0 when it turns off, so only pulses are counted.
    connect(&ring, &WNPresetHighlight::highlightsEditChanged, this, [&] { on += ring.highlightsEdit(); });
    ring.setActive(true);
    clock.advance(leaveAfter);
    ring.setActive(false);
    QVERIFY(!ring.highlightsEdit());
    // Runs well past 2.7 s, when the last change would have come, to show that no timer outlived
    // the slide.
    clock.advance(10);
    QCOMPARE(on, turnsOn);
    QVERIFY(!ring.highlightsEdit());
  }

  void presetRingFadesOutWhenLeftWhileShowing() {
    ManualClock clock;
    WNPresetHighlight ring(clock);
    ring.start();
    ring.setActive(true);
    clock.advance(1.0);
    QVERIFY(ring.highlightsEdit());
    ring.setActive(false);
    QVERIFY(!ring.highlightsEdit());
    // Turning off early keeps the pulse's own fade, unlike the pick-apps scene, which resets with
    // no animation.
    QCOMPARE(ring.animation(), WNSceneAnimation::easeInOut(0.55));
    // Coming back plays both pulses again.
    ring.setActive(true);
    int on = 0;
    connect(&ring, &WNPresetHighlight::highlightsEditChanged, this, [&] { on += ring.highlightsEdit(); });
    clock.advance(10);
    QCOMPARE(on, 2);
  }

  void sessionCountdown() {
    ManualClock clock;
    WNSessionCountdown countdown(clock);
    countdown.start();
    clock.advance(5);
    QCOMPARE(countdown.clockText(), QStringLiteral("25:00"));  // not current
    countdown.setActive(true);
    // The first second is a full one from activation; the 5 s spent idle leave no fraction behind.
    clock.advance(0.99);
    QCOMPARE(countdown.seconds(), 1500);
    clock.advance(0.01);
    QCOMPARE(countdown.clockText(), QStringLiteral("24:59"));
    // With the second already gone this makes exactly 1500 s, the whole countdown.
    clock.advance(1499);
    QCOMPARE(countdown.clockText(), QStringLiteral("00:00"));
    // At zero the countdown stays put: it neither goes negative nor wraps to 25:00.
    clock.advance(30);
    QCOMPARE(countdown.seconds(), 0);
    // Leaving and coming back starts at 25:00 again.
    countdown.setActive(false);
    QCOMPARE(countdown.seconds(), 1500);
    countdown.setActive(true);
    // 1500 - 61 = 1439 s, which is 23 min 59 s; this crosses a minute border.
    clock.advance(61);
    QCOMPARE(countdown.clockText(), QStringLiteral("23:59"));
  }

  void sessionCountdownStillWithReducedMotion() {
    ManualClock clock;
    WNSessionCountdown countdown(clock);
    countdown.setReduceMotion(true);
    countdown.setActive(true);
    countdown.start();
    clock.advance(100);
    QCOMPARE(countdown.clockText(), QStringLiteral("25:00"));
  }

  // Each sample takes the first installed app of its kind; with none of its
  // kind installed it keeps its first id, drawn as the missing-app tile.
  void sampleAppsAreInstalledAppsOfTheirKind_data() {
    QTest::addColumn<QList<WNSampleApp>>("apps");
    QTest::addColumn<QList<WNSampleApp>>("expected");
    // The name belongs to the sample, not to the installed program: the text editor is still
    // called "Notes", and the calendar, not installed here, keeps its own entry.
    QTest::newRow("allowed") << WNSample::allowedApps()
                             << QList<WNSampleApp>{{"org.gnome.TextEditor.desktop", "Notes"},
                                                   {"org.gnome.Calendar.desktop", "Calendar"}};
    QTest::newRow("blocked") << WNSample::blockedApps()
                             << QList<WNSampleApp>{{"org.gnome.Fractal.desktop", "Messages"},
                                                   {"thunderbird.desktop", "Mail"},
                                                   {"org.gnome.Music.desktop", "Music"},
                                                   {"org.gnome.Totem.desktop", "TV"}};
    QTest::newRow("picked") << WNSample::pickedApps()
                            << QList<WNSampleApp>{{"org.gnome.Fractal.desktop", "Messages"},
                                                  {"thunderbird.desktop", "Mail"}};
  }
  void sampleAppsAreInstalledAppsOfTheirKind() {
    QFETCH(QList<WNSampleApp>, apps);
    QFETCH(QList<WNSampleApp>, expected);
    QCOMPARE(apps, expected);
  }

  void sampleData() {
    // A failed QCOMPARE leaves the function, so the size check also guards the two indexed reads
    // after it.
    QCOMPARE(WNSample::pickedApps().size(), 2);
    QCOMPARE(WNSample::pickedApps()[0].name, QStringLiteral("Messages"));
    QCOMPARE(WNSample::pickedApps()[1].name, QStringLiteral("Mail"));
    QCOMPARE(WNSample::pickedWebsites(), (QStringList{"youtube.com", "reddit.com"}));
    QCOMPARE(WNSample::presetSummary(), QStringLiteral("4 apps · 3 sites"));
  }
};

// No GUI application is needed, as the scenes are plain objects on a clock and the platform above
// returns only null icons, never a pixmap.
QTEST_GUILESS_MAIN(TestWhatsNewScenes)
#include "tst_whatsnewscenes.moc"
