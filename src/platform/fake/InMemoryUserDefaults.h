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

  // Acts as a batching store: owners write with synchronize() only.
  bool batches = false;

 private:
  QHash<QString, QVariant> values_;
};
