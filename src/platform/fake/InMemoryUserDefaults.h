#pragma once
#include "platform/UserDefaults.h"

#include <QHash>

// In memory; used by tests.
class InMemoryUserDefaults : public UserDefaults {
 public:
  QVariant object(const QString& key) const override { return values_.value(key); }
  void set(const QString& key, const QVariant& value) override;
  void remove(const QString& key) override { values_.remove(key); }
  QStringList keys() const override { return values_.keys(); }
  bool batchesWrites() const override { return batches; }
  bool synchronize() override {
    ++synchronizeCalls;
    return UserDefaults::synchronize();
  }

  // Acts as a batching store: owners write with synchronize() only.
  bool batches = false;
  int synchronizeCalls = 0;

 private:
  QHash<QString, QVariant> values_;
};
