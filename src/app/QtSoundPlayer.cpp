#include "app/QtSoundPlayer.h"

#include <QFileInfo>
#include <QHash>
#include <QSoundEffect>
#include <QUrl>

struct QtSoundPlayer::Effects {
  QHash<int, QSoundEffect*> byCue;
  ~Effects() { qDeleteAll(byCue); }
};

QtSoundPlayer::QtSoundPlayer(QString soundFolder)
    : soundFolder_(std::move(soundFolder)), effects_(std::make_unique<Effects>()) {}

QtSoundPlayer::~QtSoundPlayer() = default;

void QtSoundPlayer::play(SoundManager::Cue cue) {
  const int key = int(cue);
  QSoundEffect* effect = effects_->byCue.value(key);
  if (!effect) {
    const QString path = soundFolder_ + QLatin1Char('/') + SoundManager::soundFileName(cue);
    if (!QFileInfo::exists(path)) return;  // the sounds ship with the program; none here means silence
    effect = new QSoundEffect;
    effect->setSource(path.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + path)
                                                        : QUrl::fromLocalFile(path));
    effects_->byCue.insert(key, effect);
  }
  effect->stop();
  effect->play();
}
