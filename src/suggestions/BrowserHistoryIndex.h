#pragma once
// Between the suggestion store and the reader: per connected profile the last
// good snapshot, the read control of the newest running read and a generation
// counter. A newer refresh or an invalidation overtakes a running read (its
// outcome is dropped as superseded, and it is told to stop early); a failed
// read falls back to the last good snapshot unless access was lost.
// Lives on the main thread; reads run on pool threads and report back here.
#include "suggestions/BrowserHistoryReader.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <memory>

struct BrowserHistoryRefresh {
  enum class Kind { fresh, cached, superseded, failed };
  Kind kind = Kind::superseded;
  BrowserHistorySnapshot snapshot;             // fresh, cached
  std::optional<BrowserHistoryReadError> error;  // cached (the reason), failed

  static BrowserHistoryRefresh fresh(BrowserHistorySnapshot s) { return {Kind::fresh, std::move(s), {}}; }
  static BrowserHistoryRefresh cached(BrowserHistorySnapshot s, BrowserHistoryReadError because) {
    return {Kind::cached, std::move(s), because};
  }
  static BrowserHistoryRefresh superseded() { return {Kind::superseded, {}, {}}; }
  static BrowserHistoryRefresh failed(BrowserHistoryReadError e) { return {Kind::failed, {}, e}; }
};

// What the store needs of the index (tests script it).
class BrowserHistoryIndexing {
 public:
  using Done = std::function<void(BrowserHistoryRefresh)>;
  // Cancels the caller's refresh, as cancelling the awaiting task would.
  using CancelRefresh = std::function<void()>;
  virtual ~BrowserHistoryIndexing() = default;
  // `done` runs later on the main thread, exactly once.
  virtual CancelRefresh refresh(const BrowserHistoryProfile& profile, const QDateTime& now, Done done) = 0;
  virtual void invalidate(const QString& profileID) = 0;
};

class BrowserHistoryIndex : public QObject, public BrowserHistoryIndexing {
  Q_OBJECT
 public:
  using ReadDone = std::function<void(BrowserHistoryResult<BrowserHistorySnapshot>)>;
  // Starts one read; may call back on any thread.
  using Reader = std::function<void(const BrowserHistoryProfile&, const QDateTime&,
                                    std::shared_ptr<BrowserHistoryReadControl>, ReadDone)>;
  static constexpr double kReadTimeout = 2.0;

  explicit BrowserHistoryIndex(Reader reader = {}, QObject* parent = nullptr);

  CancelRefresh refresh(const BrowserHistoryProfile& profile, const QDateTime& now, Done done) override;
  void invalidate(const QString& profileID) override;
  void disconnect(const BrowserHistoryProfile& profile) { invalidate(profile.id()); }
  void accessWasRevoked(const BrowserHistoryProfile& profile) { invalidate(profile.id()); }

  // For tests.
  std::optional<BrowserHistorySnapshot> storedSnapshot(const QString& profileID) const;
  quint64 generation(const QString& profileID) const { return generations_.value(profileID, 0); }
  void setGeneration(const QString& profileID, quint64 value) { generations_.insert(profileID, value); }
  bool hasActiveRead(const QString& profileID) const { return activeReads_.contains(profileID); }

 private:
  void finish(const QString& key, quint64 generation, const std::optional<BrowserHistorySnapshot>& cached,
              const BrowserHistoryResult<BrowserHistorySnapshot>& result, const Done& done);

  Reader reader_;
  QHash<QString, BrowserHistorySnapshot> snapshots_;
  QHash<QString, quint64> generations_;
  QHash<QString, std::shared_ptr<BrowserHistoryReadControl>> activeReads_;
};
