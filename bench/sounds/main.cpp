// Mixes ten minutes of background sound at 48 kHz stereo and prints the
// real-time factor (mixing time ÷ audio time): once for two voices held in a
// crossfade the whole time, once through the manager's own loop of passes and
// crossfades on a manual clock.
#include "sounds/NatureSoundAudio.h"
#include "sounds/NatureSoundCache.h"
#include "sounds/NatureSoundManager.h"
#include "platform/fake/ManualClock.h"
#include "platform/NotificationCenter.h"
#include "platform/fake/InMemoryUserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr double kSeconds = 600;
// 48000 / 20 = 2400 frames, or 4800 interleaved samples in stereo.
constexpr int kChunk = kRate / 20;  // what a sink asks for every 50 ms

// A linear congruential generator with a fixed seed fills the buffer, so each run mixes the same
// samples. The high 16 bits of the state are kept because the low bits of such a generator repeat
// after short periods.
std::shared_ptr<PcmAudio> noise(double seconds) {
  auto pcm = std::make_shared<PcmAudio>();
  pcm->sampleRate = kRate;
  pcm->channels = kChannels;
  pcm->samples.resize(size_t(seconds * kRate) * kChannels);
  quint32 x = 12345;
  for (auto& s : pcm->samples) {
    x = x * 1664525u + 1013904223u;
    s = qint16(x >> 16);
  }
  return pcm;
}

// Hands out the same PCM for any path. Completion is posted to the clock instead of called inside
// decode(), so the caller has its handle back before done runs; the handle itself controls
// nothing.
class ReadyDecoder : public NatureSoundDecoder {
 public:
  ReadyDecoder(Clock& clock, std::shared_ptr<const PcmAudio> pcm) : clock_(clock), pcm_(std::move(pcm)) {}
  std::shared_ptr<void> decode(const QString&, Done done) override {
    clock_.post([pcm = pcm_, done] { done(pcm, {}); });
    return std::make_shared<int>(0);
  }

 private:
  Clock& clock_;
  std::shared_ptr<const PcmAudio> pcm_;
};

// Opens no device and ignores the mixer it is given: main() renders the chunks itself, so only
// mixing is timed.
class PulledOutput : public NatureSoundOutput {
 public:
  bool isRunning() const override { return running_; }
  QString start(NatureSoundMixer&, int, int) override {
    running_ = true;
    return {};
  }
  void stop() override { running_ = false; }

 private:
  bool running_ = false;
};

// Divides by kSeconds, so the caller must have mixed exactly that much audio: 0.6 s of work gives
// 0.6 / 600 = 0.001, printed as 0.100%.
void report(const char* what, qint64 nanoseconds, double checksum) {
  const double factor = double(nanoseconds) / 1e9 / kSeconds;
  std::printf("%-44s %8.1f ms for %.0f s of audio: real-time factor %.5f (%.3f%%)  [checksum %.3f]\n", what,
              nanoseconds / 1e6, kSeconds, factor, factor * 100, checksum);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const auto pcm = noise(150);
  std::vector<float> out(size_t(kChunk) * kChannels);

  {
    NatureSoundMixer mixer(kChannels);
    auto a = mixer.start(pcm, 0, 1.0f);
    // Starts 75 s into the 150 s buffer, so the voices read different parts of it.
    auto b = mixer.start(pcm, pcm->frames() / 2, 0.0f);
    double checksum = 0;
    QElapsedTimer timer;
    timer.start();
    const qint64 chunks = qint64(kSeconds * kRate) / kChunk;
    for (qint64 i = 0; i < chunks; ++i) {
      // Keep both voices sounding: restart a voice that ran out.
      if (mixer.position(a) >= pcm->frames() - kChunk || mixer.position(b) >= pcm->frames() - kChunk) {
        // Voice b runs out first, after about 75 s. Restarting both restores the half-buffer
        // offset; the 0.7 gains are replaced below before anything is rendered.
        mixer.stopAll();
        a = mixer.start(pcm, 0, 0.7f);
        b = mixer.start(pcm, pcm->frames() / 2, 0.7f);
      }
      // A quarter turn over 360 chunks (18 s). The squares of cosine and sine add up to 1, so at i
      // = 180 both gains are about 0.707.
      const double angle = double(i % 360) / 360 * std::numbers::pi / 2;
      mixer.setGain(a, float(std::cos(angle)));
      mixer.setGain(b, float(std::sin(angle)));
      mixer.render(out.data(), kChunk);
      checksum += out[0];
    }
    report("two voices crossfading, mixer alone", timer.nsecsElapsed(), checksum);
  }

  {
    QTemporaryDir dir;
    InMemoryUserDefaults defaults;
    NotificationCenter center;
    ManualClock clock;
    QNetworkAccessManager network;
    ReadyDecoder decoder(clock, pcm);
    PulledOutput output;
    NatureSoundCache cache(dir.path(), QUrl(QStringLiteral("https://localhost/")), network, decoder, clock);
    QFile file(cache.cachedPath(NatureSoundCatalog::all().first()));
    // The contents don't matter, as ReadyDecoder never opens the path.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(NatureSoundCache::kMinimumFileSize)) return 1;
    file.close();
    // Declared last, so it is destroyed before the objects it is handed.
    NatureSoundManager manager({defaults, center, clock, cache, output, [] {},
                                [](double upTo) { return upTo / 3; }, [](const QString&) {}});
    manager.playSelected();
    // Delivers the completion that ReadyDecoder posted, which must happen before the check below.
    clock.runPending();
    if (!manager.isPlaying()) return 1;
    double checksum = 0;
    int mostVoices = 0;
    QElapsedTimer timer;
    timer.start();
    const qint64 chunks = qint64(kSeconds * kRate) / kChunk;
    for (qint64 i = 0; i < chunks; ++i) {
      // Time moves 0.05 s before each chunk, so the manager's clock work is part of the measured
      // time.
      clock.advance(double(kChunk) / kRate);
      manager.mixer().render(out.data(), kChunk);
      mostVoices = std::max(mostVoices, manager.mixer().voiceCount());
      checksum += out[0];
    }
    report("the manager's loop of passes and crossfades", timer.nsecsElapsed(), checksum);
    std::printf("at most %d voices at once\n", mostVoices);
  }
  return 0;
}
