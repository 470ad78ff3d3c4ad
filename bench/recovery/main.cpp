// One session tick's seal-and-write of the recovery snapshot, against a bare
// atomic write of the same bytes. Prints the ratio (target: at most 2x).
#include "session/FocusSessionRecovery.h"
#include "session/RecoverySnapshotStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Elapsed and remaining time add up to the 3600-second total for an elapsed of 0 to 3600: 199
// leaves 3401. The new UUID and the clock reads are made on each call, so their cost counts in the
// sealed timing.
FocusSessionRecoverySnapshot snapshot(qint64 elapsed) {
  FocusSessionRecoverySnapshot s;
  s.state = "active";
  s.excludedSystemAppBundleIDs = QStringList{"org.gnome.Settings.desktop"};
  s.activeSessionPresetID = QUuid::createUuid();
  s.totalDurationSeconds = 3600;
  s.elapsedTimeSeconds = elapsed;
  s.remainingTimeSeconds = 3600 - elapsed;
  s.sessionStartTime = QDateTime::currentDateTimeUtc();
  s.blockedDomains = {"youtube.com", "reddit.com", "x.com", "news.ycombinator.com"};
  s.blockedAppBundleIDs = QStringList{"org.telegram.desktop.desktop", "discord.desktop", "steam.desktop"};
  s.lastUpdatedAt = QDateTime::currentDateTimeUtc();
  s.origin = FocusSessionRecoveryOrigin::manual();
  return s;
}

// Sorts its own copy, so the caller's samples keep their order. The vector must not be empty; 15
// samples give index 7, the middle one.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QByteArray key(32, '\x42');
  FileRecoverySnapshotStore store(dir.filePath("activeSessionSnapshot"));
  const QString barePath = dir.filePath("bare");
  const int rounds = 15, perRound = 200;
  std::vector<double> sealed, bare;
  // Carries the last sealed envelope of a round into the bare loop, so both write the same payload
  // size.
  QByteArray lastBytes;
  // Both loops run in every round, so a slow spell of the machine tends to weigh on both sides.
  for (int r = 0; r < rounds; ++r) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < perRound; ++i) {
      const auto now = double(QDateTime::currentMSecsSinceEpoch());
      lastBytes = *FocusSessionRecoveryEnvelopeCodec::seal(snapshot(i), now, key);
      store.write(lastBytes);
    }
    // One sample is the mean nanoseconds per tick over 200 ticks.
    sealed.push_back(double(t.nsecsElapsed()) / perRound);
    t.restart();
    for (int i = 0; i < perRound; ++i) {
      // QSaveFile writes to a temporary file and renames it over the target at commit.
      QSaveFile f(barePath);
      f.open(QIODevice::WriteOnly);
      f.write(lastBytes);
      f.commit();
    }
    bare.push_back(double(t.nsecsElapsed()) / perRound);
  }
  const double s = median(sealed), b = median(bare);
  std::printf("recovery tick: seal+write %.1f us, bare atomic write %.1f us, ratio %.2fx (target <= 2x)\n", s / 1000,
              b / 1000, s / b);
  return 0;
}
