#pragma once
// The background sound: the catalogue choice the user keeps (which sounds the
// menu shows, the selection, the volume), the download cache, and playback as
// an endless loop of passes that start at random points and crossfade.
//
// Main thread only. Late results of superseded loads, passes and fades are
// dropped by comparing generation tokens.
#include "sounds/NatureSound.h"
#include "sounds/NatureSoundMixer.h"
#include "platform/Clock.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class NatureSoundCache;
class NatureSoundOutput;
class NotificationCenter;
class UserDefaults;

class NatureSoundManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString selectedSoundID READ selectedSoundID NOTIFY selectedSoundIDChanged)
  Q_PROPERTY(QStringList enabledSoundIDs READ enabledSoundIDList NOTIFY enabledSoundIDsChanged)
  Q_PROPERTY(float volume READ volume WRITE setVolume NOTIFY volumeChanged)
  Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
  Q_PROPERTY(QString loadingSoundID READ loadingSoundIDText NOTIFY loadingSoundIDChanged)
  Q_PROPERTY(QString loadFailureMessage READ loadFailureMessage NOTIFY loadFailureChanged)

 public:
  static inline const QString kVolumeKey = QStringLiteral("natureSoundVolume");
  static inline const QString kEnabledIDsKey = QStringLiteral("natureSoundEnabledIDs");
  static inline const QString kSelectedIDKey = QStringLiteral("natureSoundSelectedID");
  static inline const QString kCatalogVersionKey = QStringLiteral("natureSoundCatalogVersion");
  static inline const QString kCatalogSoundIDsKey = QStringLiteral("natureSoundCatalogSoundIDs");
  static constexpr int kCatalogVersion = 5;
  static constexpr float kDefaultVolume = 0.55f;

  struct LoadFailure {
    QString soundID;
    QString soundTitle;
    QString message;
    bool operator==(const LoadFailure&) const = default;
  };

  struct Services {
    UserDefaults& defaults;
    NotificationCenter& notifications;
    Clock& clock;
    NatureSoundCache& cache;
    NatureSoundOutput& output;
    std::function<void()> beep;
    // A uniformly random real in the closed range 0 to upTo.
    std::function<double(double upTo)> random;
    // Where the two failure lines go; standard output when empty.
    std::function<void(const QString&)> diagnostic = {};
  };

  explicit NatureSoundManager(Services services, QObject* parent = nullptr);
  ~NatureSoundManager() override;
  static NatureSoundManager& shared();

  QString selectedSoundID() const { return selectedSoundID_; }
  const QSet<QString>& enabledSoundIDs() const { return enabledSoundIDs_; }
  QStringList enabledSoundIDList() const;
  float volume() const { return volume_; }
  bool isPlaying() const { return isPlaying_; }
  const std::optional<QString>& loadingSoundID() const { return loadingSoundID_; }
  QString loadingSoundIDText() const { return loadingSoundID_.value_or(QString()); }
  const std::optional<LoadFailure>& loadFailure() const { return loadFailure_; }
  QString loadFailureMessage() const { return loadFailure_ ? loadFailure_->message : QString(); }

  QList<NatureSound> visibleSounds() const;
  NatureSound selectedSound() const;

  void setVolume(float volume);
  void togglePlayback();
  void toggleSound(const QString& id);
  void selectSound(const QString& id);
  void setSound(const QString& id, bool isEnabled);
  void retryFailedSound();
  void playSelected();
  void stop();

  // The mixer the output pulls from (tests and the benchmark read it).
  NatureSoundMixer& mixer() { return mixer_; }
  // The passes that sound: the current one, then those fading out.
  std::optional<NatureSoundMixer::Voice> activeVoice() const;
  std::vector<NatureSoundMixer::Voice> fadingVoices() const;

  // Where a pass starts: frame 0 for files of 70 s or less, else a random point
  // leaving at least 65 % of the file (or 75 s when that is shorter) after it.
  static qint64 randomizedStartFrame(qint64 length, int sampleRate, const std::function<double(double)>& random);
  // The crossfade length of a pass: 12 % of it, kept within 12 to 24 s.
  static double fadeLength(double passDuration);

 signals:
  void selectedSoundIDChanged();
  void enabledSoundIDsChanged();
  void volumeChanged();
  void isPlayingChanged();
  void loadingSoundIDChanged();
  void loadFailureChanged();

 private:
  struct PlaybackHandle {
    NatureSoundMixer::Voice voice = 0;
    std::shared_ptr<const PcmAudio> pcm;
    double duration = 0;
  };

  void publishSelected(const QString& id);
  void publishEnabled(QSet<QString> ids);
  void publishPlaying(bool playing);
  void publishLoading(std::optional<QString> id);
  void publishFailure(std::optional<LoadFailure> failure);
  void storeEnabled();
  void postChange();
  void diagnostic(const QString& line);

  void prepareAndPlay(const NatureSound& sound, QUuid generation);
  void loadFinished(const NatureSound& sound, QUuid generation, QString path, std::shared_ptr<const PcmAudio> pcm,
                    std::optional<NatureSoundError> error);
  std::optional<NatureSoundError> play(const NatureSound& sound, const QString& path,
                                       std::shared_ptr<const PcmAudio> pcm);
  std::optional<NatureSoundError> startHandle(const NatureSound& sound, const QString& path,
                                              std::shared_ptr<const PcmAudio> pcm, float gain,
                                              PlaybackHandle& handle);
  void scheduleCrossfade(const NatureSound& sound, const PlaybackHandle& handle, QUuid generation);
  void beginCrossfade(const NatureSound& sound, QUuid generation);
  void fade(const PlaybackHandle& from, const PlaybackHandle& to, double duration, QUuid generation);
  void finishFade(const PlaybackHandle& from, const PlaybackHandle& to, QUuid generation);
  void stopPlayback();

  Services s_;
  NatureSoundMixer mixer_;

  QString selectedSoundID_;
  QSet<QString> enabledSoundIDs_;
  float volume_ = kDefaultVolume;
  bool isPlaying_ = false;
  std::optional<QString> loadingSoundID_;
  std::optional<LoadFailure> loadFailure_;

  std::optional<PlaybackHandle> activeHandle_;
  std::vector<PlaybackHandle> fadingHandles_;
  std::shared_ptr<void> playbackTask_;
  Timer crossfadeTask_;
  Timer fadeTask_;
  QUuid loadGeneration_ = QUuid::createUuid();
  QUuid playbackGeneration_ = QUuid::createUuid();
};
