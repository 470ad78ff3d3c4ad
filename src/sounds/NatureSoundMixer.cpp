/*
 * Sums voices, each a read position in shared decoded samples, into interleaved float output.
 * start() hands out the id by which the other calls find a voice. render() moves the positions on,
 * and a voice that reaches its end stays listed, silent, until stop() or stopAll() removes it.
 */
#include "sounds/NatureSoundMixer.h"

#include <algorithm>
#include <cstring>

NatureSoundMixer::Voice NatureSoundMixer::start(std::shared_ptr<const PcmAudio> pcm, qint64 startFrame, float gain) {
  const Voice id = nextId_++;
  const qint64 frames = pcm ? pcm->frames() : 0;
  // Clamped so render() cannot index outside the samples; a null pcm gets position 0.
  voices_.push_back({id, std::move(pcm), std::clamp<qint64>(startFrame, 0, frames), gain});
  return id;
}

NatureSoundMixer::VoiceState* NatureSoundMixer::find(Voice voice) {
  for (VoiceState& v : voices_)
    if (v.id == voice) return &v;
  return nullptr;
}

const NatureSoundMixer::VoiceState* NatureSoundMixer::find(Voice voice) const {
  for (const VoiceState& v : voices_)
    if (v.id == voice) return &v;
  return nullptr;
}

void NatureSoundMixer::setGain(Voice voice, float gain) {
  if (VoiceState* v = find(voice)) v->gain = gain;
}

float NatureSoundMixer::gain(Voice voice) const {
  const VoiceState* v = find(voice);
  return v ? v->gain : -1.0f;
}

qint64 NatureSoundMixer::position(Voice voice) const {
  const VoiceState* v = find(voice);
  return v ? v->position : -1;
}

void NatureSoundMixer::stop(Voice voice) {
  voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [&](const VoiceState& v) { return v.id == voice; }),
                voices_.end());
}

void NatureSoundMixer::stopAll() { voices_.clear(); }

void NatureSoundMixer::render(float* out, qint64 frames) {
  if (frames <= 0) return;
  const int outChannels = channels_;
  std::memset(out, 0, sizeof(float) * size_t(frames) * size_t(outChannels));
  constexpr float kScale = 1.0f / 32768.0f;
  for (VoiceState& v : voices_) {
    if (!v.pcm || v.pcm->channels <= 0) continue;
    const PcmAudio& pcm = *v.pcm;
    // Near its end a voice adds only what is left: with 100 frames left and 512 asked, the other
    // 412 get nothing from it.
    const qint64 available = std::min(frames, pcm.frames() - v.position);
    if (available <= 0) continue;
    const float g = v.gain * kScale;
    const qint16* src = pcm.samples.data() + v.position * pcm.channels;
    float* dst = out;
    if (pcm.channels == outChannels) {
      const qint64 n = available * outChannels;
      for (qint64 i = 0; i < n; ++i) dst[i] += g * float(src[i]);
    } else {
      // Stereo into four channels reads source channels 0, 1, 1, 1; surplus source channels are
      // dropped.
      for (qint64 f = 0; f < available; ++f, src += pcm.channels, dst += outChannels)
        for (int c = 0; c < outChannels; ++c) dst[c] += g * float(src[pcm.channels == 1 ? 0 : std::min(c, pcm.channels - 1)]);
    }
    v.position += available;
  }
  const qint64 n = frames * outChannels;
  const float vol = volume_;
  // Clipping follows the sum and the volume, so two samples of 0.8 at volume 0.5 give 0.8,
  // unclipped.
  for (qint64 i = 0; i < n; ++i) out[i] = std::clamp(out[i] * vol, -1.0f, 1.0f);
  // Counts silent frames too, so the clock runs without voices.
  rendered_ += frames;
}
