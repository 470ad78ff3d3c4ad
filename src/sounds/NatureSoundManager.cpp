/*
 * Keeps the enabled sounds, the selected one and the volume, stores them in the user defaults, and
 * plays the selected sound in a loop. Playing starts in playSelected, which asks the cache for the
 * file; loadFinished passes the decoded audio to play, and startHandle gives it to the mixer and
 * starts the output if needed. From then on scheduleCrossfade and beginCrossfade call each other
 * in turn, fading each pass into the next. Two tokens turn away late callbacks: loadGeneration_
 * for loads, playbackGeneration_ for the timers of the playing sound.
 */
#include "sounds/NatureSoundManager.h"

#include "sounds/NatureSoundAudio.h"
#include "sounds/NatureSoundCache.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/UserNotifications.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

float clampedVolume(double value) {
  if (value <= 0) return 0.0f;
  if (value > 1) return 1.0f;
  return float(value);
}

}  // namespace

NatureSoundManager::NatureSoundManager(Services services, QObject* parent)
    : QObject(parent), s_(std::move(services)) {
  UserDefaults& d = s_.defaults;
  const QStringList catalog = NatureSoundCatalog::ids();
  const QSet<QString> catalogIds(catalog.begin(), catalog.end());
  const qint64 storedVersion = d.integer(kCatalogVersionKey).value_or(0);
  const std::optional<QStringList> storedCatalog = d.stringArray(kCatalogSoundIDsKey);

  QSet<QString> enabled;
  // A stored list counts even when it is empty, as the user may have switched everything off. Only
  // a missing one enables the whole catalogue. Ids no longer in the catalogue are dropped.
  if (const auto stored = d.stringArray(kEnabledIDsKey)) {
    for (const QString& id : *stored)
      if (catalogIds.contains(id)) enabled.insert(id);
    // Sounds added since the stored list was written start enabled.
    if (storedVersion <= 4 && storedCatalog) {
      // An id missing from the stored catalogue is new, while one that is in it but not enabled
      // was switched off. Without that catalogue the two could not be told apart.
      for (const QString& id : catalog)
        if (!storedCatalog->contains(id)) enabled.insert(id);
    }
  } else {
    enabled = catalogIds;
  }

  QString selected = NatureSoundCatalog::kDefaultSoundID;
  if (const auto stored = d.string(kSelectedIDKey); stored && catalogIds.contains(*stored)) selected = *stored;
  // The selection should be an enabled sound, so the first enabled one in catalogue order takes
  // over. With nothing enabled it stays as it is.
  if (!enabled.contains(selected)) {
    for (const QString& id : catalog) {
      if (enabled.contains(id)) {
        selected = id;
        break;
      }
    }
  }

  // Only a stored number is a volume; anything else counts as absent.
  double volume = kDefaultVolume;
  const QVariant storedVolume = d.object(kVolumeKey);
  const PropertyList::Kind kind = PropertyList::kindOf(storedVolume);
  // A NaN would fail both comparisons in clampedVolume and come through unchanged, so it is sorted
  // out here. A stored 1.7 is accepted and clamped to 1.
  if ((kind == PropertyList::Kind::Integer || kind == PropertyList::Kind::Real) &&
      std::isfinite(storedVolume.toDouble()))
    volume = storedVolume.toDouble();

  // Set directly, since nothing can be connected to the signals during construction.
  enabledSoundIDs_ = enabled;
  selectedSoundID_ = selected;
  volume_ = clampedVolume(volume);

  storeEnabled();
  // Records the catalogue the enabled list now belongs to, for the comparison above at the next
  // launch.
  d.set(kCatalogSoundIDsKey, QVariant(catalog));
  d.set(kCatalogVersionKey, qint64(kCatalogVersion));
  d.set(kSelectedIDKey, selectedSoundID_);
  d.set(kVolumeKey, double(volume_));
  mixer_.setVolume(volume_);
}

NatureSoundManager::~NatureSoundManager() {
  // The tasks go first, so no load or timer calls into a manager being destroyed. The output stops
  // while the mixer it pulls from still exists.
  playbackTask_.reset();
  crossfadeTask_.reset();
  fadeTask_.reset();
  s_.output.stop();
}

