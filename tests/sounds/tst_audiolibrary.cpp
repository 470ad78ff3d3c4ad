// Without the audio library (an installation that lacks it) the program plays
// nothing and every sound service says so, once, instead of failing.
#include "sounds/AudioEngine.h"
#include "sounds/NatureSoundAudio.h"
#include "sounds/QtSoundPlayer.h"

#include <QTemporaryDir>
#include <QTest>

class AudioLibraryTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(missing_.isValid());
    KelvoAudio::useLibrary(missing_.filePath(QStringLiteral("kelvo-audio.so")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Kelvo: no sounds: the audio library: ")));
    QVERIFY(!KelvoAudio::engine());
    QVERIFY(!KelvoAudio::engine());  // looked for once: the warning above is the only one
  }

  void cuesAreSilent() {
    QtSoundPlayer player;
    player.play(SoundManager::Cue::sessionStart);
    QCOMPARE(player.effectCount(), 0);
    QVERIFY(player.sourceFor(SoundManager::Cue::sessionStart).isEmpty());
    QVERIFY(!player.isLoading());
  }

  void decodeFailsLater_data() {
    QTest::addColumn<bool>("keepHandle");
    QTest::newRow("handle kept: the error arrives") << true;
    QTest::newRow("handle dropped: nothing arrives") << false;
  }
  void decodeFailsLater() {
    QFETCH(bool, keepHandle);
    QtNatureSoundDecoder decoder;
    int answers = 0;
    QString error;
    std::shared_ptr<const PcmAudio> pcm;
    auto handle = decoder.decode(QStringLiteral("/nowhere.m4a"), [&](std::shared_ptr<const PcmAudio> p, QString e) {
      ++answers;
      pcm = std::move(p);
      error = std::move(e);
    });
    QVERIFY(handle);
    QCOMPARE(answers, 0);  // never from inside decode
    if (!keepHandle) handle.reset();
    QCoreApplication::processEvents();
    QCOMPARE(answers, keepHandle ? 1 : 0);
    if (keepHandle) {
      QVERIFY(!pcm);
      QCOMPARE(error, QStringLiteral("No audio decoder is available"));
    }
  }

  void outputSaysWhy() {
    QtNatureSoundOutput output;
    NatureSoundMixer mixer(2);
    QCOMPARE(output.start(mixer, 48000, 1), QStringLiteral("No audio output device is available"));
    QVERIFY(!output.isRunning());
    QCOMPARE(mixer.channels(), 2);
  }

 private:
  QTemporaryDir missing_;
};

QTEST_GUILESS_MAIN(AudioLibraryTest)
#include "tst_audiolibrary.moc"
