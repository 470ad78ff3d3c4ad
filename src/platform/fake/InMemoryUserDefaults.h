#pragma once
#include "platform/UserDefaults.h"

#include <QHash>
#include <QList>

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

  void requestBatch(double seconds) override { requestedBatches.append(seconds); }
  bool isSavingChanges() const override { return saving_; }
  // Acts as a store whose changes do (not) reach the disk.
  void setSavingChanges(bool saving) {
    if (saving_ == saving) return;
    saving_ = saving;
    notifySavingObservers();
  }

  // Acts as a batching store: owners write with synchronize() only.
  bool batches = false;
  int synchronizeCalls = 0;
  QList<double> requestedBatches;

 private:
  QHash<QString, QVariant> values_;
  bool saving_ = true;
};
