#include "platform/fake/InMemoryUserDefaults.h"

void InMemoryUserDefaults::set(const QString& key, const QVariant& value) {
  if (!value.isValid()) {
    values_.remove(key);
    return;
  }
  values_.insert(key, value);
}
