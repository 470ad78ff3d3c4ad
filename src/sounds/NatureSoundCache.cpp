/*
 * Serves a sound from the cache folder or over the network and reports a path with decoded audio,
 * or an error. cachedURL makes a Download and returns it as the caller's handle. A file already in
 * place goes to validateAudioFile; otherwise start fetches one, with onReadyRead and onFinished
 * filling the staging file before the same check. Endings that report go through finish, while
 * dropping the handle ends the work silently. The network, timer and decoder callbacks hold only
 * weak references, so the caller's handle is what keeps a Download alive between them.
 */
#include "sounds/NatureSoundCache.h"

#include "sounds/NatureSoundAudio.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

QString systemMessage(const std::error_code& ec) { return QString::fromStdString(ec.message()); }

// A validation in flight; the handle keeps the decode alive.
struct Validation {
  std::shared_ptr<void> decode;
};

}  // namespace

struct NatureSoundCache::Download : std::enable_shared_from_this<NatureSoundCache::Download> {
  // Not owned; the cache has to outlive the downloads it hands out.
  NatureSoundCache* cache = nullptr;
  NatureSound sound;
  Done done;
  QString destination;
  QString staging;
  // Turns null by itself if the reply is destroyed elsewhere, and the handlers then return early.
  QPointer<QNetworkReply> reply;
  std::unique_ptr<QFile> file;  // the staging file while it is written
  qint64 received = 0;
  // Set once the headers have passed and the staging file is open, so takeBody can count on file.
  bool responseChecked = false;
  // Set by finish. Later signals and a second ending are ignored from then on.
  bool over = false;
  Timer stall;
  std::shared_ptr<void> validation;

  ~Download() {
    stall.reset();
    dropReply();
    if (file) {
      file->close();
      file.reset();
    }
    // Cancelled or never finished: nothing half-written stays behind.
    if (!over && !staging.isEmpty()) QFile::remove(staging);
  }

  void dropReply() {
    if (!reply) return;
    QNetworkReply* r = reply;
    reply = nullptr;
    // The reply lives on until the event loop deletes it; cut off, it can neither rearm the stall
    // timer nor report again.
    QObject::disconnect(r, nullptr, nullptr, nullptr);
    // Deleting the reply ends its transfer; aborting from inside its own
    // signals makes it report twice.
    r->deleteLater();
  }

  void finish(Result result) {
    if (over) return;
    over = true;
    stall.reset();
    dropReply();
    if (file) {
      file->close();
      file.reset();
    }
    if (result.error) QFile::remove(staging);
    // The caller may drop its handle inside this call. The strong reference taken by the handler
    // that led here keeps the Download alive until it returns.
    auto callback = std::move(done);
    callback(std::move(result));
  }

  void fail(NatureSoundError error) { finish({{}, nullptr, std::move(error)}); }

  void armStallTimer() {
    std::weak_ptr<Download> weak = weak_from_this();
    // Each arrival of data replaces the timer, so the limit is on silence and not on total time: a
    // slow download may take many minutes as long as no gap reaches 30 seconds.
    stall = cache->clock_.after(kStallTimeoutSeconds, [weak] {
      if (auto self = weak.lock()) self->fail(NatureSoundError::downloadTimedOut(self->sound.title));
    });
  }

  // The status, type and announced size; false once the download has failed.
  bool checkResponse() {
    // A reply can finish without any body, and then onFinished is the first to get here.
    if (responseChecked) return true;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer came, so the network's own error is reported when there is
    // one.
    if (!status.isValid()) {
      if (reply->error() != QNetworkReply::NoError) {
        fail(NatureSoundError::system(reply->errorString()));
      } else {
        fail(NatureSoundError::invalidDownloadResponse(sound.title));
      }
      return false;
    }
    const int code = status.toInt();
    if (code < 200 || code > 299) {
      fail(NatureSoundError::downloadFailed(sound.title, code));
      return false;
    }
    const QByteArray type = reply->rawHeader("Content-Type");
    // Only the start is compared, in lower case, so a value with parameters such as "Audio/MP4;
    // codecs=mp4a" passes.
    if (!type.toLower().startsWith("audio/")) {
      fail(NatureSoundError::invalidMIMEType(
          sound.title, type.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromLatin1(type))));
      return false;
    }
    bool known = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    // The announced size is only an early way out. It may be absent, so takeBody counts the bytes
    // as well. The limit is 50 * 1024 * 1024 = 52428800 bytes, and a file of exactly that size
    // passes.
    if (known && announced > kMaximumDownloadSize) {
      fail(NatureSoundError::downloadTooLarge(sound.title));
      return false;
    }
    // Only now is anything written; whatever was staged before goes first.
    QFile::remove(staging);
    file = std::make_unique<QFile>(staging);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      const QString message = file->errorString();
      file.reset();
      fail(NatureSoundError::system(message));
      return false;
    }
    responseChecked = true;
    return true;
  }

  // Moves what has arrived to the staging file; false once the download has failed.
  bool takeBody() {
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty()) return true;
    received += chunk.size();
    if (received > kMaximumDownloadSize) {
      fail(NatureSoundError::downloadTooLarge(sound.title));
      return false;
    }
    if (file->write(chunk) != chunk.size()) {
      fail(NatureSoundError::system(file->errorString()));
      return false;
    }
    return true;
  }

  void onReadyRead() {
    if (over || !reply) return;
    armStallTimer();
    // The check has to come first, because it opens the file takeBody writes to.
    if (checkResponse()) takeBody();
  }

  void onFinished() {
    if (over || !reply) return;
    // Comes before the reply's own error, since Qt reports a 404 as an error too and the status
    // code says more.
    if (!checkResponse()) return;
    // A connection lost midway ends here, with a good status but only part of the file.
    if (reply->error() != QNetworkReply::NoError) {
      fail(NatureSoundError::system(reply->errorString()));
      return;
    }
    // Bytes that came after the last readyRead are still in the reply and would be lost with it.
    if (!takeBody()) return;
    // The transfer is done; decoding may take longer than the stall limit and must not count as
    // silence.
    stall.reset();
    dropReply();
    // Durable before it can be renamed into place.
    const bool flushed = file->flush() && ::fsync(file->handle()) == 0;
    const QString writeError = file->errorString();
    file->close();
    file.reset();
    if (!flushed) {
      fail(NatureSoundError::system(writeError));
      return;
    }
    std::weak_ptr<Download> weak = weak_from_this();
    validation = cache->validateAudioFile(staging, sound, [weak](Result result) {
      auto self = weak.lock();
      if (!self) return;
      if (result.error) {
        self->fail(*result.error);
        return;
      }
      std::error_code ec;
      // Both paths are in the cache folder, so this stays within one file system and takes effect
      // in one step.
      std::filesystem::rename(self->staging.toStdString(), self->destination.toStdString(), ec);
      if (ec) {
        self->fail(NatureSoundError::system(systemMessage(ec)));
        return;
      }
      self->finish({self->destination, std::move(result.pcm), std::nullopt});
    });
  }

  void start() {
    std::error_code ec;
    std::filesystem::create_directories(cache->directory_.toStdString(), ec);
    if (ec) {
      // Posted rather than called, because start can run inside cachedURL, before the caller holds
      // the handle.
      postFailure(NatureSoundError::system(systemMessage(ec)));
      return;
    }
    QFile::remove(staging);
    QFile::remove(destination);
    QNetworkRequest request(NatureSoundCatalog::remoteURL(sound, cache->base_));
    // Never follow a redirect from https to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    reply = cache->network_.get(request);
    std::weak_ptr<Download> weak = weak_from_this();
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [weak] {
      if (auto self = weak.lock()) self->onReadyRead();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [weak] {
      if (auto self = weak.lock()) self->onFinished();
    });
    // Armed before the first byte, so a host that accepts the connection and never answers is
    // given up as well.
    armStallTimer();
  }

  void postFailure(NatureSoundError error) {
    std::weak_ptr<Download> weak = weak_from_this();
    cache->clock_.post([weak, error] {
      if (auto self = weak.lock()) self->fail(error);
    });
  }
};

