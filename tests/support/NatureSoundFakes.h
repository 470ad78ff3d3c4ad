#pragma once
// Fakes for the background sound's audio services.
#include "sounds/NatureSoundAudio.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

// Answers every decode with `pcm` (or `error`) through `post`, unless held:
// then answers wait in `held` until release().
class FakeNatureSoundDecoder : public NatureSoundDecoder {
 public:
  explicit FakeNatureSoundDecoder(std::function<void(std::function<void()>)> post) : post_(std::move(post)) {}

  std::shared_ptr<void> decode(const QString& path, Done done) override {
    decoded << path;
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> weak = alive;
    auto answer = [this, weak, done, pcm = pcmFor(path), error = error] {
      if (!weak.lock()) return;
      if (!error.isEmpty())
        done(nullptr, error);
      else
        done(pcm, {});
    };
    if (hold)
      held << answer;
    else
      post_(answer);
    return alive;
  }

  void release() {
    const auto pending = std::exchange(held, {});
    for (const auto& answer : pending) answer();
  }

  std::shared_ptr<const PcmAudio> pcmFor(const QString& path) const {
    for (auto it = byFileSuffix.begin(); it != byFileSuffix.end(); ++it)
      if (path.endsWith(it.key())) return it.value();
    return pcm;
  }

  std::shared_ptr<const PcmAudio> pcm;
  QHash<QString, std::shared_ptr<const PcmAudio>> byFileSuffix;
  QString error;
  bool hold = false;
  QList<std::function<void()>> held;
  QStringList decoded;

 private:
  std::function<void(std::function<void()>)> post_;
};

class FakeNatureSoundOutput : public NatureSoundOutput {
 public:
  bool isRunning() const override { return running; }
  QString start(NatureSoundMixer&, int rate, int channelCount) override {
    ++starts;
    if (!failWith.isEmpty()) return failWith;
    running = true;
    sampleRate = rate;
    channels = channelCount;
    return {};
  }
  void stop() override {
    if (running) ++stops;
    running = false;
  }

  bool running = false;
  QString failWith;
  int starts = 0;
  int stops = 0;
  int sampleRate = 0;
  int channels = 0;
};

// A sound of `seconds` at `rate` whose every sample is `value`, or, when
// value is 0, whose frame n holds (n % 1000) * 16 so passes can be told apart.
inline std::shared_ptr<PcmAudio> makePcm(double seconds, int rate = 1000, int channels = 1, qint16 value = 0) {
  auto pcm = std::make_shared<PcmAudio>();
  pcm->sampleRate = rate;
  pcm->channels = channels;
  const qint64 frames = qint64(seconds * rate);
  pcm->samples.resize(size_t(frames * channels));
  for (qint64 f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) pcm->samples[size_t(f * channels + c)] = value ? value : qint16((f % 1000) * 16);
  return pcm;
}
