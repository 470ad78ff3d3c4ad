#include "app/sounds/NatureSoundAudio.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One decode in flight; the handle given to the caller owns it.
struct DecodeJob {
  std::unique_ptr<QAudioDecoder> decoder = std::make_unique<QAudioDecoder>();
  std::shared_ptr<PcmAudio> pcm = std::make_shared<PcmAudio>();
  NatureSoundDecoder::Done done;
  bool finished = false;

  ~DecodeJob() {
    // May end inside one of the decoder's own signals: let the loop delete it.
    decoder->disconnect();
    decoder->stop();
    decoder.release()->deleteLater();
  }

  void finish(QString error) {
    if (finished) return;
    finished = true;
    decoder->disconnect();
    auto callback = std::move(done);
    if (error.isEmpty())
      callback(std::move(pcm), {});
    else
      callback(nullptr, std::move(error));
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

// Hands the mixer's frames to the sink in its sample format.
class MixerDevice : public QIODevice {
 public:
  MixerDevice(NatureSoundMixer& mixer, QAudioFormat format) : mixer_(mixer), format_(format) {}
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return 1 << 16; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const int channels = format_.channelCount();
    const int bytesPerFrame = format_.bytesPerFrame();
    const qint64 frames = maxSize / bytesPerFrame;
    if (frames <= 0) return 0;
    scratch_.resize(size_t(frames * channels));
    mixer_.render(scratch_.data(), frames);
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
  NatureSoundMixer& mixer_;
  QAudioFormat format_;
  std::vector<float> scratch_;
};

}  // namespace

std::shared_ptr<void> QtNatureSoundDecoder::decode(const QString& path, Done done) {
  auto job = std::make_shared<DecodeJob>();
  job->done = std::move(done);
  QAudioDecoder* d = job->decoder.get();
  QAudioFormat format;
  format.setSampleRate(kSampleRate);
  format.setChannelCount(kChannels);
  format.setSampleFormat(QAudioFormat::Int16);
  d->setAudioFormat(format);
  d->setSource(QUrl::fromLocalFile(path));
  std::weak_ptr<DecodeJob> weak = job;
  QObject::connect(d, &QAudioDecoder::bufferReady, d, [weak] {
    if (auto j = weak.lock()) {
      while (j->decoder->bufferAvailable()) append(*j->pcm, j->decoder->read());
    }
  });
  QObject::connect(d, &QAudioDecoder::finished, d, [weak] {
    if (auto j = weak.lock()) {
      while (j->decoder->bufferAvailable()) append(*j->pcm, j->decoder->read());
      j->finish({});
    }
  });
  QObject::connect(d, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), d, [weak](QAudioDecoder::Error) {
    if (auto j = weak.lock()) {
      const QString text = j->decoder->errorString();
      j->finish(text.isEmpty() ? QStringLiteral("The file could not be decoded") : text);
    }
  });
  if (!d->isSupported()) {
    // Answer on a later turn, as a real decode would.
    QMetaObject::invokeMethod(
        d, [weak] {
          if (auto j = weak.lock()) j->finish(QStringLiteral("No audio decoder is available"));
        },
        Qt::QueuedConnection);
  } else {
    d->start();
  }
  return job;
}

struct QtNatureSoundOutput::Live {
  std::unique_ptr<QAudioSink> sink;
  std::unique_ptr<MixerDevice> device;
};

QtNatureSoundOutput::QtNatureSoundOutput() : live_(std::make_unique<Live>()) {}
QtNatureSoundOutput::~QtNatureSoundOutput() { stop(); }

bool QtNatureSoundOutput::isRunning() const { return live_->sink != nullptr; }

QString QtNatureSoundOutput::start(NatureSoundMixer& mixer, int sampleRate, int channels) {
  stop();
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return QStringLiteral("No audio output device is available");
  QAudioFormat format;
  format.setSampleRate(sampleRate);
  format.setChannelCount(channels);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!device.isFormatSupported(format)) format.setSampleFormat(QAudioFormat::Float);
  if (!device.isFormatSupported(format))
    return QStringLiteral("The audio output device does not play %1 Hz with %2 channels").arg(sampleRate).arg(channels);
  mixer.setChannels(channels);
  auto sink = std::make_unique<QAudioSink>(device, format);
  auto source = std::make_unique<MixerDevice>(mixer, format);
  source->open(QIODevice::ReadOnly);
  sink->start(source.get());
  if (sink->error() != QAudio::NoError) {
    sink->stop();
    return QStringLiteral("The audio output device could not be opened");
  }
  live_->sink = std::move(sink);
  live_->device = std::move(source);
  return {};
}

void QtNatureSoundOutput::stop() {
  if (live_->sink) live_->sink->stop();
  live_->sink.reset();
  live_->device.reset();
}
