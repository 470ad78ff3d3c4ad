#include "app/QtSoundPlayer.h"

#include <QFileInfo>
#include <QHash>
#include <QSoundEffect>
#include <QUrl>

struct QtSoundPlayer::Effects {
  QHash<QString, QSoundEffect*> byFile;
  ~Effects() { qDeleteAll(byFile); }
};

QtSoundPlayer::QtSoundPlayer(QString soundFolder)
    : soundFolder_(std::move(soundFolder)), effects_(std::make_unique<Effects>()) {}

QtSoundPlayer::~QtSoundPlayer() = default;

void QtSoundPlayer::play(SoundManager::Cue cue) {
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
