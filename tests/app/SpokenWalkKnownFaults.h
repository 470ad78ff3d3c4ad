#pragma once
// Faults the screen reader's judgement of the walk (SpokenWalk.h) still finds
// and nobody has mended yet: the same rules as the walk's own list
// (KeyboardWalkKnownFaults.h). It only shrinks; add nothing to make a new fault pass.
// "Intermittent": found with motion and not with reduced motion, or the other way.
#include "KeyboardWalkKnownFaults.h"

namespace KeyboardWalk {

inline const QList<KnownFault>& spokenKnownFaults() {
  static const QList<KnownFault> list = {
      // state(s), control, kind, fault text[, intermittent]
  };
  return list;
}

// The walk's list and this one, as one.
inline const QList<KnownFault>& allKnownFaults() {
  static const QList<KnownFault> list = knownFaults() + spokenKnownFaults();
  return list;
}

}  // namespace KeyboardWalk
