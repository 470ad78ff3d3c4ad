#include "platform/SystemLog.h"

#include <syslog.h>

namespace SystemLog {

namespace {
// Never destroyed: the settings file may still report a failed save while
// static objects are torn down at exit.
Sink& sink() {
  static Sink* s = new Sink;
  return *s;
}
}  // namespace

void write(const QString& sentence) {
  if (sink()) {
    sink()(sentence);
    return;
  }
  static const bool opened = [] {
    openlog("kelvo", LOG_PID, LOG_USER);
    return true;
  }();
  (void)opened;
  syslog(LOG_NOTICE, "%s", sentence.toUtf8().constData());
}

void setSink(Sink s) { sink() = std::move(s); }

}  // namespace SystemLog
