#include "suggestions/BrowserHistoryIndex.h"

#include <QPointer>

using E = BrowserHistoryReadError;

BrowserHistoryIndex::BrowserHistoryIndex(Reader reader, QObject* parent)
    : QObject(parent), reader_(reader ? std::move(reader) : Reader(&BrowserHistoryReader::readSnapshot)) {}

BrowserHistoryIndexing::CancelRefresh BrowserHistoryIndex::refresh(const BrowserHistoryProfile& profile,
                                                                   const QDateTime& now, Done done) {
  const QString key = profile.id();
  const quint64 generation = generations_.value(key, 0) + 1;  // wraps at 2^64
  generations_.insert(key, generation);
  if (auto running = activeReads_.value(key)) running->cancel();
  auto control = std::make_shared<BrowserHistoryReadControl>(kReadTimeout);
  activeReads_.insert(key, control);
  std::optional<BrowserHistorySnapshot> cached;
  if (auto it = snapshots_.constFind(key); it != snapshots_.cend()) cached = *it;

  QPointer<BrowserHistoryIndex> self(this);
  reader_(profile, now, control, [self, key, generation, cached, done](BrowserHistoryResult<BrowserHistorySnapshot> r) {
    // Back to the index's thread; an index that is gone answers nothing.
    QObject* context = self.data();
    if (!context) return;
    QMetaObject::invokeMethod(
        context,
        [self, key, generation, cached, done, r = std::move(r)] {
          if (self) self->finish(key, generation, cached, r, done);
        },
        Qt::QueuedConnection);
  });
  return [control] { control->cancel(); };
}

void BrowserHistoryIndex::finish(const QString& key, quint64 generation,
                                 const std::optional<BrowserHistorySnapshot>& cached,
                                 const BrowserHistoryResult<BrowserHistorySnapshot>& result, const Done& done) {
  if (generations_.value(key, 0) != generation) {
    done(BrowserHistoryRefresh::superseded());
    return;
  }
  activeReads_.remove(key);
  if (result.ok()) {
    snapshots_.insert(key, result.value());
    done(BrowserHistoryRefresh::fresh(result.value()));
    return;
  }
  const E error = result.error();
  if (error == E::permissionRequired) {
    snapshots_.remove(key);
    done(BrowserHistoryRefresh::failed(error));
  } else if (error == E::cancelled || !cached) {
    done(BrowserHistoryRefresh::failed(error));
  } else {
    done(BrowserHistoryRefresh::cached(*cached, error));
  }
}

void BrowserHistoryIndex::invalidate(const QString& key) {
  generations_.insert(key, generations_.value(key, 0) + 1);
  if (auto running = activeReads_.take(key)) running->cancel();
  snapshots_.remove(key);
}

std::optional<BrowserHistorySnapshot> BrowserHistoryIndex::storedSnapshot(const QString& key) const {
  if (auto it = snapshots_.constFind(key); it != snapshots_.cend()) return *it;
  return std::nullopt;
}
