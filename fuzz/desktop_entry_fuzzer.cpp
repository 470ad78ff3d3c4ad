// libFuzzer target: the desktop-entry reader and the Exec parser on arbitrary bytes.
#include "DesktopEntryProperty.h"
#include "FuzzTarget.h"

KELVO_FUZZ_PROPERTY(desktopEntryViolation)