NatureSoundManager& NatureSoundManager::shared() {
  // Lives as long as the process, so nothing here outlives the Qt objects it uses.
  static NatureSoundManager* manager = [] {
    auto* network = new QNetworkAccessManager;
    auto* decoder = new QtNatureSoundDecoder;
    auto* output = new QtNatureSoundOutput;
    auto* cache = new NatureSoundCache(NatureSoundCache::defaultDirectory(), NatureSoundCatalog::baseURL(), *network,
                                       *decoder, Clock::shared());
    auto* m = new NatureSoundManager({UserDefaults::standard(), NotificationCenter::defaultCenter(), Clock::shared(),
                                      *cache, *output, [] { UserNotificationCenter::shared().beep(); },
                                      [](double upTo) { return QRandomGenerator::global()->generateDouble() * upTo; }});
    // The sound ends with the program: close the output while Qt still runs.
    if (QCoreApplication* app = QCoreApplication::instance())
      QObject::connect(app, &QCoreApplication::aboutToQuit, m, [m] { m->stopPlayback(); });
    return m;
  }();
  return *manager;
}

// ---------------------------------------------------------------- state

QStringList NatureSoundManager::enabledSoundIDList() const {
  QStringList out;
  // Walks the catalogue and not the set, because a QSet has no fixed order.
  for (const QString& id : NatureSoundCatalog::ids())
    if (enabledSoundIDs_.contains(id)) out << id;
  return out;
}

QList<NatureSound> NatureSoundManager::visibleSounds() const {
  QList<NatureSound> out;
  for (const NatureSound& s : NatureSoundCatalog::all())
    if (enabledSoundIDs_.contains(s.id)) out << s;
  return out;
}

NatureSound NatureSoundManager::selectedSound() const {
  if (const NatureSound* s = NatureSoundCatalog::find(selectedSoundID_)) return *s;
  const QList<NatureSound> visible = visibleSounds();
  return visible.isEmpty() ? NatureSoundCatalog::all().first() : visible.first();
}

std::optional<NatureSoundMixer::Voice> NatureSoundManager::activeVoice() const {
  if (!activeHandle_) return std::nullopt;
  return activeHandle_->voice;
}

std::vector<NatureSoundMixer::Voice> NatureSoundManager::fadingVoices() const {
  std::vector<NatureSoundMixer::Voice> out;
  for (const PlaybackHandle& h : fadingHandles_) out.push_back(h.voice);
  return out;
}

// Like the other publish functions, signals only a real change, and after storing it, so a
// listener that reads back sees the new value.
void NatureSoundManager::publishSelected(const QString& id) {
  if (selectedSoundID_ == id) return;
  selectedSoundID_ = id;
  emit selectedSoundIDChanged();
}

void NatureSoundManager::publishEnabled(QSet<QString> ids) {
  if (enabledSoundIDs_ == ids) return;
  enabledSoundIDs_ = std::move(ids);
  emit enabledSoundIDsChanged();
}

void NatureSoundManager::publishPlaying(bool playing) {
  if (isPlaying_ == playing) return;
  isPlaying_ = playing;
  emit isPlayingChanged();
}

void NatureSoundManager::publishLoading(std::optional<QString> id) {
  if (loadingSoundID_ == id) return;
  loadingSoundID_ = std::move(id);
  emit loadingSoundIDChanged();
}

void NatureSoundManager::publishFailure(std::optional<LoadFailure> failure) {
  if (loadFailure_ == failure) return;
  loadFailure_ = std::move(failure);
  emit loadFailureChanged();
}

void NatureSoundManager::storeEnabled() { s_.defaults.set(kEnabledIDsKey, QVariant(enabledSoundIDList())); }

void NatureSoundManager::postChange() {
  s_.notifications.post(Notifications::natureSoundsDidChange, QVariant::fromValue(static_cast<QObject*>(this)));
}

