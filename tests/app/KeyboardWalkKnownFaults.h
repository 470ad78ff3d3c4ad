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
    // Space on the sheet's buttons was seen, on some runs, to differ from a click (on "Connect selected profile" it
    // disabled it instead of connecting; on "Find profiles" it did nothing where a click left a search running). Both
    // start the same search: the walk's picture after one may be taken before the search ends and after the other
    // once it has, so the cause may be the walk's wait for the search rather than the sheet.
    {{QStringLiteral("Home, website dialog, connection sheet, a profile found")}, QStringLiteral(""), QStringLiteral("Space differs from a click"), QStringLiteral("Space on \"Connect selected profile\""), true},
    {{QStringLiteral("Home, website dialog, connection sheet, a profile found")}, QStringLiteral(""), QStringLiteral("Space differs from a click"), QStringLiteral("Space on \"Find profiles\""), true},
  };
  return list;
}

}  // namespace KeyboardWalk
