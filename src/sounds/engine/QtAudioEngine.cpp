// The audio stack behind AudioEngine.h: Qt Multimedia (GStreamer for decoding,
// the sound server for output). Built as a library of its own that the program
// loads at its first sound.
#include "sounds/AudioEngine.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QThread>
#include <QUrl>
#include <QWaveDecoder>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One decode in flight, on its own thread. The handle given to the caller owns
// it: dropping the handle stops the decode and ends the thread.
struct DecodeJob {
  QThread* thread = new QThread;
  QObject* worker = nullptr;  // lives on `thread`; the decoder is its child
  // Read and written on the main thread only: an answer still queued is dropped.
  std::shared_ptr<bool> dropped = std::make_shared<bool>(false);

  ~DecodeJob() {
    *dropped = true;
    thread->quit();  // the worker, and the decoder with it, go as the thread ends
    // Stopping a decoder is quick; a stuck one is left to end on its own.
    if (thread->wait(5000)) delete thread;
    else QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  }
};

// The worker's side of one decode: reads the decoder's buffers on its thread.
struct DecodeRun {
  QAudioDecoder* decoder = nullptr;
  std::shared_ptr<PcmAudio> pcm = std::make_shared<PcmAudio>();
  NatureSoundDecodeLimits limits;
  bool finished = false;
  std::function<void(std::shared_ptr<const PcmAudio>, QString)> answer;

  void finish(QString error) {
    if (finished) return;
    finished = true;
    decoder->disconnect();
    decoder->stop();
    if (error.isEmpty())
      answer(std::move(pcm), {});
    else
      answer(nullptr, std::move(error));
  }
  bool overLimit() const {
    return qint64(pcm->samples.size()) * qint64(sizeof(qint16)) > limits.bytes ||
           pcm->duration() > limits.seconds;
  }
};

void append(PcmAudio& pcm, const QAudioBuffer& buffer) {
  const QAudioFormat f = buffer.format();
  if (pcm.sampleRate == 0) {
    pcm.sampleRate = f.sampleRate();
    pcm.channels = f.channelCount();
  }
  const qsizetype count = qsizetype(buffer.frameCount()) * f.channelCount();
  if (f.channelCount() != pcm.channels || f.sampleRate() != pcm.sampleRate) return;  // converted by the decoder
  switch (f.sampleFormat()) {
    case QAudioFormat::Int16: {
      const qint16* s = buffer.constData<qint16>();
      pcm.samples.insert(pcm.samples.end(), s, s + count);
      break;
    }
    case QAudioFormat::Float: {
      const float* s = buffer.constData<float>();
      for (qsizetype i = 0; i < count; ++i)
        pcm.samples.push_back(qint16(std::lround(std::clamp(s[i], -1.0f, 1.0f) * 32767.0f)));
      break;
    }
    case QAudioFormat::Int32: {
      const qint32* s = buffer.constData<qint32>();
      for (qsizetype i = 0; i < count; ++i) pcm.samples.push_back(qint16(s[i] >> 16));
      break;
    }
    case QAudioFormat::UInt8: {
      const quint8* s = buffer.constData<quint8>();
      for (qsizetype i = 0; i < count; ++i) pcm.samples.push_back(qint16((int(s[i]) - 128) << 8));
      break;
    }
    default:
      break;
  }
}

// Hands the pulled frames to the sink in its sample format.
class MixerDevice : public QIODevice {
 public:
  MixerDevice(KelvoAudioEngine::Pull pull, QAudioFormat format) : pull_(std::move(pull)), format_(format) {}
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return 1 << 16; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const int channels = format_.channelCount();
    const int bytesPerFrame = format_.bytesPerFrame();
    const qint64 frames = maxSize / bytesPerFrame;
    if (frames <= 0) return 0;
    scratch_.resize(size_t(frames * channels));
    pull_(scratch_.data(), frames);
    if (format_.sampleFormat() == QAudioFormat::Float) {
      std::copy(scratch_.begin(), scratch_.end(), reinterpret_cast<float*>(data));
    } else {
      auto* out = reinterpret_cast<qint16*>(data);
      for (size_t i = 0; i < scratch_.size(); ++i) out[i] = qint16(std::lround(scratch_[i] * 32767.0f));
    }
    return frames * bytesPerFrame;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  KelvoAudioEngine::Pull pull_;
  QAudioFormat format_;
  std::vector<float> scratch_;
};

class Effect : public KelvoAudioEffect {
 public:
  explicit Effect(const QUrl& source) { effect_.setSource(source); }
  Status status() const override {
    switch (effect_.status()) {
      case QSoundEffect::Ready:
        return Status::Ready;
      case QSoundEffect::Error:
        return Status::Error;
      default:
        return Status::Loading;
    }
  }
  QUrl source() const override { return effect_.source(); }
  void setVolume(float volume) override { effect_.setVolume(volume); }
  void play() override {
    effect_.stop();
    effect_.play();
  }
  void stop() override { effect_.stop(); }

 private:
  QSoundEffect effect_;
};

std::unique_ptr<KelvoAudioEffect> makeEffect(const QUrl& source) { return std::make_unique<Effect>(source); }

