#pragma once
// The background sounds: the fixed catalogue, where each file is hosted, and
// the failures of fetching and checking a file.
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <optional>

struct NatureSound {
  QString id;
  QString title;
  QString fileBaseName;
  QString fileExtension;
  QString remotePath;

  QString fileName() const { return fileBaseName + QLatin1Char('.') + fileExtension; }
  bool operator==(const NatureSound&) const = default;
};

namespace NatureSoundCatalog {

inline const QString kDefaultSoundID = QStringLiteral("night-forest-river-1");

// Every sound, in display order; the first is the built-in default.
const QList<NatureSound>& all();
// The catalogue record with this id, or nullptr.
const NatureSound* find(const QString& id);
// The ids of all(), in order.
QStringList ids();

// The asset base address: the information value when it is a usable https
// address (trimmed; an unexpanded "$(" placeholder or anything else falls back),
// else the built-in default.
QUrl baseURL();
QUrl baseURL(const QVariant& infoValue);
QUrl builtInBaseURL();

// The base address followed by the sound's remote path, part by part.
QUrl remoteURL(const NatureSound& sound);
QUrl remoteURL(const NatureSound& sound, const QUrl& base);

}  // namespace NatureSoundCatalog

// A failure of the cache or the download. message() is the line written to the
// diagnostic output; the user sees a sentence of the manager instead.
class NatureSoundError {
 public:
  enum class Kind {
    cachedAssetMissing,
    downloadFailed,
    downloadedAssetTooSmall,
    emptyAsset,
    invalidDownloadResponse,
    invalidMIMEType,
    unreadableAsset,
    downloadTooLarge,
    downloadTimedOut,
    system,  // the file system or the network; message as the system gave it
  };

  static NatureSoundError cachedAssetMissing(const QString& fileName);
  static NatureSoundError downloadFailed(const QString& title, int statusCode);
  static NatureSoundError downloadedAssetTooSmall(const QString& fileName);
  static NatureSoundError emptyAsset(const QString& fileName);
  static NatureSoundError invalidDownloadResponse(const QString& title);
  static NatureSoundError invalidMIMEType(const QString& title, const std::optional<QString>& contentType);
  static NatureSoundError unreadableAsset(const QString& fileName);
  static NatureSoundError downloadTooLarge(const QString& title);
  static NatureSoundError downloadTimedOut(const QString& title);
  static NatureSoundError system(const QString& message);

  Kind kind() const { return kind_; }
  const QString& message() const { return message_; }

 private:
  NatureSoundError(Kind kind, QString message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  QString message_;
};
