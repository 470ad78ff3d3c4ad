// libFuzzer target: the stored-JSON decoders of presets, focus history and schedules on arbitrary bytes.
#include "FuzzTarget.h"
#include "StoredJsonProperty.h"

KELVO_FUZZ_PROPERTY(storedJsonViolation)
