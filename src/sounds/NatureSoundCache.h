#pragma once
// The download cache of the background sounds: one checked copy of each file
// under the user's data folder. A file enters the cache only whole: it is
// fetched into a staging file beside its place, checked by decoding it, and then
// renamed into place; anything that fails on the way leaves no file behind.
#include "sounds/NatureSound.h"
#include "sounds/NatureSoundMixer.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class NatureSoundDecoder;
class QNetworkAccessManager;

class NatureSoundCache {
 public:
  // A checked file and its decoded sound, or the failure.
  struct Result {
    QString path;
    std::shared_ptr<const PcmAudio> pcm;
    std::optional<NatureSoundError> error;
  };
  using Done = std::function<void(Result)>;

  static constexpr qint64 kMinimumFileSize = 131072;
  static constexpr qint64 kMaximumDownloadSize = 50 * 1024 * 1024;
  // A download that receives nothing for this long is given up.
  static constexpr double kStallTimeoutSeconds = 30.0;

  // directory: the cache folder; base: the asset base address.
  NatureSoundCache(QString directory, QUrl base, QNetworkAccessManager& network, NatureSoundDecoder& decoder,
                   Clock& clock);
  ~NatureSoundCache();

  // $XDG_DATA_HOME/Kelvo/NatureSounds, or empty when there is no data folder.
  static QString defaultDirectory();

  const QString& directory() const { return directory_; }
  const QUrl& baseURL() const { return base_; }
  QString cachedPath(const NatureSound& sound) const;
  QString stagingPath(const NatureSound& sound) const;

  // At least kMinimumFileSize bytes (a missing or unreadable file is not).
  static bool isUsableCachedFile(const QString& path);

  // Gives the checked cached copy, downloading it when there is none or the one
  // there fails the check. done runs later on the main thread. Destroying the
  // returned handle cancels: the download stops, the staging file is removed and
  // done is never called.
  [[nodiscard]] std::shared_ptr<void> cachedURL(const NatureSound& sound, Done done);

  // Checks a file: big enough, decodable, and not empty.
  [[nodiscard]] std::shared_ptr<void> validateAudioFile(const QString& path, const NatureSound& sound, Done done);

 private:
  struct Download;
  QString directory_;
  QUrl base_;
  QNetworkAccessManager& network_;
  NatureSoundDecoder& decoder_;
  Clock& clock_;
};
