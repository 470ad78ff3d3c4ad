// libFuzzer target: the website icon decoder on any bytes a site may serve.
#include "FuzzTarget.h"
#include "WebsiteIconProperty.h"

KELVO_FUZZ_PROPERTY(websiteIconViolation)
