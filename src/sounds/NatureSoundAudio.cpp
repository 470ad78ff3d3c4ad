/*
 * Passes decoding and output on to the loaded audio library and gives an ordinary failure when
 * there is none, so callers need no separate case for a missing library.
 */
#include "sounds/NatureSoundAudio.h"

#include "sounds/AudioEngine.h"

#include <QCoreApplication>
#include <QMetaObject>

std::shared_ptr<void> QtNatureSoundDecoder::decode(const QString& path, Done done) {
  if (const KelvoAudioEngine* engine = KelvoAudio::engine()) return engine->decode(path, limits_, std::move(done));
  // Later, as a decode answers, and only while the handle is held.
  auto handle = std::make_shared<bool>(true);
  QMetaObject::invokeMethod(
      qApp, [held = std::weak_ptr<bool>(handle), done = std::move(done)] {
        if (held.lock()) done(nullptr, QStringLiteral("No audio decoder is available"));
      },
      Qt::QueuedConnection);
  return handle;
}

QtNatureSoundOutput::~QtNatureSoundOutput() { stop(); }

bool QtNatureSoundOutput::isRunning() const { return running_ != nullptr; }

QString QtNatureSoundOutput::start(NatureSoundMixer& mixer, int sampleRate, int channels) {
  // The old output goes first, so it cannot pull from the mixer after the channel count has
  // changed under it.
  stop();
  const KelvoAudioEngine* engine = KelvoAudio::engine();
  if (!engine) return QStringLiteral("No audio output device is available");
  const int before = mixer.channels();
  mixer.setChannels(channels);
  QString error;
  // The callback holds the mixer by reference, so the mixer must outlive the running output.
  running_ = engine->startOutput([&mixer](float* out, qint64 frames) { mixer.render(out, frames); }, sampleRate,
                                 channels, &error);
  if (!running_) mixer.setChannels(before);
  return running_ ? QString() : error;
}

void QtNatureSoundOutput::stop() { running_.reset(); }
