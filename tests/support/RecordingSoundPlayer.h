#pragma once
#include "sounds/SoundManager.h"

#include <QList>
#include <memory>

// Fake: records every cue it is asked to play.
class RecordingSoundPlayer : public SoundManager::Player {
 public:
  void play(SoundManager::Cue cue) override { played->append(cue); }
  // Shared so a test keeps reading it after handing the player over.
  std::shared_ptr<QList<SoundManager::Cue>> played = std::make_shared<QList<SoundManager::Cue>>();
};