void NatureSoundManager::diagnostic(const QString& line) {
  if (s_.diagnostic) {
    s_.diagnostic(line);
    return;
  }
  std::fputs(line.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// ---------------------------------------------------------------- user operations

void NatureSoundManager::setVolume(float value) {
  const float clamped = clampedVolume(value);
  // Measured from the last accepted value: 0.5 to 0.5004 is dropped, but a slow drag adds up and
  // gets through.
  if (std::abs(clamped - volume_) <= 0.0005f) return;
  volume_ = clamped;
  emit volumeChanged();
  mixer_.setVolume(volume_);
  s_.defaults.set(kVolumeKey, double(volume_));
}

void NatureSoundManager::togglePlayback() {
  if (isPlaying_ || loadingSoundID_)
    stop();
  else
    playSelected();
}

void NatureSoundManager::toggleSound(const QString& id) {
  if (!NatureSoundCatalog::find(id)) return;
  // Read before selectSound, which restarts playback by itself when something is playing or
  // loading. Only from silence does playSelected have to be called here.
  const bool active = isPlaying_ || loadingSoundID_.has_value();
  if (id != selectedSoundID_) {
    selectSound(id);
    if (!active) playSelected();
    return;
  }
  if (active) {
    stop();
  } else {
    // The selected sound can be disabled when all sounds are. Selecting it again enables it;
    // without that, playSelected would find nothing visible and stop.
    selectSound(id);
    playSelected();
  }
}

void NatureSoundManager::selectSound(const QString& id) {
  if (!NatureSoundCatalog::find(id)) return;
  // Enabling comes first, so the new selection is already an enabled sound when listeners hear of
  // it.
  if (!enabledSoundIDs_.contains(id)) setSound(id, true);
  publishSelected(id);
  s_.defaults.set(kSelectedIDKey, id);
  if (isPlaying_ || loadingSoundID_)
    playSelected();
  else
    postChange();
}

void NatureSoundManager::setSound(const QString& id, bool isEnabled) {
  if (!NatureSoundCatalog::find(id)) return;
  // Taken before the selection moves on below. With A and B enabled and A playing, disabling A
  // selects B and falls silent instead of starting B.
  const bool touchesSelection = !isEnabled && id == selectedSoundID_;
  QSet<QString> ids = enabledSoundIDs_;
  if (isEnabled)
    ids.insert(id);
  else
    ids.remove(id);
  publishEnabled(std::move(ids));
  storeEnabled();
  const QList<NatureSound> visible = visibleSounds();
  if (!enabledSoundIDs_.contains(selectedSoundID_) && !visible.isEmpty()) {
    publishSelected(visible.first().id);
    s_.defaults.set(kSelectedIDKey, selectedSoundID_);
  }
  if (visible.isEmpty() || touchesSelection)
    stop();
  else
    postChange();
}

void NatureSoundManager::retryFailedSound() {
  if (!loadFailure_) return;
  // Copied, because selectSound can lead to playSelected, which clears loadFailure_.
  const QString id = loadFailure_->soundID;
  if (id != selectedSoundID_) selectSound(id);
  // selectSound has then already begun this load, and a second start would only cancel it.
  if (loadingSoundID_ == id) return;
  playSelected();
}

// ---------------------------------------------------------------- playback

void NatureSoundManager::playSelected() {
  if (visibleSounds().isEmpty()) {
    stop();
    return;
  }
  const NatureSound sound = selectedSound();
  const QUuid generation = QUuid::createUuid();
  // Dropping the handle cancels the earlier load; the new token also turns away any result that
  // still gets through.
  playbackTask_.reset();
  loadGeneration_ = generation;
  publishFailure(std::nullopt);
  publishLoading(sound.id);
  // The previous sound is not stopped here: it goes on until play() cuts it, and stays if the load
  // fails. Code asking whether anything is active must therefore test loadingSoundID_ as well.
  publishPlaying(false);
  postChange();
  prepareAndPlay(sound, generation);
}

void NatureSoundManager::stop() {
  playbackTask_.reset();
  // No load carries this fresh token, so none can start playing after the stop.
  loadGeneration_ = QUuid::createUuid();
  publishLoading(std::nullopt);
  stopPlayback();
  publishPlaying(false);
  postChange();
}

void NatureSoundManager::prepareAndPlay(const NatureSound& sound, QUuid generation) {
  QPointer<NatureSoundManager> self(this);
  // The callback runs only after cachedURL has returned, so playbackTask_ is set by the time
  // loadFinished clears it.
  playbackTask_ = s_.cache.cachedURL(sound, [self, sound, generation](NatureSoundCache::Result result) {
    if (!self) return;
    self->loadFinished(sound, generation, result.path, std::move(result.pcm), std::move(result.error));
  });
}

void NatureSoundManager::loadFinished(const NatureSound& sound, QUuid generation, QString path,
                                      std::shared_ptr<const PcmAudio> pcm, std::optional<NatureSoundError> error) {
  // The outcome of a replaced load changes no state and makes no beep; an error is only logged.
  if (loadGeneration_ != generation) {
    if (error) diagnostic(QStringLiteral("Failed to play nature sound: ") + error->message());
    return;
  }
  if (!error) error = play(sound, path, std::move(pcm));
  publishLoading(std::nullopt);
  if (!error) {
    publishPlaying(true);
    postChange();
  } else {
    // After a failed load the previous sound may still be in the mixer, and playing becomes true
    // again. If play() itself failed, it had already stopped that sound, and this gives false.
    publishPlaying(activeHandle_.has_value());
    publishFailure(LoadFailure{sound.id, sound.title,
                               QStringLiteral("Could not load ") + sound.title +
                                   QStringLiteral(". Check your connection and try again.")});
    postChange();
    if (s_.beep) s_.beep();
    diagnostic(QStringLiteral("Failed to play nature sound: ") + error->message());
  }
  // A listener to the signals or the notification may have begun another load by now, whose handle
  // must not be dropped.
  if (loadGeneration_ == generation) playbackTask_.reset();
}

std::optional<NatureSoundError> NatureSoundManager::play(const NatureSound& sound, const QString& path,
                                                         std::shared_ptr<const PcmAudio> pcm) {
  stopPlayback();  // sounds are switched by a hard cut
  const QUuid generation = QUuid::createUuid();
  // Shared by all passes of this sound. stopPlayback replaces it, which ends the loop.
  playbackGeneration_ = generation;
  PlaybackHandle handle;
  if (auto error = startHandle(sound, path, std::move(pcm), 1.0f, handle)) return error;
  activeHandle_ = handle;
  scheduleCrossfade(sound, handle, generation);
  return std::nullopt;
}

qint64 NatureSoundManager::randomizedStartFrame(qint64 length, int sampleRate,
                                                const std::function<double(double)>& random) {
  if (length <= 0 || sampleRate <= 0) return 0;
  const double d = double(length) / sampleRate;
  if (d <= 70) return 0;
  // Leaves at least 65% of the sound or 75 seconds to play, whichever is less: a 100 s file starts
  // within its first 35 s, a 600 s file within its first 525 s.
  const double window = d - std::min(0.65 * d, 75.0);
  if (window <= 1) return 0;
  const double r = std::clamp(random ? random(window) : 0.0, 0.0, window);
  // Staying below length guarantees at least one frame to play.
  return std::min(length - 1, qint64(double(sampleRate) * r));
}

// 12% of the pass, held between 12 and 24 seconds: a 50 s pass fades for 12 s, a 150 s pass for 18
// s and a 300 s pass for 24 s.
double NatureSoundManager::fadeLength(double passDuration) { return std::clamp(0.12 * passDuration, 12.0, 24.0); }

std::optional<NatureSoundError> NatureSoundManager::startHandle(const NatureSound& sound, const QString& path,
                                                                std::shared_ptr<const PcmAudio> pcm, float gain,
                                                                PlaybackHandle& handle) {
  // The samples come from pcm, yet the cached file must still be there, so a loop ends at its next
  // pass once the file has been deleted.
  if (!NatureSoundCache::isUsableCachedFile(path)) return NatureSoundError::cachedAssetMissing(sound.fileName());
  if (!pcm || pcm->sampleRate <= 0 || pcm->channels <= 0) return NatureSoundError::unreadableAsset(sound.fileName());
  const qint64 length = pcm->frames();
  const qint64 start = randomizedStartFrame(length, pcm->sampleRate, s_.random);
  const qint64 frames = length - start;
  // True only for an empty sound, where both are 0; otherwise start is at most length - 1.
  if (start == length) return NatureSoundError::emptyAsset(sound.fileName());
  // The voice goes in before the output starts to pull, so the first frames already carry it.
  const NatureSoundMixer::Voice voice = mixer_.start(pcm, start, gain);
  mixer_.setVolume(volume_);
  // At a crossfade the output is already running, and its format still fits because both passes
  // share one pcm.
  if (!s_.output.isRunning()) {
    mixer_.setChannels(pcm->channels);
    const QString error = s_.output.start(mixer_, pcm->sampleRate, pcm->channels);
    if (!error.isEmpty()) {
      // No handle was given out for this voice, so nothing could stop it later.
      mixer_.stop(voice);
      return NatureSoundError::system(error);
    }
  }
  // Read now because pcm is moved away in the next statement. The duration counts from the random
  // start: a 600 s file begun at 100 s lasts 500 s.
  const int rate = pcm->sampleRate;
  handle = {voice, std::move(pcm), double(frames) / rate};
  return std::nullopt;
}

void NatureSoundManager::scheduleCrossfade(const NatureSound& sound, const PlaybackHandle& handle, QUuid generation) {
  crossfadeTask_.reset();
  // The next pass starts when the current one has just its fade left: 500 s with a 24 s fade waits
  // 476 s. A 10 s pass has a 12 s fade, and the floor turns -2 into 1 s.
  const double delay = std::max(1.0, handle.duration - fadeLength(handle.duration));
  crossfadeTask_ = s_.clock.after(delay, [this, sound, generation] { beginCrossfade(sound, generation); });
}

void NatureSoundManager::beginCrossfade(const NatureSound& sound, QUuid generation) {
  crossfadeTask_.reset();
  // isPlaying_ is false while another sound loads, so the current pass then gets no successor.
  if (playbackGeneration_ != generation || !isPlaying_ || !activeHandle_) return;
  // A copy, as activeHandle_ is replaced below while the fade still needs the old voice.
  const PlaybackHandle old = *activeHandle_;
  PlaybackHandle next;
  // The same sound again, already decoded, from a new random point and silent.
  if (auto error = startHandle(sound, s_.cache.cachedPath(sound), old.pcm, 0.0f, next)) {
    publishPlaying(false);
    stopPlayback();
    postChange();
    if (s_.beep) s_.beep();
    diagnostic(QStringLiteral("Failed to continue nature sound loop: ") + error->message());
    return;
  }
  activeHandle_ = next;
  fadingHandles_.push_back(old);
  // The old pass sets the length, since scheduleCrossfade timed this call by how much of it would
  // be left.
  fade(old, next, fadeLength(old.duration), generation);
  scheduleCrossfade(sound, next, generation);
}

void NatureSoundManager::fade(const PlaybackHandle& from, const PlaybackHandle& to, double duration,
                              QUuid generation) {
  // Twenty steps a second: an 18 s fade takes 360 steps of 0.05 s.
  const int steps = std::max(24, int(duration * 20));
  const double interval = duration / steps;
  fadeTask_.reset();
  auto step = std::make_shared<int>(0);
  fadeTask_ = s_.clock.every(interval, [this, from, to, generation, steps, step] {
    const int i = ++*step;
    if (playbackGeneration_ == generation) {
      const double t = std::clamp(double(i) / steps, 0.0, 1.0);
      const double a = t * std::numbers::pi / 2;
      // The squares of the two gains add up to 1, which keeps the loudness even: halfway both are
      // about 0.71, where a straight line would give 0.5 each and an audible dip.
      mixer_.setGain(from.voice, float(std::cos(a)));
      mixer_.setGain(to.voice, float(std::sin(a)));
    }
    if (i >= steps) {
      const PlaybackHandle old = from, next = to;
      const QUuid token = generation;
      fadeTask_.reset();  // ends this timer; only the copies above are used after it
      finishFade(old, next, token);
    }
  });
}

void NatureSoundManager::finishFade(const PlaybackHandle& from, const PlaybackHandle& to, QUuid generation) {
  // After a stop or a switch, stopPlayback has already dealt with both voices.
  if (playbackGeneration_ != generation) return;
  mixer_.stop(from.voice);
  std::erase_if(fadingHandles_, [&](const PlaybackHandle& h) { return h.voice == from.voice; });
  if (activeHandle_ && activeHandle_->voice == to.voice) mixer_.setGain(to.voice, 1.0f);
}

// Sends no signal and leaves isPlaying_ alone; callers that need to tell listeners publish it
// themselves. It may run with nothing playing, as it does when play() starts from silence.
void NatureSoundManager::stopPlayback() {
  playbackGeneration_ = QUuid::createUuid();
  crossfadeTask_.reset();
  fadeTask_.reset();
  if (activeHandle_) mixer_.stop(activeHandle_->voice);
  for (const PlaybackHandle& h : fadingHandles_) mixer_.stop(h.voice);
  activeHandle_.reset();
  fadingHandles_.clear();
  // Stopping the output too lets the next startHandle open it in the format of its own sound.
  s_.output.stop();
}
