#pragma once
// Decoded sound and the background-sound mixer.
//
// The mixer is pure: its output depends only on the voices it was given, their
// gains, the volume and how many frames it has rendered so far (its clock). The
// live audio sink pulls from it; tests and the benchmark read its samples.
#include <QtGlobal>
#include <memory>
#include <vector>

// A whole file decoded to interleaved 16-bit samples.
struct PcmAudio {
  int sampleRate = 0;
  int channels = 0;
  std::vector<qint16> samples;

  qint64 frames() const { return channels > 0 ? qint64(samples.size()) / channels : 0; }
  double duration() const { return sampleRate > 0 ? double(frames()) / sampleRate : 0.0; }
};

class NatureSoundMixer {
 public:
  using Voice = int;

  // Output frames have this many channels; a mono voice feeds every channel.
  explicit NatureSoundMixer(int channels = 2) : channels_(channels) {}

  int channels() const { return channels_; }
  void setChannels(int channels) { channels_ = channels; }

  // Adds a voice that plays pcm once from startFrame to its end, then is silent.
  Voice start(std::shared_ptr<const PcmAudio> pcm, qint64 startFrame, float gain);
  void setGain(Voice voice, float gain);
  // The voice's gain; -1 for a voice that is not there.
  float gain(Voice voice) const;
  // The voice's next frame in its file; -1 for a voice that is not there.
  qint64 position(Voice voice) const;
  void stop(Voice voice);
  void stopAll();
  int voiceCount() const { return int(voices_.size()); }

  // The output volume, applied after the voices are summed.
  void setVolume(float volume) { volume_ = volume; }
  float volume() const { return volume_; }

  // Writes frames × channels() interleaved samples in -1..1 (clipped).
  void render(float* out, qint64 frames);
  qint64 renderedFrames() const { return rendered_; }

 private:
  struct VoiceState {
    Voice id;
    std::shared_ptr<const PcmAudio> pcm;
    qint64 position;
    float gain;
  };
  VoiceState* find(Voice voice);
  const VoiceState* find(Voice voice) const;

  int channels_;
  float volume_ = 1.0f;
  qint64 rendered_ = 0;
  Voice nextId_ = 1;
  std::vector<VoiceState> voices_;
};
