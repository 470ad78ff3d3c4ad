// kelvo-icon-decoder: decodes website icons sent on its standard input, one
// answer each on its standard output, each in a child of its own with limits
// on its CPU time, address space and wall time and on the system calls it
// may make (WebsiteIconDecoderProcess).
// The program starts it with limits of its own and keeps it while icons come.
#include "suggestions/WebsiteIconDecoder.h"
#include "suggestions/WebsiteIconDecoderProcess.h"

#include <unistd.h>

int main() { return WebsiteIconDecoderProcess::runHelper(STDIN_FILENO, STDOUT_FILENO, &WebsiteIconDecoder::decode); }
