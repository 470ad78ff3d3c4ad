/*
 * Keeps the one installed source in a function-local static and answers with a silent object while
 * no source, or an empty one, is set.
 */
#include "session/SessionSounds.h"

namespace {
class Silence : public SessionSounds {
 public:
  void play(SessionCue) override {}
};

SessionSounds::Source& liveSource() {
  static SessionSounds::Source source;
  return source;
}
}  // namespace

void SessionSounds::setLive(Source source) { liveSource() = std::move(source); }

SessionSounds& SessionSounds::live() {
  if (const auto& source = liveSource()) return source();
  static Silence silence;
  return silence;
}
