// libFuzzer target: the native-messaging frame reader and message parsers on arbitrary bytes.
#include "ExtensionMessageProperty.h"
#include "FuzzTarget.h"

KELVO_FUZZ_PROPERTY(extensionMessageViolation)
