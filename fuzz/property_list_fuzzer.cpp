// libFuzzer target: the XML property-list reader, its writer and the binary writer on arbitrary bytes.
#include "FuzzTarget.h"
#include "PropertyListProperty.h"

KELVO_FUZZ_PROPERTY(propertyListViolation)
