#include "sounds/QtSoundPlayer.h"

#include "sounds/AudioEngine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <unordered_map>

struct QtSoundPlayer::Effects {
  std::unordered_map<QString, std::unique_ptr<KelvoAudioEffect>> byFile;
  bool quitting = false;
  void clear() { byFile.clear(); }
};

QtSoundPlayer::QtSoundPlayer(QString soundFolder)
    : soundFolder_(std::move(soundFolder)), effects_(std::make_unique<Effects>()) {
  // The shared player outlives the application object; its effects must not,
  // since the audio backend is torn down with the application.
  if (auto* app = QCoreApplication::instance()) {
    Effects* effects = effects_.get();
    quitConnection_ = QObject::connect(app, &QCoreApplication::aboutToQuit, app, [effects] {
      effects->quitting = true;
      effects->clear();
    });
  }
}

QtSoundPlayer::~QtSoundPlayer() { QObject::disconnect(quitConnection_); }

void QtSoundPlayer::play(SoundManager::Cue cue) {
  if (effects_->quitting || QCoreApplication::closingDown()) return;
  const QString key = SoundManager::soundFileName(cue);
  auto found = effects_->byFile.find(key);
  if (found != effects_->byFile.end() && found->second->status() == KelvoAudioEffect::Status::Error) {
    // It could not be loaded: forget it, so the next cue tries again.
    effects_->byFile.erase(found);
    return;
  }
  if (found == effects_->byFile.end()) {
    const QString path = soundFolder_ + QLatin1Char('/') + key;
    if (!QFileInfo::exists(path)) return;  // the sounds ship with the program; none here means silence
    const KelvoAudioEngine* engine = KelvoAudio::engine();
    if (!engine) return;
    found = effects_->byFile
                .emplace(key, engine->makeEffect(KelvoAudio::fileUrl(path)))
                .first;
  }
  KelvoAudioEffect* effect = found->second.get();
  effect->play();
}

int QtSoundPlayer::effectCount() const { return int(effects_->byFile.size()); }

QUrl QtSoundPlayer::sourceFor(SoundManager::Cue cue) const {
  const auto found = effects_->byFile.find(SoundManager::soundFileName(cue));
  return found != effects_->byFile.end() ? found->second->source() : QUrl();
}

bool QtSoundPlayer::isLoading() const {
  return std::any_of(effects_->byFile.begin(), effects_->byFile.end(),
                     [](const auto& entry) { return entry.second->status() == KelvoAudioEffect::Status::Loading; });
}
