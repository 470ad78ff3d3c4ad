// Replays the recovery_snapshot fuzz target's seed corpus through the same property check.
#include "../../fuzz/RecoverySnapshotProperty.h"
#include "session/FocusSessionRecovery.h"
#include "support/FuzzSeeds.h"

class TestRecoverySnapshotSeeds : public QObject {
  Q_OBJECT
 private slots:
  void seed_data() { FuzzSeeds::addRows(QFINDTESTDATA("../../fuzz/corpus/recovery_snapshot")); }
  void seed() {
    QFETCH(QString, path);
    const QString violation = recoverySnapshotViolation(FuzzSeeds::read(path));
    QVERIFY2(violation.isEmpty(), qPrintable(violation));
  }

  // The sealed seeds reach the path past the authentication code only while
  // they are sealed with the key and moment the target opens them with.
  void sealedSeedsOpen() {
    const QByteArray sealed = FuzzSeeds::read(QFINDTESTDATA("../../fuzz/corpus/recovery_snapshot/sealed-full"));
    const auto opened =
        FocusSessionRecoveryEnvelopeCodec::open(sealed, RecoverySnapshotFuzz::kNow, RecoverySnapshotFuzz::kKey);
    QVERIFY(opened);
    QCOMPARE(opened.value->blockedDomains, QStringList({"example.com", "news.example.org"}));
  }
};

QTEST_APPLESS_MAIN(TestRecoverySnapshotSeeds)
#include "tst_recoverysnapshotseeds.moc"
