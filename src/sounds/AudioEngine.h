#pragma once
// What the program asks of the audio stack. Qt Multimedia and the sound
// server's libraries live in a loadable library of their own (engine/),
// loaded at the first sound, so a launch that plays nothing never maps them;
// this header names no Qt Multimedia type.
#include "sounds/NatureSoundAudio.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

// One short sound, read once from its file and played over itself.
class KelvoAudioEffect {
 public:
  enum class Status { Loading, Ready, Error };
  virtual ~KelvoAudioEffect() = default;
  virtual Status status() const = 0;
  virtual QUrl source() const = 0;
  virtual void setVolume(float volume) = 0;
  // From the start, cutting off a play still sounding.
  virtual void play() = 0;
  virtual void stop() = 0;
};

struct KelvoAudioEngine {
  std::unique_ptr<KelvoAudioEffect> (*makeEffect)(const QUrl& source);
  // As NatureSoundDecoder::decode, at 48 kHz stereo 16-bit within `limits`.
  std::shared_ptr<void> (*decode)(const QString& path, NatureSoundDecodeLimits limits, NatureSoundDecoder::Done done);
  // Starts the default output device pulling interleaved frames in -1..1 from
  // `pull` on the main thread; dropping the handle stops it. Null, with
  // `error` set, where it cannot start.
  using Pull = std::function<void(float* out, qint64 frames)>;
  std::shared_ptr<void> (*startOutput)(Pull pull, int sampleRate, int channels, QString* error);
  // Why an effect could not be made to play the sound file at `path` (a
  // resource path or a local file), or empty when it can. At once, where the
  // effect itself would wait for the rest of a file cut short.
  QString (*effectLoadError)(const QString& path);
};

// The library's one entry point.
#define KELVO_AUDIO_ENGINE_ENTRY "kelvoAudioEngine"
using KelvoAudioEngineEntry = const KelvoAudioEngine* (*)();

namespace KelvoAudio {
// The audio library, loaded at the first call; null where it cannot be had,
// and then nothing plays. Main thread only.
const KelvoAudioEngine* engine();
// Where the library is, for a program that does not sit beside it (tests);
// before the first engine().
void useLibrary(const QString& path);
// The address an effect reads a sound file from: qrc: for a resource path.
QUrl fileUrl(const QString& path);
}  // namespace KelvoAudio
