// The intro's sound moment on the manual clock, over players that write down
// what they are told: the swell, the click, the fade and the end, and a stop
// at any moment silencing everything that was still to come; and the audio
// library's players, which say on standard output which sound could not load.
#include "app/onboarding/KelvoOnboardingIntroAudioController.h"
#include "platform/fake/ManualClock.h"
#include "sounds/AudioEngine.h"
#include "support/BuiltPaths.h"
#include "support/StdoutCapture.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
using Controller = KelvoOnboardingIntroAudioController;

struct Log {
  QStringList events;
  QList<float> chimeVolumes;
};

class FakePlayer : public Controller::Player {
 public:
  FakePlayer(QString name, Log& log) : name_(std::move(name)), log_(log) {}
  void setVolume(float volume) override {
    if (name_ == Controller::chimeResource) log_.chimeVolumes << volume;
  }
  void play() override { log_.events << "play " + name_; }
  void stop() override { log_.events << "stop " + name_; }

 private:
  QString name_;
  Log& log_;
};

struct Moment {
  ManualClock clock;
  Log log;
  QStringList missing;
  Controller controller{clock, [this](const QString& resource, float) {
                          std::unique_ptr<Controller::Player> player;
                          if (!missing.contains(resource)) player = std::make_unique<FakePlayer>(resource, log);
                          return player;
                        }};
};
QByteArray bundledSound(const QString& resource) {
  QFile file(QStringLiteral(":/kelvo/sounds/%1.wav").arg(resource));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}  // namespace

