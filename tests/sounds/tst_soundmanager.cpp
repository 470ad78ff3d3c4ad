#include "sounds/AudioEngine.h"
#include "sounds/SoundManager.h"
#include "platform/UserDefaults.h"
#include "sounds/QtSoundPlayer.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "support/BuiltPaths.h"
#include "support/RecordingSoundPlayer.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using Cue = SoundManager::Cue;

class SoundManagerTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { KelvoAudio::useLibrary(BuiltPaths::resolve(KELVO_AUDIO_ENGINE_LIBRARY)); }

  void firstBuildTurnsCuesOnOnlyWhenUnset_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("expected");
    QTest::newRow("absent") << QVariant() << true;
    QTest::newRow("off stays off") << QVariant(false) << false;
    QTest::newRow("on stays on") << QVariant(true) << true;
  }
  void firstBuildTurnsCuesOnOnlyWhenUnset() {
    QFETCH(QVariant, stored);
    QFETCH(bool, expected);
    InMemoryUserDefaults defaults;
    if (stored.isValid()) defaults.set(SoundManager::kSoundEffectsEnabledKey, stored);
    SoundManager manager(defaults, std::make_unique<RecordingSoundPlayer>());
    QCOMPARE(defaults.boolean(SoundManager::kSoundEffectsEnabledKey), std::optional<bool>(expected));
  }

  void emitHandsEachCueToThePlayer() {
    InMemoryUserDefaults defaults;
    auto player = std::make_unique<RecordingSoundPlayer>();
    auto played = player->played;
    SoundManager manager(defaults, std::move(player));
    manager.emitCue(Cue::sessionStart);
    manager.emitCue(Cue::pause);
    manager.emitCue(Cue::pause);
    QCOMPARE(*played, (QList<Cue>{Cue::sessionStart, Cue::pause, Cue::pause}));
  }

  void cueSounds_data() {
    QTest::addColumn<Cue>("cue");
    QTest::addColumn<QString>("file");
    QTest::newRow("start") << Cue::sessionStart << "session_sparkle.wav";
    QTest::newRow("complete") << Cue::sessionComplete << "session_arrival.wav";
    QTest::newRow("end") << Cue::sessionEnd << "session_whisper.wav";
    QTest::newRow("pause") << Cue::pause << "session_droplet.wav";
    QTest::newRow("resume plays the start sound") << Cue::resume << "session_sparkle.wav";
  }
  void cueSounds() {
    QFETCH(Cue, cue);
    QFETCH(QString, file);
    QCOMPARE(SoundManager::soundFileName(cue), file);
    // Every sound is among the program's resources.
    QVERIFY(QFileInfo::exists(QtSoundPlayer::kDefaultSoundFolder + QLatin1Char('/') + file));
  }

  void switchReadsAndWritesTheStoredValue() {
    InMemoryUserDefaults defaults;
    SoundManager manager(defaults, std::make_unique<RecordingSoundPlayer>());
    QVERIFY(manager.isEnabled());
    manager.setEnabled(false);
    QCOMPARE(defaults.boolean(SoundManager::kSoundEffectsEnabledKey), std::optional<bool>(false));
    QVERIFY(!manager.isEnabled());
    defaults.set(SoundManager::kSoundEffectsEnabledKey, true);
    QVERIFY(manager.isEnabled());
  }

  // The real sounds, with or without an audio device (a build machine has
  // none): each cue reaches its file among the resources, start and resume
  // share one effect, and playing again reuses it.
  void realSoundsPlayFromTheResources() {
    QtSoundPlayer player;
    for (Cue c : {Cue::sessionStart, Cue::sessionComplete, Cue::sessionEnd, Cue::pause, Cue::resume}) {
      player.play(c);
      player.play(c);
    }
    QCOMPARE(player.effectCount(), 4);
    for (Cue c : {Cue::sessionStart, Cue::sessionComplete, Cue::sessionEnd, Cue::pause, Cue::resume})
      QCOMPARE(player.sourceFor(c), QUrl(QStringLiteral("qrc:/kelvo/sounds/") + SoundManager::soundFileName(c)));
    player.play(Cue::pause);
    QCOMPARE(player.effectCount(), 4);
    settle(player);
  }

  // The audio library reads sounds on a thread of its own, which must be done
  // before the test's application object goes.
  static void settle(const QtSoundPlayer& player) { QTRY_VERIFY_WITH_TIMEOUT(!player.isLoading(), 10000); }

  // A folder without the files is silence, and a file that turns up later is
  // played at the next cue.
  void missingSoundFilesPlayNothingUntilTheyAppear() {
    QTemporaryDir empty;
    for (const QString& folder : {QStringLiteral(":/no/such/folder"), QString()}) {
      QtSoundPlayer player(folder);
      for (Cue c : {Cue::sessionStart, Cue::sessionComplete, Cue::sessionEnd, Cue::pause, Cue::resume}) player.play(c);
      QCOMPARE(player.effectCount(), 0);
    }
    auto player = std::make_unique<QtSoundPlayer>(empty.path());
    QtSoundPlayer* live = player.get();
    InMemoryUserDefaults defaults;
    SoundManager manager(defaults, std::move(player));
    manager.emitCue(Cue::sessionComplete);
    QCOMPARE(live->effectCount(), 0);
    QCOMPARE(live->sourceFor(Cue::sessionComplete), QUrl());

    const QString file = SoundManager::soundFileName(Cue::sessionComplete);
    QVERIFY(QFile::copy(QtSoundPlayer::kDefaultSoundFolder + QLatin1Char('/') + file, empty.filePath(file)));
    manager.emitCue(Cue::sessionComplete);
    QCOMPARE(live->effectCount(), 1);
    QCOMPARE(live->sourceFor(Cue::sessionComplete), QUrl::fromLocalFile(empty.filePath(file)));
    settle(*live);
  }
};

QTEST_MAIN(SoundManagerTest)
#include "tst_soundmanager.moc"
