#pragma once
// The two audio services the background sound uses: decoding a file to PCM and
// an output that pulls from the mixer. Live on QAudioDecoder and QAudioSink in
// the audio library (AudioEngine.h), loaded at first use; tests hand in fakes
// (tests/support/NatureSoundFakes.h).
#include "sounds/NatureSoundMixer.h"

#include <QString>
#include <functional>
#include <memory>

class NatureSoundDecoder {
 public:
  // Exactly one of pcm and error is set. An empty but readable file gives pcm
  // with no frames.
  using Done = std::function<void(std::shared_ptr<const PcmAudio> pcm, QString error)>;
  virtual ~NatureSoundDecoder() = default;
  // Decodes the whole file; done runs later on the main thread. Destroying the
  // returned handle drops the work and done is never called.
  [[nodiscard]] virtual std::shared_ptr<void> decode(const QString& path, Done done) = 0;
};

// The process's audio output: while running it pulls frames from the mixer.
class NatureSoundOutput {
 public:
  virtual ~NatureSoundOutput() = default;
  virtual bool isRunning() const = 0;
  // Starts pulling from mixer at this format; an empty text on success, else
  // what went wrong (no output device, for one).
  virtual QString start(NatureSoundMixer& mixer, int sampleRate, int channels) = 0;
  virtual void stop() = 0;
};

// Live: QAudioDecoder (GStreamer), converted to 48 kHz stereo 16-bit, on a
// thread of its own so a long file never holds up the interface. A downloaded
// file could decode to any length: past kMaxSeconds (announced or decoded) or
// kMaxDecodedBytes the decode stops with an error. Without the audio library
// every decode fails.
struct NatureSoundDecodeLimits {
  double seconds = 20 * 60;
  qint64 bytes = 256LL * 1024 * 1024;
};

class QtNatureSoundDecoder : public NatureSoundDecoder {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kChannels = 2;
  using Limits = NatureSoundDecodeLimits;
  static constexpr double kMaxSeconds = Limits{}.seconds;
  static constexpr qint64 kMaxDecodedBytes = Limits{}.bytes;
  QtNatureSoundDecoder() = default;
  explicit QtNatureSoundDecoder(Limits limits) : limits_(limits) {}
  std::shared_ptr<void> decode(const QString& path, Done done) override;

 private:
  Limits limits_;
};

// Live: a QAudioSink on the default output device, pulling on the main thread.
class QtNatureSoundOutput : public NatureSoundOutput {
 public:
  ~QtNatureSoundOutput() override;
  bool isRunning() const override;
  QString start(NatureSoundMixer& mixer, int sampleRate, int channels) override;
  void stop() override;

 private:
  std::shared_ptr<void> running_;  // the audio library's output; dropping it stops the sound
};