class TestIntroSounds : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { KelvoAudio::useLibrary(BuiltPaths::resolve(KELVO_AUDIO_ENGINE_LIBRARY)); }

  // The sounds in a folder, each a file's bytes or missing (null): the line
  // said for each one that is there but cannot be loaded, and the moment
  // still runs to its end.
  void unloadableSoundsAreSaid_data() {
    QTest::addColumn<QByteArray>("chime");
    QTest::addColumn<QByteArray>("click");
    QTest::addColumn<QStringList>("lines");
    const QByteArray chime = bundledSound(Controller::chimeResource);
    QByteArray floatChime = chime;
    floatChime[20] = 3;  // the format tag: samples as floats, which the effects do not read
    const QString notWave = QStringLiteral("The file is not a WAVE sound.");
    const QString damaged = QStringLiteral("The WAVE sound is damaged or in a format that cannot be played.");
    const auto chimeLine = [](const QString& why) { return "Failed to load onboarding sound onboarding_startup_chime: " + why; };
    const auto clickLine = [](const QString& why) { return "Failed to load onboarding sound onboarding_intro_click: " + why; };
    QTest::newRow("text for a chime, no click") << QByteArray("This is not a sound.\n") << QByteArray() << QStringList{chimeLine(notWave)};
    QTest::newRow("empty chime and click") << QByteArray("") << QByteArray("") << QStringList{chimeLine(notWave), clickLine(notWave)};
    QTest::newRow("chime cut short in its header") << chime.left(20) << QByteArray() << QStringList{chimeLine(damaged)};
    QTest::newRow("chime of float samples") << floatChime << QByteArray() << QStringList{chimeLine(damaged)};
    QTest::newRow("no sounds at all") << QByteArray() << QByteArray() << QStringList{};
  }
  void unloadableSoundsAreSaid() {
    QFETCH(QByteArray, chime);
    QFETCH(QByteArray, click);
    QFETCH(QStringList, lines);
    QVERIFY(!bundledSound(Controller::chimeResource).isEmpty());
    QTemporaryDir folder;
    const auto put = [&folder](const QString& resource, const QByteArray& bytes) {
      if (bytes.isNull()) return true;
      QFile file(folder.filePath(resource + QStringLiteral(".wav")));
      return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    QVERIFY(put(Controller::chimeResource, chime));
    QVERIFY(put(Controller::clickResource, click));
    ManualClock clock;
    Controller controller(clock, Controller::effectPlayers(folder.path()));
    StdoutCapture output;
    controller.playIntroMoment();
    QCOMPARE(output.lines(), lines);
    QVERIFY(controller.isPlaying());
    clock.advance(Controller::kDuration);
    QVERIFY(!controller.isPlaying());
  }

  // What the program ships loads.
  void theBundledSoundsLoad() {
    const KelvoAudioEngine* engine = KelvoAudio::engine();
    QVERIFY(engine);
    for (const QString& resource : {Controller::chimeResource, Controller::clickResource})
      QCOMPARE(engine->effectLoadError(QStringLiteral(":/kelvo/sounds/%1.wav").arg(resource)), QString());
  }

  void easing() {
    QCOMPARE(Controller::ease(0), 0.0f);
    QCOMPARE(Controller::ease(0.25f), 0.0625f);
    QCOMPARE(Controller::ease(0.5f), 0.5f);
    QCOMPARE(Controller::ease(1), 1.0f);
  }

  void aWholeMoment() {
    Moment m;
    m.controller.playIntroMoment();
    m.clock.advance(0.8);
    QCOMPARE(m.log.events, QStringList{"play onboarding_startup_chime"});
    // Silent, then up along the curve to full volume in 42 steps, and held there.
    QCOMPARE(m.log.chimeVolumes.size(), 1 + 43);
    QCOMPARE(m.log.chimeVolumes.first(), 0.0f);
    QCOMPARE(m.log.chimeVolumes.last(), 1.0f);
    QVERIFY(std::is_sorted(m.log.chimeVolumes.begin(), m.log.chimeVolumes.end()));
    m.clock.advance(2.86 - 0.8);
    QCOMPARE(m.log.events.last(), QStringLiteral("play onboarding_intro_click"));
    m.log.chimeVolumes.clear();
    m.clock.advance(5.5 - 2.86);
    QVERIFY(m.log.chimeVolumes.isEmpty() || m.log.chimeVolumes.first() == 1.0f);
    m.clock.advance(9.55 - 5.5);
    // Faded step by step (0.1 s apart) to almost nothing; the end of the moment stops both.
    QCOMPARE(m.log.chimeVolumes.size(), 42);
    QVERIFY(m.log.chimeVolumes.last() < 0.001f);
    QVERIFY(std::is_sorted(m.log.chimeVolumes.rbegin(), m.log.chimeVolumes.rend()));
    QVERIFY(m.controller.isPlaying());
    m.clock.advance(0.05);
    QVERIFY(!m.controller.isPlaying());
    QCOMPARE(m.log.events.mid(2), (QStringList{"stop onboarding_startup_chime", "stop onboarding_intro_click"}));
  }

  // A stop at t seconds: what is heard afterwards.
  void stoppingSilencesTheRest_data() {
    QTest::addColumn<double>("stopAt");
    QTest::addColumn<bool>("clickHeard");
    QTest::newRow("during the swell") << 0.3 << false;
    QTest::newRow("before the click") << 1.0 << false;
    QTest::newRow("during the hold, after the click") << 4.0 << true;
    QTest::newRow("during the fade") << 7.0 << true;
  }
  void stoppingSilencesTheRest() {
    QFETCH(double, stopAt);
    QFETCH(bool, clickHeard);
    Moment m;
    m.controller.playIntroMoment();
    m.clock.advance(stopAt);
    m.controller.stopIntroMoment();
    QVERIFY(!m.controller.isPlaying());
    const QStringList events = m.log.events;
    const int volumes = m.log.chimeVolumes.size();
    m.clock.advance(20);
    QCOMPARE(m.log.events, events);
    QCOMPARE(m.log.chimeVolumes.size(), volumes);
    QCOMPARE(events.contains("play onboarding_intro_click"), clickHeard);
    QVERIFY(events.contains("stop onboarding_startup_chime"));
    // Again with nothing playing: nothing happens.
    m.controller.stopIntroMoment();
    QCOMPARE(m.log.events, events);
  }

  void missingSoundsAreNotHeard_data() {
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("no chime") << QStringList{Controller::chimeResource}
                              << QStringList{"play onboarding_intro_click", "stop onboarding_intro_click"};
    QTest::newRow("no click") << QStringList{Controller::clickResource}
                              << QStringList{"play onboarding_startup_chime", "stop onboarding_startup_chime"};
    QTest::newRow("neither") << QStringList{Controller::chimeResource, Controller::clickResource} << QStringList{};
  }
  void missingSoundsAreNotHeard() {
    QFETCH(QStringList, missing);
    QFETCH(QStringList, events);
    Moment m;
    m.missing = missing;
    m.controller.playIntroMoment();
    QVERIFY(m.controller.isPlaying());
    m.clock.advance(Controller::kDuration);
    QCOMPARE(m.log.events, events);
    QVERIFY(!m.controller.isPlaying());
  }

  // A new moment replaces the one playing, with fresh players.
  void aSecondMomentReplacesTheFirst() {
    Moment m;
    m.controller.playIntroMoment();
    m.clock.advance(1.0);
    m.controller.playIntroMoment();
    m.clock.advance(3.0);
    QCOMPARE(m.log.events.count("play onboarding_startup_chime"), 2);
    QCOMPARE(m.log.events.count("play onboarding_intro_click"), 1);
  }
};

QTEST_GUILESS_MAIN(TestIntroSounds)
#include "tst_introsounds.moc"
