#pragma once
#include "sounds/SoundManager.h"

#include <QMetaObject>
#include <QString>
#include <QUrl>
#include <memory>

// Live: one effect of the audio library (AudioEngine.h) per sound file, made
// on first use, from soundFolder (the program's resources by default); cues
// that share a file share the effect. A missing or unloadable file plays nothing and is looked up again at
// the next cue.
class QtSoundPlayer : public SoundManager::Player {
 public:
  static inline const QString kDefaultSoundFolder = QStringLiteral(":/kelvo/sounds");
  explicit QtSoundPlayer(QString soundFolder = kDefaultSoundFolder);
  ~QtSoundPlayer() override;
  void play(SoundManager::Cue cue) override;
  // What the cues made so far: one effect per sound file, and where a cue's
  // effect reads its file (empty before its first cue, or while it is missing).
  int effectCount() const;
  QUrl sourceFor(SoundManager::Cue cue) const;
  // Whether a sound is still being read by the audio library's own thread.
  bool isLoading() const;

 private:
  struct Effects;
  QString soundFolder_;
  std::unique_ptr<Effects> effects_;
  QMetaObject::Connection quitConnection_;
};
