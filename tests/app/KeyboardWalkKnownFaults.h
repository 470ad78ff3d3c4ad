#pragma once
// Faults the walk still finds and nobody has mended yet. Each one prints as
// "KNOWN FAULT" and does not fail its row; an entry whose fault the walk no
// longer finds on any row it names that ran fails the run, so the list only
// shrinks: mend the fault, then delete its line. Add nothing here to make a
// new fault pass.
#include <QString>
#include <QStringList>

namespace KeyboardWalk {

struct KnownFault {
  QStringList states;  // the rows (screens and states) it shows on, without ", reduce motion"
  QString control;     // the control or layer as the walk names it ("" for a whole ring)
  QString kind;        // what is wrong, in short
  QString text;        // the words of the walk's fault line that say so
  bool intermittent = false;  // seen on some runs only: not finding it does not count as mended
};

inline const QList<KnownFault>& knownFaults() {
  static const QList<KnownFault> list = {
    // state(s), control, kind, fault text
  };
  return list;
}

}  // namespace KeyboardWalk
