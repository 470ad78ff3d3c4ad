// libFuzzer target: the crash-recovery envelope, payload and snapshot decoders on arbitrary bytes.
#include "FuzzTarget.h"
#include "RecoverySnapshotProperty.h"

KELVO_FUZZ_PROPERTY(recoverySnapshotViolation)
