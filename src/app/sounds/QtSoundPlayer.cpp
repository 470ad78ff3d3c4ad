#include "app/sounds/QtSoundPlayer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QSoundEffect>
#include <QUrl>

struct QtSoundPlayer::Effects {
  QHash<QString, QSoundEffect*> byFile;
  bool quitting = false;
  void clear() {
    qDeleteAll(byFile);
    byFile.clear();
  }
  ~Effects() { clear(); }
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
  QSoundEffect* effect = effects_->byFile.value(key);
  if (effect && effect->status() == QSoundEffect::Error) {
    // It could not be loaded: forget it, so the next cue tries again.
    effects_->byFile.remove(key);
    delete effect;
    return;
  }
  if (!effect) {
    const QString path = soundFolder_ + QLatin1Char('/') + key;
    if (!QFileInfo::exists(path)) return;  // the sounds ship with the program; none here means silence
    effect = new QSoundEffect;
    effect->setSource(path.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + path)
                                                        : QUrl::fromLocalFile(path));
    effects_->byFile.insert(key, effect);
  }
  effect->stop();
  effect->play();
}

int QtSoundPlayer::effectCount() const { return int(effects_->byFile.size()); }

QUrl QtSoundPlayer::sourceFor(SoundManager::Cue cue) const {
  const QSoundEffect* effect = effects_->byFile.value(SoundManager::soundFileName(cue));
  return effect ? effect->source() : QUrl();
}

bool QtSoundPlayer::isLoading() const {
  for (const QSoundEffect* effect : std::as_const(effects_->byFile))
    if (effect->status() == QSoundEffect::Loading || effect->status() == QSoundEffect::Null) return true;
  return false;
}
