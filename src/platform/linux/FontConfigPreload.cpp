#include "platform/linux/FontConfigPreload.h"

#include <fontconfig/fontconfig.h>

// fontconfig makes its configuration once for the process, safely from any
// thread: the text engine's own first call then finds it made (or, should it
// come first, makes its own and this one is dropped).
FontConfigPreload::FontConfigPreload() : thread_([] { FcInit(); }) {}

FontConfigPreload::~FontConfigPreload() {
  if (thread_.joinable()) thread_.join();
}
