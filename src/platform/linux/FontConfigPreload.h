#pragma once

#include <thread>

// Reads the desktop's font configuration on a thread of its own while the
// launch goes on. The first text of the first window would otherwise wait for
// it: fontconfig parses its configuration files and font caches once per
// process, which is a tenth of a launch's work. Ends (joins) before the
// application object it is declared after.
class FontConfigPreload {
 public:
  FontConfigPreload();
  ~FontConfigPreload();
  FontConfigPreload(const FontConfigPreload&) = delete;
  FontConfigPreload& operator=(const FontConfigPreload&) = delete;

 private:
  std::thread thread_;
};
