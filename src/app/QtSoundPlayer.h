#pragma once
#include "app/SoundManager.h"

#include <QString>
#include <memory>

// Live: one QSoundEffect per cue, made on first use, from soundFolder (the
// program's resources by default). A missing file plays nothing.
class QtSoundPlayer : public SoundManager::Player {
 public:
  static inline const QString kDefaultSoundFolder = QStringLiteral(":/kelvo/sounds");
  explicit QtSoundPlayer(QString soundFolder = kDefaultSoundFolder);
  ~QtSoundPlayer() override;
  void play(SoundManager::Cue cue) override;

 private:
  struct Effects;
  QString soundFolder_;
  std::unique_ptr<Effects> effects_;
};
