#pragma once
#include "platform/NotificationCenter.h"

#include <QList>
#include <QStringList>
#include <vector>

// A test helper: records the names posted on a center while it lives.
class NotificationRecorder {
 public:
  explicit NotificationRecorder(NotificationCenter& center, const QStringList& names);
  QList<Notification> received;
  int count(const QString& name) const;
  void clear() { received.clear(); }

 private:
  std::vector<ObserverToken> tokens_;
};
