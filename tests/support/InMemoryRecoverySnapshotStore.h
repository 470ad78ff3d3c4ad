/*
 * Holds at most one envelope in memory for tests; writes counts refused attempts too, and a
 * refused write leaves the earlier envelope readable.
 */
#pragma once
#include "session/RecoverySnapshotStore.h"

#include <optional>

class InMemoryRecoverySnapshotStore : public RecoverySnapshotStore {
 public:
  std::optional<QByteArray> read() const override { return data_; }
  bool write(const QByteArray& envelope) override {
    ++writes;
    if (failWrites) return false;
    data_ = envelope;
    return true;
  }
  void remove() override { data_.reset(); }
  bool failWrites = false;
  int writes = 0;

 private:
  std::optional<QByteArray> data_;
};
