// kelvo-icon-decoder: decodes one website icon from its standard input to its
// standard output (WebsiteIconDecoderProcess). The program starts it with
// limits on its CPU time and address space and kills it past its deadline.
#include "suggestions/WebsiteIconDecoderProcess.h"

#include <unistd.h>

int main() { return WebsiteIconDecoderProcess::runHelper(STDIN_FILENO, STDOUT_FILENO); }
