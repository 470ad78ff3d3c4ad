// The icon decoder with each worker kept for up to 200 bodies, as it was
// before a worker served one body: what bench_favicons measures the shipped
// decoder against. Not installed.
#include "suggestions/WebsiteIconDecoder.h"
#include "suggestions/WebsiteIconDecoderProcess.h"

#include <unistd.h>

int main() {
  return WebsiteIconDecoderProcess::runHelper(STDIN_FILENO, STDOUT_FILENO, &WebsiteIconDecoder::decode, 200);
}
