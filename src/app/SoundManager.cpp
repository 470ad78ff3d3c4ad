#include "app/SoundManager.h"

#include "platform/UserDefaults.h"

#include <QFileInfo>
#include <QHash>
#include <QSoundEffect>
#include <QUrl>

SoundManager::SoundManager(UserDefaults& defaults, std::unique_ptr<Player> player) : player_(std::move(player)) {
  if (!defaults.contains(kSoundEffectsEnabledKey)) defaults.set(kSoundEffectsEnabledKey, true);
}

SoundManager& SoundManager::shared() {
  static SoundManager manager(UserDefaults::standard(), std::make_unique<QtSoundPlayer>());
  return manager;
}

void SoundManager::emitCue(Cue cue) {
  if (player_) player_->play(cue);
}

QString SoundManager::soundFileName(Cue cue) {
  switch (cue) {
    case Cue::sessionStart: return QStringLiteral("session-start.wav");
    case Cue::sessionComplete: return QStringLiteral("session-complete.wav");
    case Cue::sessionEnd: return QStringLiteral("session-end.wav");
    case Cue::pause: return QStringLiteral("pause.wav");
    case Cue::resume: return QStringLiteral("resume.wav");
  }
  return {};
}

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