std::shared_ptr<void> decode(const QString& path, NatureSoundDecodeLimits limits, NatureSoundDecoder::Done done) {
  auto job = std::make_shared<DecodeJob>();
  job->worker = new QObject;
  job->worker->moveToThread(job->thread);
  QObject::connect(job->thread, &QThread::finished, job->worker, &QObject::deleteLater);
  job->thread->setObjectName(QStringLiteral("Kelvo sound decode"));
  job->thread->start();

  // The result crosses back to the main thread, to the caller's `done`.
  auto answer = [dropped = job->dropped, done = std::move(done)](std::shared_ptr<const PcmAudio> pcm, QString error) {
    QMetaObject::invokeMethod(
        qApp, [dropped, done, pcm = std::move(pcm), error = std::move(error)] {
          if (!*dropped) done(pcm, error);
        },
        Qt::QueuedConnection);
  };
  QMetaObject::invokeMethod(job->worker, [worker = job->worker, path, limits, answer = std::move(answer)] {
    auto run = std::make_shared<DecodeRun>();
    run->decoder = new QAudioDecoder(worker);
    run->limits = limits;
    run->answer = answer;
    QAudioDecoder* d = run->decoder;
    QAudioFormat format;
    format.setSampleRate(QtNatureSoundDecoder::kSampleRate);
    format.setChannelCount(QtNatureSoundDecoder::kChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    d->setAudioFormat(format);
    d->setSource(QUrl::fromLocalFile(path));
    const QString tooLong = QStringLiteral("The sound is too long to play");
    QObject::connect(d, &QAudioDecoder::durationChanged, d, [run, tooLong](qint64 ms) {
      if (ms > 0 && double(ms) / 1000.0 > run->limits.seconds) run->finish(tooLong);
    });
    QObject::connect(d, &QAudioDecoder::bufferReady, d, [run, tooLong] {
      while (!run->finished && run->decoder->bufferAvailable()) {
        append(*run->pcm, run->decoder->read());
        if (run->overLimit()) run->finish(tooLong);
      }
    });
    QObject::connect(d, &QAudioDecoder::finished, d, [run, tooLong] {
      while (!run->finished && run->decoder->bufferAvailable()) append(*run->pcm, run->decoder->read());
      run->finish(run->overLimit() ? tooLong : QString());
    });
    QObject::connect(d, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), d, [run](QAudioDecoder::Error) {
      const QString text = run->decoder->errorString();
      run->finish(text.isEmpty() ? QStringLiteral("The file could not be decoded") : text);
    });
    if (!d->isSupported()) run->finish(QStringLiteral("No audio decoder is available"));
    else d->start();
  });
  return job;
}

// A running sink and the device it pulls from; dropping it stops the sink.
struct Output {
  std::unique_ptr<MixerDevice> device;
  std::unique_ptr<QAudioSink> sink;
  ~Output() {
    if (sink) sink->stop();
  }
};

std::shared_ptr<void> startOutput(KelvoAudioEngine::Pull pull, int sampleRate, int channels, QString* error) {
  const auto fail = [error](QString text) -> std::shared_ptr<void> {
    if (error) *error = std::move(text);
    return nullptr;
  };
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return fail(QStringLiteral("No audio output device is available"));
  QAudioFormat format;
  format.setSampleRate(sampleRate);
  format.setChannelCount(channels);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!device.isFormatSupported(format)) format.setSampleFormat(QAudioFormat::Float);
  if (!device.isFormatSupported(format))
    return fail(QStringLiteral("The audio output device does not play %1 Hz with %2 channels").arg(sampleRate).arg(channels));
  auto output = std::make_shared<Output>();
  output->device = std::make_unique<MixerDevice>(std::move(pull), format);
  output->sink = std::make_unique<QAudioSink>(device, format);
  output->device->open(QIODevice::ReadOnly);
  output->sink->start(output->device.get());
  if (output->sink->error() != QAudio::NoError) return fail(QStringLiteral("The audio output device could not be opened"));
  return output;
}

// An effect reads its file with the WAVE decoder as the bytes arrive, and one
// that never makes sense of them stays loading, with no reason given. The same
// decoder over the whole file answers at once; the reasons are ours.
QString effectLoadError(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return file.errorString();
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return file.errorString();
  QBuffer stream(&bytes);
  stream.open(QIODevice::ReadOnly);
  QWaveDecoder decoder(&stream);
  bool known = false;
  bool failed = false;
  QObject::connect(&decoder, &QWaveDecoder::formatKnown, [&known] { known = true; });
  QObject::connect(&decoder, &QWaveDecoder::parsingError, [&failed] { failed = true; });
  decoder.open(QIODevice::ReadOnly);
  // The decoder waits for the stream's word that bytes arrived; here they all have.
  if (!known && !failed) emit stream.readyRead();
  if (known && decoder.audioFormat().isValid()) return {};
  const bool isWave = (bytes.startsWith("RIFF") || bytes.startsWith("RIFX")) && bytes.mid(8, 4) == "WAVE";
  return isWave ? QStringLiteral("The WAVE sound is damaged or in a format that cannot be played.")
                : QStringLiteral("The file is not a WAVE sound.");
}

const KelvoAudioEngine kEngine{makeEffect, decode, startOutput, effectLoadError};

}  // namespace

extern "C" Q_DECL_EXPORT const KelvoAudioEngine* kelvoAudioEngine() { return &kEngine; }
