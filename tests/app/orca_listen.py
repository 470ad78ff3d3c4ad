#!/usr/bin/python3
"""Runs Debian's Orca screen reader with what it speaks written to standard
output as it speaks it: its debug log, line by line.

  orca_listen.py PREFS_DIR

PREFS_DIR is the folder Orca keeps its settings in (made when missing): the
caller's own, so no user's settings are read or changed.

This does what /usr/bin/orca does, with four differences a test needs:
  - the debug log goes to standard output, flushed at each line (Orca opens
    its debug file block-buffered, so a reader would see it only in lumps);
  - no speech server: speech-dispatcher, started by default, can hang on a
    machine without audio, and Orca logs each utterance ("SPEECH OUTPUT:")
    before handing it to a server, with or without one;
  - no look for other Orca processes: the caller gives this one a session and
    accessibility bus of its own, and another user's Orca on the machine is
    none of its business;
  - a longer limit on each read of the program (see main).
Keys are not echoed, so the log holds what Orca says of the program.
"""
import os
import sys


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 1
    prefs = argv[1]
    os.makedirs(prefs, exist_ok=True)
    sys.argv = ["orca"]

    sys.stdout.reconfigure(line_buffering=True)
    # Orca reads the program with the at-spi library's 0.8 s limit a call; on
    # a machine loaded by other tests the program can take longer to answer,
    # and Orca would then say less than a user hears. The limit is a test's.
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    Atspi.set_timeout(10000, 30000)
    from orca import debug
    # Orca's own level for what it speaks: every utterance, without the
    # finer trace of each event.
    debug.debugLevel = debug.LEVEL_INFO
    debug.debugFile = sys.stdout

    from orca import orca
    manager = orca.getSettingsManager()
    if not manager:
        print("Orca's settings manager did not load", file=sys.stderr)
        return 1
    manager.activate(prefs, {
        "speechServerFactory": None,
        "enableKeyEcho": False,
        "enableEchoByCharacter": False,
        "enableEchoByWord": False,
        "enableEchoBySentence": False,
        "enableTutorialMessages": False,
        "enableBraille": False,
    })
    sys.path.insert(0, manager.getPrefsDir())
    return orca.main()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
