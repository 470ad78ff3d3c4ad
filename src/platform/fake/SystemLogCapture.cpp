#include "platform/fake/SystemLogCapture.h"

namespace SystemLog {

Capture::Capture() {
  setSink([this](const QString& line) { lines_.append(line); });
}

Capture::~Capture() { setSink({}); }

}  // namespace SystemLog