NatureSoundCache::NatureSoundCache(QString directory, QUrl base, QNetworkAccessManager& network,
                                   NatureSoundDecoder& decoder, Clock& clock)
    : directory_(std::move(directory)), base_(std::move(base)), network_(network), decoder_(decoder), clock_(clock) {}

NatureSoundCache::~NatureSoundCache() = default;

QString NatureSoundCache::defaultDirectory() {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (data.isEmpty()) return {};
  return data + QStringLiteral("/Kelvo/NatureSounds");
}

QString NatureSoundCache::cachedPath(const NatureSound& sound) const {
  return directory_ + QLatin1Char('/') + sound.fileName();
}

QString NatureSoundCache::stagingPath(const NatureSound& sound) const {
  return cachedPath(sound) + QStringLiteral(".download");
}

bool NatureSoundCache::isUsableCachedFile(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() && info.size() >= kMinimumFileSize;
}

std::shared_ptr<void> NatureSoundCache::validateAudioFile(const QString& path, const NatureSound& sound, Done done) {
  auto state = std::make_shared<Validation>();
  const QString fileName = sound.fileName();
  // Size comes first, so a stub of a file is turned away without starting the decoder: 131071
  // bytes fail, 131072 go on to the decode.
  if (!isUsableCachedFile(path)) {
    std::weak_ptr<Validation> weak = state;
    clock_.post([weak, done, fileName] {
      if (weak.lock()) done({{}, nullptr, NatureSoundError::downloadedAssetTooSmall(fileName)});
    });
    return state;
  }
  // The callback does not capture state. Since state holds the decode, that could form a cycle,
  // and dropping the handle would no longer cancel anything.
  state->decode = decoder_.decode(path, [done, path, fileName](std::shared_ptr<const PcmAudio> pcm, QString error) {
    if (!error.isEmpty() || !pcm) {
      done({{}, nullptr, NatureSoundError::unreadableAsset(fileName)});
    } else if (pcm->frames() <= 0 || pcm->sampleRate <= 0) {
      done({{}, nullptr, NatureSoundError::emptyAsset(fileName)});
    } else {
      done({path, std::move(pcm), std::nullopt});
    }
  });
  return state;
}

std::shared_ptr<void> NatureSoundCache::cachedURL(const NatureSound& sound, Done done) {
  auto download = std::make_shared<Download>();
  download->cache = this;
  download->sound = sound;
  download->done = std::move(done);
  download->destination = cachedPath(sound);
  download->staging = stagingPath(sound);
  if (directory_.isEmpty()) {
    download->postFailure(NatureSoundError::system(QStringLiteral("There is no data folder for the sound cache")));
    return download;
  }
  // Left by a run that ended mid-download; never part of the cache.
  QFile::remove(download->staging);
  if (!QFileInfo::exists(download->destination)) {
    download->start();
    return download;
  }
  // A copy is there: use it when it passes the check, else fetch it again.
  std::weak_ptr<Download> weak = download;
  download->validation = validateAudioFile(download->destination, sound, [weak](Result result) {
    auto self = weak.lock();
    if (!self) return;
    self->validation.reset();
    if (!result.error) {
      self->finish(std::move(result));
      return;
    }
    // The same Download goes on to fetch a new copy, so the caller's handle and done serve both
    // the check and the download.
    QFile::remove(self->destination);
    self->start();
  });
  return download;
}
