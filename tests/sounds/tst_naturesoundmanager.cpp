// The background-sound manager: stored choices, the selection rules, and
// playback read from the mixer's samples while a manual clock drives the loop.
#include "support/BuiltPaths.h"
#include "support/NatureSoundFakes.h"
#include "sounds/AudioEngine.h"
#include "sounds/NatureSoundCache.h"
#include "sounds/NatureSoundManager.h"
#include "platform/NotificationCenter.h"
#include "platform/fake/ManualClock.h"
#include "platform/fake/NotificationRecorder.h"
#include "platform/fake/InMemoryUserDefaults.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <numbers>

namespace {

// These are the first two entries of the catalogue, in that order. The selection tests depend on
// it: with the first hidden, the second is the first visible one.
const QString kFirst = QStringLiteral("night-forest-river-1");
const QString kSecond = QStringLiteral("night-forest-river-2");

// A manager with its surroundings. The members are built in the order written and later ones use
// earlier ones, so the order must stay; the manager comes last and is destroyed first. Several
// callbacks hold this object's address, so a Fixture must not be copied or moved.
struct Fixture {
  QTemporaryDir dir;
  InMemoryUserDefaults defaults;
  NotificationCenter center;
  NotificationRecorder changes{center, {Notifications::natureSoundsDidChange}};
  ManualClock clock;
  QNetworkAccessManager network;
  // Answers are posted to the manual clock, so a load stays pending until the test calls
  // runPending() or advance(). That gives the tests a moment to look at the loading state.
  FakeNatureSoundDecoder decoder{[this](std::function<void()> fn) { clock.post(std::move(fn)); }};
  FakeNatureSoundOutput output;
  // Nothing listens on port 1: any download is refused at once.
  NatureSoundCache cache{dir.path(), QUrl(QStringLiteral("http://127.0.0.1:1/")), network, decoder, clock};
  int beeps = 0;
  QStringList lines;
  double randomFraction = 0;  // where in its window a pass starts
  std::unique_ptr<NatureSoundManager> manager;

  // A separate step, because the manager reads the stored choices when it is built. Defaults that
  // should count must be set before this call.
  NatureSoundManager& make() {
    manager = std::make_unique<NatureSoundManager>(NatureSoundManager::Services{
        defaults, center, clock, cache, output, [this] { ++beeps; },
        [this](double upTo) { return upTo * randomFraction; }, [this](const QString& l) { lines << l; }});
    return *manager;
  }

  // Makes a sound look downloaded. The file on disk only has to pass the size rule; what is heard
  // is the given PCM, which the fake decoder finds by the file name. The id must be in the
  // catalogue.
  void cacheFile(const QString& id, std::shared_ptr<const PcmAudio> pcm) {
    const NatureSound* sound = NatureSoundCatalog::find(id);
    QFile f(cache.cachedPath(*sound));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.resize(NatureSoundCache::kMinimumFileSize));
    decoder.byFileSuffix.insert(sound->fileName(), std::move(pcm));
  }

  // Moves the voices on by that many frames but leaves the clock alone. A test that compares
  // samples with timed events has to move both by the same time. The result is interleaved, frames
  // times channels values long.
  std::vector<float> render(qint64 frames) {
    std::vector<float> out(size_t(frames * manager->mixer().channels()));
    manager->mixer().render(out.data(), frames);
    return out;
  }
};

// Value of frame n of makePcm()'s ramp, as the mixer outputs it.
float ramp(qint64 n) { return float((n % 1000) * 16) / 32768.0f; }

}  // namespace

class NatureSoundManagerTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before the other tests, so the engine library is chosen before the first mixer is made.
  void initTestCase() { KelvoAudio::useLibrary(BuiltPaths::resolve(KELVO_AUDIO_ENGINE_LIBRARY)); }

  // The mixer alone: a voice plays its file once from its start frame, a mono
  // file feeds both channels, the volume applies to the sum, and the sum clips.
  void mixerSums() {
    NatureSoundMixer mixer(2);
    auto mono = makePcm(0.01, 1000, 1, 16384);  // 10 frames at 0.5
    auto stereo = std::make_shared<PcmAudio>();
    stereo->sampleRate = 1000;
    stereo->channels = 2;
    stereo->samples = {8192, -8192, 8192, -8192, 8192, -8192};  // 3 frames: 0.25, -0.25
    // Starting at frame 7 of 10 leaves three frames, the same as the stereo file has, so both
    // voices end together.
    const auto a = mixer.start(mono, 7, 1.0f);
    mixer.start(stereo, 0, 2.0f);
    mixer.setVolume(0.5f);
    std::vector<float> out(10);
    mixer.render(out.data(), 5);
    // In the first three frames the left side is (0.5 + 0.25 * 2) * 0.5 = 0.5, and the right side
    // is (0.5 - 0.25 * 2) * 0.5 = 0. The last two frames are past both ends and stay silent.
    const std::vector<float> expected{0.5f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    QCOMPARE(out, expected);
    // The position stops at the file's end: 7 + 5 would be 12, but the file has 10 frames. The
    // mixer's own count below goes on through the silence.
    QCOMPARE(mixer.position(a), qint64(10));
    QCOMPARE(mixer.renderedFrames(), qint64(5));
    // Past their ends both voices are silent but still there until stopped.
    mixer.render(out.data(), 5);
    QCOMPARE(out, std::vector<float>(10, 0.0f));
    QCOMPARE(mixer.voiceCount(), 2);
    // Loud voices clip at full scale.
    mixer.stopAll();
    mixer.setVolume(1.0f);
    mixer.start(mono, 0, 1.5f);
    mixer.start(mono, 0, 1.5f);
    mixer.render(out.data(), 1);
    // The sum is 0.5 * 1.5 twice, or 1.5, and comes out as 1.
    QCOMPARE(out[0], 1.0f);
    // A voice the mixer does not know gives -1, which cannot be mistaken for a silent voice at
    // gain 0.
    QCOMPARE(mixer.gain(12345), -1.0f);
  }

  void startup_data() {
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QStringList>("enabled");  // expected, in catalogue order
    QTest::addColumn<QString>("selected");
    QTest::addColumn<double>("volume");
    const QStringList all = NatureSoundCatalog::ids();
    QTest::newRow("first launch") << QVariantMap{} << all << kFirst << 0.55;
    QTest::newRow("unknown ids dropped")
        << QVariantMap{{NatureSoundManager::kEnabledIDsKey, QStringList{kSecond, "gone", "calm-day-river"}},
                       {NatureSoundManager::kSelectedIDKey, kSecond}}
        << QStringList{kSecond, "calm-day-river"} << kSecond << 0.55;
    // The catalogue as a user would have stored it before the two lakeside sounds were added.
    QStringList older = all;
    older.removeAll("lakeside-wind-1");
    older.removeAll("lakeside-wind-2");
    // Sounds missing from the stored catalogue list are switched on. Those that were listed but
    // not enabled, such as the first one, stay hidden, as the user had turned them off. No
    // selection is stored, and the default one is hidden, so it moves to the first enabled sound.
    QTest::newRow("version 4 enables new sounds")
        << QVariantMap{{NatureSoundManager::kEnabledIDsKey, QStringList{kSecond}},
                       {NatureSoundManager::kCatalogSoundIDsKey, older},
                       {NatureSoundManager::kCatalogVersionKey, 4}}
        << QStringList{kSecond, "lakeside-wind-1", "lakeside-wind-2"} << kSecond << 0.55;
    // The same stored data with version 5: the lakeside sounds are missing from the list here too,
    // but the version decides and nothing is switched on.
    QTest::newRow("version 5 adds nothing")
        << QVariantMap{{NatureSoundManager::kEnabledIDsKey, QStringList{kSecond}},
                       {NatureSoundManager::kCatalogSoundIDsKey, older},
                       {NatureSoundManager::kCatalogVersionKey, 5}}
        << QStringList{kSecond} << kSecond << 0.55;
    // The stored order is reversed on purpose: the list comes back in catalogue order, and "first
    // enabled" means first in that order.
    QTest::newRow("disabled selection moves to first enabled")
        << QVariantMap{{NatureSoundManager::kEnabledIDsKey, QStringList{"coastal-wind-waves", "calm-day-river"}},
                       {NatureSoundManager::kSelectedIDKey, kFirst}}
        << QStringList{"calm-day-river", "coastal-wind-waves"} << "calm-day-river" << 0.55;
    // An empty list is a choice and is kept, unlike a missing list, which enables the whole
    // catalogue.
    QTest::newRow("nothing enabled keeps the selection")
        << QVariantMap{{NatureSoundManager::kEnabledIDsKey, QStringList{}},
                       {NatureSoundManager::kSelectedIDKey, kSecond}}
        << QStringList{} << kSecond << 0.55;
    QTest::newRow("unknown selection") << QVariantMap{{NatureSoundManager::kSelectedIDKey, "gone"}} << all << kFirst
                                       << 0.55;
    // A value of the wrong type counts as absent, so everything is enabled. The one id inside the
    // text is not used.
    QTest::newRow("enabled list of another type")
        << QVariantMap{{NatureSoundManager::kEnabledIDsKey, QString("calm-day-river")}} << all << kFirst << 0.55;
    QTest::newRow("stored volume") << QVariantMap{{NatureSoundManager::kVolumeKey, 0.25}} << all << kFirst << 0.25;
    QTest::newRow("volume as integer") << QVariantMap{{NatureSoundManager::kVolumeKey, 1}} << all << kFirst << 1.0;
    QTest::newRow("volume above one") << QVariantMap{{NatureSoundManager::kVolumeKey, 3.5}} << all << kFirst << 1.0;
    QTest::newRow("volume below zero") << QVariantMap{{NatureSoundManager::kVolumeKey, -2.0}} << all << kFirst << 0.0;
    // Text is not converted to a number, so the default applies and not 0.9.
    QTest::newRow("volume as text") << QVariantMap{{NatureSoundManager::kVolumeKey, QString("0.9")}} << all << kFirst
                                    << 0.55;
    // Read as a number, false would be 0 and mute the sound; it counts as absent and gives 0.55.
    QTest::newRow("volume as boolean") << QVariantMap{{NatureSoundManager::kVolumeKey, false}} << all << kFirst
                                       << 0.55;
  }
  void startup() {
    QFETCH(QVariantMap, stored);
    QFETCH(QStringList, enabled);
    QFETCH(QString, selected);
    QFETCH(double, volume);
    Fixture f;
    // Must come before make(), as the manager takes in the stored values while it is being built.
    for (auto it = stored.begin(); it != stored.end(); ++it) f.defaults.set(it.key(), it.value());
    NatureSoundManager& m = f.make();
    QCOMPARE(m.enabledSoundIDList(), enabled);
    QCOMPARE(m.selectedSoundID(), selected);
    // Compared as float, because 0.55 as a double and 0.55 as a float are different values.
    QCOMPARE(m.volume(), float(volume));
    QCOMPARE(m.mixer().volume(), float(volume));
    QVERIFY(!m.isPlaying());
    QVERIFY(!m.loadingSoundID());
    // All five keys are written back.
    QStringList storedEnabled = *f.defaults.stringArray(NatureSoundManager::kEnabledIDsKey);
    // The cleaned list is stored, so dropped ids are gone and newly enabled ones are there at the
    // next launch.
    QCOMPARE(storedEnabled, enabled);
    QCOMPARE(*f.defaults.stringArray(NatureSoundManager::kCatalogSoundIDsKey), NatureSoundCatalog::ids());
    QCOMPARE(f.defaults.integer(NatureSoundManager::kCatalogVersionKey), std::optional<qint64>(5));
    QCOMPARE(f.defaults.string(NatureSoundManager::kSelectedIDKey), std::optional<QString>(selected));
    QCOMPARE(float(*f.defaults.real(NatureSoundManager::kVolumeKey)), float(volume));
  }

  void volumeChanges() {
    Fixture f;
    NatureSoundManager& m = f.make();
    QSignalSpy spy(&m, &NatureSoundManager::volumeChanged);
    m.setVolume(1.5f);
    QCOMPARE(m.volume(), 1.0f);
    QCOMPARE(*f.defaults.real(NatureSoundManager::kVolumeKey), 1.0);
    QCOMPARE(m.mixer().volume(), 1.0f);
    m.setVolume(0.5f);
    // A change of 0.0004 is ignored completely: value, stored setting and signal stay as they
    // were. Tiny steps from a slider therefore cause no writes.
    m.setVolume(0.5004f);  // too small a change
    QCOMPARE(m.volume(), 0.5f);
    QCOMPARE(*f.defaults.real(NatureSoundManager::kVolumeKey), 0.5);
    // One signal for the step to 1.0 and one for 0.5.
    QCOMPARE(spy.count(), 2);
    // Volume has its own signal and does not post the general change notification.
    QCOMPARE(f.changes.count(Notifications::natureSoundsDidChange), 0);
  }

  void baseAddress_data() {
    QTest::addColumn<QVariant>("info");
    QTest::addColumn<QString>("expected");
    const QString builtIn = NatureSoundCatalog::builtInBaseURL().toString();
    QTest::newRow("value") << QVariant("https://cdn.example.org/sounds/") << "https://cdn.example.org/sounds/";
    QTest::newRow("trimmed") << QVariant("  https://cdn.example.org/s\n") << "https://cdn.example.org/s";
    // This is what remains when the build does not fill in the variable. It must not be used as an
    // address.
    QTest::newRow("placeholder") << QVariant("$(NATURE_SOUNDS_URL)") << builtIn;
    QTest::newRow("empty") << QVariant("  ") << builtIn;
    QTest::newRow("absent") << QVariant() << builtIn;
    QTest::newRow("not text") << QVariant(5) << builtIn;
    // Plain http is refused, so the built-in https address is used. The loopback tests get round
    // this rule by giving their http address straight to the cache.
    QTest::newRow("plain http") << QVariant("http://cdn.example.org/") << builtIn;
    // An https scheme without a host is no usable address.
    QTest::newRow("not an address") << QVariant("https://") << builtIn;
  }
  void baseAddress() {
    QFETCH(QVariant, info);
    QFETCH(QString, expected);
    QCOMPARE(NatureSoundCatalog::baseURL(info).toString(), expected);
    QCOMPARE(NatureSoundCatalog::builtInBaseURL().scheme(), QStringLiteral("https"));
  }

  void remoteAddress() {
    const NatureSound& first = NatureSoundCatalog::all().first();
    // The base may end in a slash or not; both forms must give one slash before "audio", and the
    // last part of the base path must be kept.
    QCOMPARE(NatureSoundCatalog::remoteURL(first, QUrl("https://h.example/base")).toString(),
             QStringLiteral("https://h.example/base/audio/night_forest_river_01.m4a"));
    QCOMPARE(NatureSoundCatalog::remoteURL(first, QUrl("https://h.example/")).toString(),
             QStringLiteral("https://h.example/audio/night_forest_river_01.m4a"));
    QCOMPARE(NatureSoundCatalog::all().size(), 14);
    QCOMPARE(first.fileName(), QStringLiteral("night_forest_river_01.m4a"));
  }

  void startFrame_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("latestStart");
    // Up to 70 s a pass starts at the beginning. Starting at 35 s of 100 leaves 65 s to play, and
    // 225 s of 300 leaves 75 s.
    QTest::newRow("60 s") << 60.0 << 0.0;
    QTest::newRow("70 s") << 70.0 << 0.0;
    QTest::newRow("100 s") << 100.0 << 35.0;
    QTest::newRow("300 s") << 300.0 << 225.0;
  }
  void startFrame() {
    QFETCH(double, seconds);
    QFETCH(double, latestStart);
    const int rate = 48000;
    const qint64 length = qint64(seconds * rate);
    double window = -1;
    // Stands in for the random source: it returns its upper bound, so the result is the latest
    // possible start, and it notes the bound for the check below. For 100 s at 48 kHz the latest
    // start is frame 35 * 48000 = 1,680,000.
    auto latest = [&](double upTo) {
      window = upTo;
      return upTo;
    };
    QCOMPARE(NatureSoundManager::randomizedStartFrame(length, rate, latest), qint64(latestStart * rate));
    QCOMPARE(NatureSoundManager::randomizedStartFrame(length, rate, [](double) { return 0.0; }), qint64(0));
    // Checked only where there is a choice, since a file without a window need not ask for a
    // random value at all.
    if (latestStart > 0) QCOMPARE(window, latestStart);
  }

  void fadeLengths() {
    // 18 s is 12 per cent of 150 s. The same share would be 7.2 s for a 60 s pass and 36 s for 300
    // s; those come out as 12 and 24, the limits at either end.
    QCOMPARE(NatureSoundManager::fadeLength(150), 18.0);
    QCOMPARE(NatureSoundManager::fadeLength(60), 12.0);
    QCOMPARE(NatureSoundManager::fadeLength(300), 24.0);
  }

  void selectionRules() {
    Fixture f;
    NatureSoundManager& m = f.make();
    // Hiding the selected sound moves the selection to the first visible one and stops.
    m.setSound(kFirst, false);
    QCOMPARE(m.selectedSoundID(), kSecond);
    QCOMPARE(*f.defaults.string(NatureSoundManager::kSelectedIDKey), kSecond);
    QVERIFY(!f.defaults.stringArray(NatureSoundManager::kEnabledIDsKey)->contains(kFirst));
    // Selecting a hidden sound shows it again.
    m.selectSound(kFirst);
    QVERIFY(m.enabledSoundIDs().contains(kFirst));
    QCOMPARE(m.selectedSoundID(), kFirst);
    // Unknown ids change nothing.
    f.changes.clear();
    m.selectSound("gone");
    m.setSound("gone", true);
    m.toggleSound("gone");
    QCOMPARE(f.changes.count(Notifications::natureSoundsDidChange), 0);
    // Every sound hidden: nothing visible, the selection stays, playing only stops.
    for (const QString& id : NatureSoundCatalog::ids()) m.setSound(id, false);
    QVERIFY(m.visibleSounds().isEmpty());
    QCOMPARE(m.selectedSound().id, QStringLiteral("lakeside-wind-2"));
    f.changes.clear();
    // With the selected sound hidden this does no loading. It still posts one notification, as a
    // stop does.
    m.playSelected();
    QVERIFY(!m.loadingSoundID());
    QCOMPARE(f.changes.count(Notifications::natureSoundsDidChange), 1);
    QCOMPARE(f.decoder.decoded.size(), 0);
  }

  void toggleSoundPlaysStopsAndSwitches() {
    Fixture f;
    f.cacheFile(kFirst, makePcm(60));
    f.cacheFile(kSecond, makePcm(60));
    NatureSoundManager& m = f.make();
    m.toggleSound(kSecond);  // not the selection, nothing playing: select and play it
    QCOMPARE(m.selectedSoundID(), kSecond);
    // The loading id is set before toggleSound() returns; playing begins only when the decoder's
    // answer is delivered by runPending().
    QCOMPARE(m.loadingSoundID(), std::optional<QString>(kSecond));
    f.clock.runPending();
    QVERIFY(m.isPlaying());
    m.toggleSound(kSecond);  // the selection while playing: stop
    QVERIFY(!m.isPlaying());
    QCOMPARE(m.mixer().voiceCount(), 0);
    m.toggleSound(kSecond);  // the selection while stopped: play
    f.clock.runPending();
    QVERIFY(m.isPlaying());
    m.togglePlayback();
    QVERIFY(!m.isPlaying());
    m.togglePlayback();
    QCOMPARE(m.loadingSoundID(), std::optional<QString>(kSecond));
  }

  void playLoadsThenPlays() {
    Fixture f;
    // A rate and channel count of its own shows that the output is opened in the file's format.
    f.cacheFile(kFirst, makePcm(60, 1000, 2));
    NatureSoundManager& m = f.make();
    QSignalSpy loading(&m, &NatureSoundManager::loadingSoundIDChanged);
    m.playSelected();
    QCOMPARE(m.loadingSoundID(), std::optional<QString>(kFirst));
    QVERIFY(!m.isPlaying());
    QCOMPARE(f.changes.count(Notifications::natureSoundsDidChange), 1);
    f.clock.runPending();
    QVERIFY(m.isPlaying());
    QVERIFY(!m.loadingSoundID());
    // One signal when the id is set and one when it is cleared. The change notifications follow
    // the same two steps.
    QCOMPARE(loading.count(), 2);
    QCOMPARE(f.changes.count(Notifications::natureSoundsDidChange), 2);
    QVERIFY(f.output.running);
    QCOMPARE(f.output.sampleRate, 1000);
    QCOMPARE(f.output.channels, 2);
    QCOMPARE(m.mixer().voiceCount(), 1);
    // The first pass begins at full gain; only later passes are faded in.
    QCOMPARE(m.mixer().gain(*m.activeVoice()), 1.0f);
  }

  // The loop read sample by sample: a 150 s pass at 1 kHz crossfades after
  // 132 s over 18 s in 360 steps of 0.05 s with equal-power gains.
  void crossfadeScheduleInTheSamples() {
    Fixture f;
    const int rate = 1000;
    f.cacheFile(kFirst, makePcm(150, rate));
    // At full volume the rendered samples equal the file's values, so they can be compared
    // directly.
    f.defaults.set(NatureSoundManager::kVolumeKey, 1.0);
    NatureSoundManager& m = f.make();
    m.playSelected();
    f.clock.runPending();
    QVERIFY(m.isPlaying());
    // Kept here because activeVoice() names the new pass as soon as the crossfade begins.
    const NatureSoundMixer::Voice first = *m.activeVoice();

    // Until the crossfade: the first pass alone at full gain.
    std::vector<float> out = f.render(132 * rate);
    // The ramp repeats after 1000 frames and 997 shares no factor with that, so the samples
    // checked fall on different points of it. For frame 997 the value is 997 * 16 / 32768, about
    // 0.487.
    for (qint64 n = 0; n < 132 * rate; n += 997) QCOMPARE(out[size_t(n)], ramp(n));
    // The crossfade starts at 150 - 18 = 132 s. Stopping 0.01 s before and then taking the last
    // step pins it to that moment.
    f.clock.advance(131.99);
    QCOMPARE(m.mixer().voiceCount(), 1);
    f.clock.advance(0.01);
    QCOMPARE(m.mixer().voiceCount(), 2);
    const NatureSoundMixer::Voice second = *m.activeVoice();
    QCOMPARE(m.fadingVoices(), std::vector<NatureSoundMixer::Voice>{first});
    QCOMPARE(m.mixer().gain(second), 0.0f);

    // 18 s divided by 0.05 s. At 1 kHz each step covers 50 frames.
    const int steps = 360;
    const int perStep = rate / 20;
    for (int i = 0; i < steps; ++i) {
      // Runs from 0 up to just below a quarter turn. At step 180 it is pi / 4, so both gains are
      // about 0.707 and their squares add up to 1; that keeps the loudness even through the fade.
      const double a = double(i) / steps * std::numbers::pi / 2;
      const float oldGain = m.mixer().gain(first);
      const float newGain = m.mixer().gain(second);
      QVERIFY(std::abs(oldGain - float(std::cos(a))) < 1e-6f);
      QVERIFY(std::abs(newGain - float(std::sin(a))) < 1e-6f);
      QVERIFY(std::abs(oldGain * oldGain + newGain * newGain - 1.0f) < 1e-5f);
      // The step's samples are read before the clock moves, since advance() sets the gains of the
      // next step.
      out = f.render(perStep);
      for (int k = 0; k < perStep; ++k) {
        // The old pass goes on from frame 132,000. In the last step this reaches 132,000 + 17,950
        // + 49 = 149,999, the last frame of the file.
        const qint64 posOld = 132 * rate + qint64(i) * perStep + k;
        const qint64 posNew = qint64(i) * perStep + k;
        const float expected = float(std::cos(a)) * ramp(posOld) + float(std::sin(a)) * ramp(posNew);
        if (std::abs(out[size_t(k)] - expected) > 1e-4f)
          QFAIL(qPrintable(QStringLiteral("step %1 frame %2: %3, expected %4").arg(i).arg(k).arg(out[size_t(k)]).arg(expected)));
      }
      f.clock.advance(0.05);
    }
    // The first pass has run out exactly as the fade ends, and is gone.
    QCOMPARE(m.mixer().voiceCount(), 1);
    QVERIFY(m.fadingVoices().empty());
    QCOMPARE(m.mixer().gain(second), 1.0f);
    out = f.render(perStep);
    for (int k = 0; k < perStep; ++k) QCOMPARE(out[size_t(k)], ramp(18 * rate + k));

    // The next crossfade is timed from the second pass: 132 s after it began.
    f.clock.advance(132 - 18 - 0.01);
    QCOMPARE(m.mixer().voiceCount(), 1);
    f.clock.advance(0.01);
    QCOMPARE(m.mixer().voiceCount(), 2);
    QVERIFY(m.isPlaying());
  }

  void passesStartAtRandomPoints() {
    Fixture f;
    f.cacheFile(kFirst, makePcm(300, 100));
    f.randomFraction = 0.5;
    NatureSoundManager& m = f.make();
    m.playSelected();
    f.clock.runPending();
    // Window 225 s, half of it: 112.5 s in, so the pass lasts 187.5 s and fades over 22.5 s.
    QCOMPARE(m.mixer().position(*m.activeVoice()), qint64(11250));
    // The crossfade is due 187.5 - 22.5 = 165 s after the start, not the 276 s a whole file would
    // give.
    f.clock.advance(187.5 - 22.5 - 0.01);
    QCOMPARE(m.mixer().voiceCount(), 1);
    f.clock.advance(0.01);
    QCOMPARE(m.mixer().voiceCount(), 2);
    // Nothing is rendered in this test, so the new voice still stands at its start frame.
    QCOMPARE(m.mixer().position(*m.activeVoice()), qint64(11250));
  }

  void switchingSoundsIsAHardCut() {
    Fixture f;
    // Constant files at 1000 and 2000 make it possible to tell from one sample which sound is
    // heard.
    f.cacheFile(kFirst, makePcm(60, 1000, 1, 1000));
    f.cacheFile(kSecond, makePcm(60, 1000, 1, 2000));
    NatureSoundManager& m = f.make();
    m.playSelected();
    f.clock.runPending();
    f.clock.advance(10);
    // Holds back the decoder's answer, so that the time between choosing the new sound and having
    // it can be examined.
    f.decoder.hold = true;
    m.selectSound(kSecond);
    QCOMPARE(m.loadingSoundID(), std::optional<QString>(kSecond));
    QVERIFY(!m.isPlaying());
    // The old sound keeps sounding while the new file loads, but its loop is
    // not continued: the crossfade due at 48 s is skipped.
    f.clock.advance(40);
    QCOMPARE(m.mixer().voiceCount(), 1);
    // The default volume of 0.55 applies here, so the old sound gives 0.55 * 1000 / 32768, about
    // 0.017.
    QVERIFY(std::abs(f.render(1)[0] - 0.55f * 1000 / 32768) < 1e-6f);
    f.decoder.release();
    f.clock.runPending();
    QVERIFY(m.isPlaying());
    QCOMPARE(m.mixer().voiceCount(), 1);
    QVERIFY(std::abs(f.render(1)[0] - 0.55f * 2000 / 32768) < 1e-6f);
    // The output is stopped once and started again for the new sound, even though both files have
    // the same format.
    QCOMPARE(f.output.stops, 1);
    QCOMPARE(f.output.starts, 2);
  }

  void stopDuringLoadChangesNothingLater() {
    Fixture f;
    f.cacheFile(kFirst, makePcm(60));
    NatureSoundManager& m = f.make();
    f.decoder.hold = true;
    m.playSelected();
    m.stop();
    QVERIFY(!m.loadingSoundID());
    // The decoder answers only now, after the stop, and the clock delivers it. The late answer
    // must not start the output, report a failure or beep.
    f.decoder.release();
    f.clock.advance(100);
    QVERIFY(!m.isPlaying());
    QVERIFY(!m.loadFailure());
    QCOMPARE(f.output.starts, 0);
    QCOMPARE(m.mixer().voiceCount(), 0);
    QCOMPARE(f.beeps, 0);
  }

  // No audio device (as in CI): a failed load, never a crash.
  void noOutputDeviceIsALoadFailure() {
    Fixture f;
    f.cacheFile(kFirst, makePcm(60));
    // Makes the output's start fail with this text. The file itself loads, so the failure comes
    // after decoding.
    f.output.failWith = QStringLiteral("No audio output device is available");
    NatureSoundManager& m = f.make();
    m.playSelected();
    f.clock.runPending();
    QVERIFY(!m.isPlaying());
    QVERIFY(!m.loadingSoundID());
    QCOMPARE(m.loadFailure(),
             std::optional(NatureSoundManager::LoadFailure{
                 kFirst, "Night Forest River", "Could not load Night Forest River. Check your connection and try again."}));
    // The user hears one beep and sees the general sentence; the true reason goes to the log.
    QCOMPARE(f.beeps, 1);
    QCOMPARE(f.lines, QStringList{"Failed to play nature sound: No audio output device is available"});
    QCOMPARE(m.mixer().voiceCount(), 0);
    // One for the start of the load and one for its failure.
    QCOMPARE(f.changes.count(Notifications::natureSoundsDidChange), 2);
    // Trying again clears the failure while it loads.
    f.output.failWith.clear();
    m.retryFailedSound();
    // The failure is gone before the new load has ended, so the old message is not shown while it
    // runs.
    QVERIFY(!m.loadFailure());
    f.clock.runPending();
    QVERIFY(m.isPlaying());
  }

  void downloadFailureWhileAnEarlierSoundPlays() {
    Fixture f;
    f.cacheFile(kFirst, makePcm(60));
    NatureSoundManager& m = f.make();
    m.playSelected();
    f.clock.runPending();
    f.clock.advance(5);
    m.selectSound(kSecond);  // not cached: the download is refused
    // The refusal comes from the real network, so this waits on the event loop; the manual clock
    // stays at 5 s.
    QTRY_VERIFY(m.loadFailure().has_value());
    QCOMPARE(m.loadFailure()->soundID, kSecond);
    QCOMPARE(m.loadFailure()->message,
             QStringLiteral("Could not load Deep Night Forest. Check your connection and try again."));
    QVERIFY(m.isPlaying());  // the earlier sound still has its pass
    QCOMPARE(f.beeps, 1);
    QCOMPARE(f.lines.size(), 1);
    QVERIFY(f.lines[0].startsWith("Failed to play nature sound: "));
    // It loops on at its next crossfade.
    f.clock.advance(48 - 5);
    QCOMPARE(m.mixer().voiceCount(), 2);
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList{"night_forest_river_01.m4a"});
  }

  void loopEndsWhenTheCachedFileIsGone() {
    Fixture f;
    f.cacheFile(kFirst, makePcm(60));
    NatureSoundManager& m = f.make();
    m.playSelected();
    f.clock.runPending();
    // The first pass is already in memory and plays on; the missing file is noticed only when the
    // next pass is due.
    QVERIFY(QFile::remove(f.cache.cachedPath(NatureSoundCatalog::all().first())));
    f.changes.clear();
    // At the crossfade time the loop finds no file and ends as a whole: the old pass is cut off
    // too and the output stops.
    f.clock.advance(48);
    QVERIFY(!m.isPlaying());
    QCOMPARE(m.mixer().voiceCount(), 0);
    QVERIFY(!f.output.running);
    // This is logged and beeps but is no load failure, so there is nothing for the user to retry.
    QVERIFY(!m.loadFailure());
    QCOMPARE(f.beeps, 1);
    QCOMPARE(f.lines, QStringList{"Failed to continue nature sound loop: Missing cached nature sound: "
                                  "night_forest_river_01.m4a"});
    QCOMPARE(f.changes.count(Notifications::natureSoundsDidChange), 1);
  }

  void stopDuringCrossfadeSilencesBoth() {
    Fixture f;
    f.cacheFile(kFirst, makePcm(60));
    NatureSoundManager& m = f.make();
    m.playSelected();
    f.clock.runPending();
    // Five seconds into the fade both passes are sounding and a timer for the next step is
    // waiting.
    f.clock.advance(48 + 5);
    QCOMPARE(m.mixer().voiceCount(), 2);
    m.stop();
    QCOMPARE(m.mixer().voiceCount(), 0);
    QVERIFY(!f.output.running);
    // No timer may be left: a remaining fade step or crossfade would touch voices that are gone or
    // start a new pass after the stop.
    QCOMPARE(f.clock.pendingTimerCount(), 0);
    f.clock.advance(200);
    QCOMPARE(m.mixer().voiceCount(), 0);
    QCOMPARE(f.render(10), std::vector<float>(10, 0.0f));
  }

  // The live output either runs or says why (no device on a build machine).
  void liveOutputStartsOrSaysWhy() {
    QtNatureSoundOutput output;
    NatureSoundMixer mixer;
    const QString error = output.start(mixer, 48000, 2);
    // Holds with and without a device: an empty text means running, and a text means not running.
    QCOMPARE(output.isRunning(), error.isEmpty());
    output.stop();
    QVERIFY(!output.isRunning());
    // A second stop on an output that is not running must do no harm.
    output.stop();
  }

  void hidingThePlayingSoundStops() {
    Fixture f;
    f.cacheFile(kFirst, makePcm(60));
    NatureSoundManager& m = f.make();
    m.playSelected();
    f.clock.runPending();
    // Hiding the sound that plays is a stop and a change of selection in one: the next sound is
    // selected but not started.
    m.setSound(kFirst, false);
    QVERIFY(!m.isPlaying());
    QCOMPARE(m.selectedSoundID(), kSecond);
    QCOMPARE(m.mixer().voiceCount(), 0);
  }
};

QTEST_MAIN(NatureSoundManagerTest)
#include "tst_naturesoundmanager.moc"
