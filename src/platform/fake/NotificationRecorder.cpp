#include "platform/fake/NotificationRecorder.h"

NotificationRecorder::NotificationRecorder(NotificationCenter& center, const QStringList& names) {
  for (const auto& name : names)
    tokens_.push_back(center.addObserver(name, [this](const Notification& n) { received.append(n); }));
}

int NotificationRecorder::count(const QString& name) const {
  int n = 0;
  for (const auto& note : received)
    if (note.name == name) ++n;
  return n;
}
